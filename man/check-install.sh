#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Installs a build into a fresh temporary prefix and checks that the programs and
# their manual pages are where a sysop looks for them.
#   check-install.sh BUILD-DIR
set -euo pipefail
build=$1
prefix=$(mktemp -d "${TMPDIR:-/tmp}/velmor-install.XXXXXX")
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
want=(bin/velmor bin/velmorcfg share/man/man1/velmor.1 share/man/man1/velmorcfg.1)
if [ -e "$build/converter/ra2vlm" ]; then
  want+=(bin/ra2vlm share/man/man1/ra2vlm.1)
fi
status=0
for f in "${want[@]}"; do
  [ -e "$prefix/$f" ] || { echo "check-install.sh: $f was not installed" >&2; status=1; }
done
"$prefix/bin/velmorcfg" init | "$prefix/bin/velmorcfg" compile /dev/stdin "$prefix/VELMOR.SYS" >/dev/null ||
  { echo "check-install.sh: the installed velmorcfg does not work" >&2; status=1; }
[ $status -eq 0 ] && echo "check-install.sh: installed ${#want[@]} files"
exit $status
