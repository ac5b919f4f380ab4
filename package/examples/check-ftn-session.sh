#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# The session script of the Debian setup, on every exit code of velmor: crashmail and
# velmor are stand-ins that note how they were called, logger notes what the script
# reports. Each exit code must reach its own branch (the robot codes, their sum, the
# log held, the errors), and the scan must follow whatever velmor did. The README
# must show the script as it is.
#   check-ftn-session.sh SOURCE-DIR
set -eu
src=$1
script=$src/package/examples/ftn-session
work=$(mktemp -d "${TMPDIR:-/tmp}/ftn-session.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin" "$work/ftn/etc" "$work/log"
cat >"$work/bin/crashmail" <<'STUB'
#!/bin/sh
echo "crashmail $*" >>"$CALLS"
STUB
cat >"$work/bin/velmor" <<'STUB'
#!/bin/sh
echo "velmor $* in $(pwd) VELMOR=$VELMOR VLMROPT=$VLMROPT" >>"$CALLS"
echo "velmor's standard error" >&2
exit "$VELMOR_RC"
STUB
cat >"$work/bin/logger" <<'STUB'
#!/bin/sh
echo "logger $*" >>"$CALLS"
STUB
chmod +x "$work/bin/crashmail" "$work/bin/velmor" "$work/bin/logger"

ftn=$work/ftn
failed=0
# rc|what logger must say ("" for nothing; "+" between two lines)
while IFS='|' read -r rc said; do
  said=$(printf '%s' "$said" | tr '+' '\n')
  : >"$work/calls"
  CALLS=$work/calls VELMOR_RC=$rc FTN=$ftn LOG=$work/log PATH="$work/bin:$PATH" \
    sh "$script" >/dev/null 2>&1 || true
  want="crashmail SETTINGS $ftn/etc/crashmail-toss.prefs TOSS
velmor -Q in $ftn VELMOR=$ftn/velmor VLMROPT=TOSSER"
  [ -n "$said" ] && want="$want
$said"
  want="$want
crashmail SETTINGS $ftn/etc/crashmail-scan.prefs SCAN"
  got=$(cat "$work/calls")
  if [ "$got" != "$want" ]; then
    echo "exit code $rc: expected"
    echo "$want"
    echo "got"
    echo "$got"
    failed=1
  fi
done <<CASES
0|
5|logger -t velmor AreaFix mail in $ftn/msg/netmail
6|logger -t velmor Raid mail in $ftn/msg/netmail
11|logger -t velmor AreaFix mail in $ftn/msg/netmail+logger -t velmor Raid mail in $ftn/msg/netmail
9|logger -t velmor VELMOR.LOG is held by another run; the mail waits for the next
12|logger -t velmor velmor stopped with 12: see $ftn/VELMOR.ERR
16|logger -t velmor velmor stopped with 16: see $ftn/VELMOR.ERR
19|logger -t velmor velmor stopped with 19: see $ftn/VELMOR.ERR
20|logger -t velmor velmor: a file operation failed, see $work/log/velmor.err
1|logger -t velmor velmor ended with 1, see $work/log/velmor.err
CASES
grep -qx "velmor's standard error" "$work/log/velmor.err" ||
  { echo "velmor's standard error did not reach $work/log/velmor.err"; failed=1; }

# The README shows the script, indented by four blanks, line for line.
sed 's/^/    /; s/^    $//' "$script" >"$work/shown"
if ! awk -v want="$(cat "$work/shown")" 'BEGIN { RS = "\001" } index($0, want) == 0 { exit 1 }' \
  "$src/README.md"; then
  echo "README.md does not show $script as it is"
  failed=1
fi
[ $failed -eq 0 ] && echo "check-ftn-session.sh: every exit code takes its branch"
exit $failed
