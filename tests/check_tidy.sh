#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# Every C++ file of the sources that the build compiles passes clang-tidy as .clang-tidy
# says (the headers of the sources with them): lists each finding once, and fails when
# there is one. The files run side by side, JOBS at a time (all processors when not
# given).
#
# Usage: check_tidy.sh SOURCE_DIR BUILD_DIR [CLANG_TIDY [JOBS]]
#   BUILD_DIR holds compile_commands.json (every build writes it).
set -eu
root=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
tidy=${3:-clang-tidy}
jobs=${4:-$(nproc)}
[ -f "$build/compile_commands.json" ] || {
  echo "check_tidy.sh: no $build/compile_commands.json" >&2
  exit 2
}
out=$(mktemp -d "${TMPDIR:-/tmp}/velmor-tidy.XXXXXX")
trap 'rm -rf "$out"' EXIT

# The compiled files of the sources, not of the build directory. The compiler is g++:
# its flags that clang does not know are no finding, and clang's own warnings are no
# finding either (the build's warnings are g++'s; -Werror would make them errors).
sed -n 's/^ *"file": "\(.*\)",*$/\1/p' "$build/compile_commands.json" |
  grep "^$root/" | grep -v "^$build/" | sort -u >"$out/files"
[ -s "$out/files" ] || {
  echo "check_tidy.sh: no source file in $build/compile_commands.json" >&2
  exit 2
}
# Each file's output goes to a file of its own, so the jobs do not mix their lines;
# a file that fails gets a .failed beside it.
tr '\n' '\0' <"$out/files" |
  xargs -0 -n 1 -P "$jobs" sh -c '
    log=$0/$(printf %s "$3" | tr / _)
    "$1" -p "$2" --quiet --extra-arg=-Wno-unknown-warning-option --extra-arg=-Wno-error \
      "$3" >"$log" 2>&1 || : >"$log.failed"
  ' "$out" "$tidy" "$build" || true

count=$(find "$out" -name '*.failed' | wc -l)
[ "$count" -eq 0 ] && exit 0
# A finding in a header comes once for every file that includes it.
findings=$(cat "$out"/*_* | grep -E '^[^ ].*:[0-9]+:[0-9]+: (warning|error): ' |
  sed "s|^$root/||" | sort -u)
if [ -n "$findings" ]; then
  echo "clang-tidy finds (clang-tidy -p BUILD_DIR FILE shows each with its notes):" >&2
  printf '%s\n' "$findings" >&2
else
  # No finding and still a failure: clang-tidy itself failed; show what it said.
  for failed in "$out"/*.failed; do
    cat "${failed%.failed}" >&2
  done
fi
exit 1
