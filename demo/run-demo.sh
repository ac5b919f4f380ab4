#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Runs the demo system in a fresh temporary copy, so the repository stays clean:
#   demo/run-demo.sh [BUILD-DIR]      (default: build beside this folder)
# It compiles the demo configuration with velmorcfg, lists the netmail area, runs
# velmor as a mailer's script would after a mail session, and shows its console
# output, its log and the netmail, RecMail and BadMail areas afterwards.
# Set VELMOR_DEMO_KEEP=1 to keep the copy for a look around.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
velmor=$build/run/velmor
velmorcfg=$build/tools/velmorcfg
for exe in "$velmor" "$velmorcfg"; do
  [ -x "$exe" ] || { echo "run-demo.sh: $exe is missing; build first" >&2; exit 1; }
done

sys=$(mktemp -d "${TMPDIR:-/tmp}/velmor-demo.XXXXXX")
if [ "${VELMOR_DEMO_KEEP:-}" = 1 ]; then
  echo "The demo system stays in $sys"
else
  trap 'rm -rf "$sys"' EXIT
fi

section() { printf '\n==== %s\n\n' "$*"; }
# The log is DOS text: show it with Unix line ends, and its marker byte 0x1E (nodelist
# compilation) as the DOS screen showed it.
show() { tr -d '\r' <"$1" | sed 's/\x1e/\xe2\x96\xb2/g'; }

# The system directory: VELMOR.SYS, the log; DOS drive D: is this directory.
cp "$here/velmor.cfg" "$sys/"
mkdir "$sys/netmail" "$sys/nodelist" "$sys/recmail" "$sys/badmail"
cp "$here"/nodelist/* "$sys/nodelist/"
"$here/make-netmail.sh" "$here/netmail.txt" "$sys/netmail"
export VELMOR=$sys VELMOR_DRIVE_D=$sys
unset VLMROPT FD DBRIDGE VLSERVER POINTNET

section "velmorcfg compile velmor.cfg VELMOR.SYS"
(cd "$sys" && "$velmorcfg" compile velmor.cfg VELMOR.SYS)

section "The netmail area before the run: velmorcfg msgs D:\\NETMAIL"
"$velmorcfg" msgs 'D:\NETMAIL'

section "velmor (VELMOR=$sys, VELMOR_DRIVE_D=$sys)"
set +e
(cd "$sys" && "$velmor")
code=$?
set -e
echo
case $code in
  0) echo "velmor ended with exit code 0: a normal end." ;;
  5) echo "velmor ended with exit code 5: AreaFix mail arrived; a mailer's script would start the AreaFix robot now." ;;
  *) echo "velmor ended with exit code $code, which the demo does not expect." ;;
esac

section "The log: VELMOR.LOG"
if [ -s "$sys/VELMOR.LOG" ]; then show "$sys/VELMOR.LOG"; else echo "(empty)"; fi
if [ -e "$sys/VELMOR.ERR" ]; then
  section "VELMOR.ERR"
  show "$sys/VELMOR.ERR"
fi

section "The netmail area after the run: velmorcfg msgs D:\\NETMAIL"
"$velmorcfg" msgs 'D:\NETMAIL'
section "RecMail: velmorcfg msgs D:\\RECMAIL"
"$velmorcfg" msgs 'D:\RECMAIL'
section "BadMail: velmorcfg msgs D:\\BADMAIL"
"$velmorcfg" msgs 'D:\BADMAIL'

section "A second run: what the first one worked on is now older than VELMOR.TIM"
set +e
(cd "$sys" && "$velmor")
second=$?
set -e
echo
echo "velmor ended with exit code $second."

case $code in 0 | 5) ;; *) exit 1 ;; esac
[ $second -eq 0 ] || exit 1
