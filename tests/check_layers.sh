#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# The layering of the sources: a file may include headers of its own folder and of the
# layers below it, never of a higher layer nor of a sibling folder of its own layer.
#
#   platform
#   textutil   dates
#   context    (the records of a run: configuration, state, texts, log)
#   msgstore   nodelist
#   rewrite    generate
#   run        tools      converter (beside run; converter sees only the lowest layers)
#
# Unit tests (*_test.cpp, test_support.h) keep to their folder's layer too, and may use
# the test helpers of tests/testutil/ that lie at or below it: each helper has the
# layer that TESTUTIL gives it and is checked against that layer itself. Benches are
# not checked. tests/ holds no production code.
#
# Usage: check_layers.sh SOURCE_DIR    report every include against the layers
#        check_layers.sh --self-test   show that the check finds what it must
set -eu

FOLDERS="platform textutil dates context msgstore nodelist rewrite generate run tools converter"

allowed() {
  base="platform textutil dates context"
  case "$1" in
    platform) echo "platform" ;;
    textutil) echo "platform textutil" ;;
    dates) echo "platform dates" ;;
    context) echo "$base" ;;
    msgstore) echo "$base msgstore" ;;
    nodelist) echo "$base nodelist" ;;
    rewrite) echo "$base msgstore nodelist rewrite" ;;
    generate) echo "$base msgstore nodelist generate" ;;
    run) echo "$base msgstore nodelist rewrite generate run" ;;
    tools) echo "$base msgstore nodelist rewrite generate tools" ;;
    converter) echo "platform textutil dates converter" ;;
  esac
}

# Single headers of a higher layer that a folder, or one file, may use: the reminder
# record is the file format that the converter writes and generate/ reads.
EXCEPTIONS=" converter:generate/reminder_record.h "

# The layer of each test helper; one not named here is a helper of the lowest layer.
TESTUTIL=" test_run.h:msgstore step_run.h:msgstore step_fixtures.h:msgstore
  netmail_dir.h:msgstore run_fixture.h:run "

# The layer of tests/testutil/NAME.
testutilLayer() {
  layer=platform
  for entry in $TESTUTIL; do
    [ "${entry%%:*}" = "$1" ] && layer=${entry#*:}
  done
  echo "$layer"
}

# Prints one line per include against the layers under $1; true when there is none.
# The includes of `file` (named `name`) against the layers that `ok` lists, for a file of
# layer `dir`: a test helper is allowed when its own layer is.
checkFile() {
  file=$1 name=$2 dir=$3 ok=$4
  case "$name" in
    *_test.cpp | */test_support.h | tests/*) test=1 ;;
    *) test=0 ;;
  esac
  awk -v ok=" $ok " -v dir="$dir" -v exc="$EXCEPTIONS" -v tu=" $TESTUTIL " \
      -v name="$name" -v test="$test" '
    /^[ \t]*#[ \t]*include[ \t]*"/ {
      inc = $0
      sub(/^[^"]*"/, "", inc)
      sub(/".*$/, "", inc)
      if (index(inc, "/") == 0) next
      top = inc
      sub(/\/.*$/, "", top)
      if (inc ~ /^tests\/testutil\// && test) {
        helper = inc
        sub(/^tests\/testutil\//, "", helper)
        top = "platform"
        if (match(tu, " " helper ":[a-z]+")) {
          top = substr(tu, RSTART + length(helper) + 2, RLENGTH - length(helper) - 2)
        }
      }
      if (index(ok, " " top " ") || index(exc, " " dir ":" inc " ")) next
      list = ok
      gsub(/^ +| +$/, "", list)
      printf "%s:%d: includes \"%s\": %s/ may use only %s\n", name, NR, inc, dir, list
    }' "$file"
}

# Prints one line per include against the layers under $1; true when there is none.
check() {
  root=$1
  found=$(
    for dir in $FOLDERS; do
      [ -d "$root/$dir" ] || continue
      find "$root/$dir" -type f \( -name '*.h' -o -name '*.cpp' \) ! -name '*_bench.cpp' |
        sort | while read -r file; do
          checkFile "$file" "${file#"$root"/}" "$dir" "$(allowed "$dir")"
        done
    done
    if [ -d "$root/tests/testutil" ]; then
      find "$root/tests/testutil" -type f \( -name '*.h' -o -name '*.cpp' \) | sort |
        while read -r file; do
          layer=$(testutilLayer "$(basename "$file")")
          checkFile "$file" "${file#"$root"/}" "$layer" "$(allowed "$layer")"
        done
    fi
  )
  [ -z "$found" ] && return 0
  printf '%s\n' "$found" >&2
  return 1
}

selfTest() {
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' EXIT
  failures=0
  # expect pass|fail, then files as folder/name:include ...
  expect() {
    want=$1
    shift
    rm -rf "$tmp/src"
    for spec in "$@"; do
      file=${spec%%:*}
      mkdir -p "$tmp/src/$(dirname "$file")"
      printf '#include <vector>\n#include "%s"\n' "${spec#*:}" >>"$tmp/src/$file"
    done
    if check "$tmp/src" 2>/dev/null; then got=pass; else got=fail; fi
    if [ "$got" != "$want" ]; then
      echo "self-test: expected $want, got $got for: $*" >&2
      failures=$((failures + 1))
    fi
  }
  expect pass msgstore/a.cpp:context/log.h msgstore/a.cpp:platform/files.h \
    msgstore/a.cpp:msgstore/header.h run/b.cpp:nodelist/lookup.h \
    converter/c.cpp:generate/reminder_record.h tools/d.cpp:msgstore/kludge.h \
    run/run.h:msgstore/netmail_area.h
  expect pass msgstore/a_test.cpp:tests/testutil/step_fixtures.h \
    run/a_test.cpp:tests/testutil/run_fixture.h platform/a_test.cpp:tests/testutil/testutil.h
  expect fail msgstore/a_test.cpp:run/startup.h
  expect fail nodelist/test_support.h:run/startup.h
  expect fail rewrite/a_test.cpp:tests/testutil/run_fixture.h
  expect fail platform/a_test.cpp:tests/testutil/netmail_dir.h
  expect fail tests/testutil/netmail_dir.h:run/run.h
  expect fail context/run.h:nodelist/nodelist_index.h
  expect fail context/run.h:msgstore/netmail_area.h
  expect fail context/config.h:nodelist/nodelist_index.h
  expect fail msgstore/a.cpp:nodelist/lookup.h
  expect fail nodelist/a.h:msgstore/kludge.h
  expect fail context/a.cpp:msgstore/header.h
  expect fail platform/a.cpp:textutil/text.h
  expect fail textutil/a.cpp:dates/dates.h
  expect fail nodelist/a.cpp:run/exit_handler.h
  expect fail rewrite/a.cpp:generate/templates.h
  expect fail generate/a.cpp:rewrite/points.h
  expect fail tools/a.cpp:run/run.h
  expect fail converter/a.cpp:context/run.h
  expect fail converter/a.cpp:generate/templates.h
  expect fail msgstore/a.cpp:tests/testutil/testutil.h
  [ "$failures" -eq 0 ] && echo "self-test: the layer check finds what it must"
  [ "$failures" -eq 0 ]
}

case "${1:-}" in
  --self-test) selfTest ;;
  "") echo "usage: $0 SOURCE_DIR | --self-test" >&2; exit 2 ;;
  *) check "$1" ;;
esac
