#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The demo as a test: runs run-demo.sh, which must end with exit code 0, and checks
# that its output holds every line of expected-output.txt.
#   check-demo.sh BUILD-DIR
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=$("$here/run-demo.sh" "$@" 2>&1)
code=$?
missing=0
while IFS= read -r want; do
  case $want in '' | '#'*) continue ;; esac
  if ! grep -qF -- "$want" <<<"$out"; then
    echo "check-demo.sh: not in the demo's output: $want" >&2
    missing=1
  fi
done <"$here/expected-output.txt"
if [ $code -ne 0 ] || [ $missing -ne 0 ]; then
  printf '%s\n' "$out"
  echo "check-demo.sh: run-demo.sh ended with exit code $code" >&2
  exit 1
fi
echo "check-demo.sh: the demo ran and showed every expected line"
