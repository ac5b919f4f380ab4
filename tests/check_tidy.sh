#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# Every C++ file of the sources that the build compiles passes clang-tidy as .clang-tidy
# says (the headers of the sources with them): lists each finding once, and fails when
# there is one. The files run side by side, JOBS at a time (all processors when not
# given).
#
# Usage: check_tidy.sh SOURCE_DIR BUILD_DIR [CLANG_TIDY [JOBS [FOLDER]]]
#          BUILD_DIR holds compile_commands.json (every build writes it); FOLDER
#          limits the check to the files below SOURCE_DIR/FOLDER (the fuzz build's
#          own targets, say, whose product files the suite's check has seen)
#        check_tidy.sh --self-test SOURCE_DIR [CLANG_TIDY]
#          show that the check finds what it must, with SOURCE_DIR's .clang-tidy
set -eu

# check ROOT BUILD TIDY JOBS [FOLDER]: the findings on standard error; true when none.
check() {
  root=$(cd "$1" && pwd)
  build=$(cd "$2" && pwd)
  tidy=$3
  jobs=$4
  below=$root/${5:-}
  [ -f "$build/compile_commands.json" ] || {
    echo "check_tidy.sh: no $build/compile_commands.json" >&2
    return 2
  }
  out=$(mktemp -d "${TMPDIR:-/tmp}/velmor-tidy.XXXXXX")
  # The compiled files of the sources, not of the build directory.
  sed -n 's/^ *"file": "\(.*\)",*$/\1/p' "$build/compile_commands.json" |
    grep "^${below%/}/" | grep -v "^$build/" | sort -u >"$out/files" || :
  if [ ! -s "$out/files" ]; then
    echo "check_tidy.sh: no source file in $build/compile_commands.json" >&2
    rm -rf "$out"
    return 2
  fi
  # Each file's output goes to a file of its own, so the jobs do not mix their lines;
  # a file that fails gets a .failed beside it. The compiler is g++: its flags that
  # clang does not know are no finding, and neither are clang's own warnings (the
  # build's warnings are g++'s, and -Werror would make clang's errors).
  tr '\n' '\0' <"$out/files" |
    xargs -0 -n 1 -P "$jobs" sh -c '
      log=$0/$(printf %s "$3" | tr / _)
      "$1" -p "$2" --quiet --extra-arg=-Wno-unknown-warning-option \
        --extra-arg=-Wno-error "$3" >"$log" 2>&1 || : >"$log.failed"
    ' "$out" "$tidy" "$build" || :
  status=0
  if [ -n "$(find "$out" -name '*.failed')" ]; then
    status=1
    # A finding in a header comes once for every file that includes it.
    findings=$(cat "$out"/_* | grep -E '^[^ ].*:[0-9]+:[0-9]+: (warning|error): ' |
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
  fi
  rm -rf "$out"
  return $status
}

# A tree of a few files with SOURCE_DIR's .clang-tidy: the check passes on plain
# code, and names a too complex function and a finding in a header of the sources
# once, but none in a header from elsewhere.
self_test() {
  tidy=$2
  t=$(mktemp -d "${TMPDIR:-/tmp}/velmor-tidy-self.XXXXXX")
  trap 'rm -rf "$t"' EXIT
  cp "$1/.clang-tidy" "$t/"
  mkdir "$t/platform" "$t/vendor" "$t/build"
  printf '%s\n' '// SPDX-License-Identifier: GPL-2.0-or-later' \
    'int add(int a, int b) { return a + b; }' >"$t/platform/plain.cpp"
  cat >"$t/platform/tangled.cpp" <<'EOF'
int tangled(int a, int b, int c) {
  int n = 0;
  for (int i = 0; i < a; ++i)
    for (int j = 0; j < b; ++j)
      for (int k = 0; k < c; ++k) {
        if (i == j && j == k) {
          if (i > 2 || k < 1)
            ++n;
          else
            --n;
        } else if (i < j) {
          while (n > 0) {
            if (n > 100) return n;
            --n;
          }
        }
      }
  return n;
}
EOF
  for h in platform/copies.h vendor/copies.h; do
    printf '%s\n' '#include <string>' \
      "inline std::string::size_type ${h%%/*}Size(std::string s) { return s.size(); }" \
      >"$t/$h"
  done
  for f in one two; do
    printf '%s\n' '#include "platform/copies.h"' '#include "vendor/copies.h"' \
      "int $f() { return int(platformSize(\"$f\") + vendorSize(\"$f\")); }" \
      >"$t/platform/$f.cpp"
  done
  # compile_commands.json of the files named.
  commands() {
    printf '[\n'
    sep=""
    for f in "$@"; do
      printf '%s{\n  "directory": "%s",\n  "command": "c++ -std=c++20 -I%s -c %s",\n' \
        "$sep" "$t/build" "$t" "$t/$f"
      printf '  "file": "%s"\n}' "$t/$f"
      sep=",
"
    done
    printf '\n]\n'
  }
  failures=0
  commands platform/plain.cpp >"$t/build/compile_commands.json"
  check "$t" "$t/build" "$tidy" 2 2>"$t/log" || {
    echo "self-test: plain code fails the check:" >&2
    cat "$t/log" >&2
    failures=$((failures + 1))
  }
  commands platform/plain.cpp platform/tangled.cpp platform/one.cpp platform/two.cpp \
    >"$t/build/compile_commands.json"
  if check "$t" "$t/build" "$tidy" 2 2>"$t/log"; then
    echo "self-test: the check passes a too complex function and a header's finding" >&2
    failures=$((failures + 1))
  fi
  for want in "platform/tangled.cpp:1:5: .*readability-function-cognitive-complexity" \
    "platform/copies.h:2:.*performance-unnecessary-value-param"; do
    [ "$(grep -c "^$want" "$t/log")" -eq 1 ] || {
      echo "self-test: not listed once: $want" >&2
      failures=$((failures + 1))
    }
  done
  if grep -q 'vendor/' "$t/log"; then
    echo "self-test: a header from outside the sources is checked" >&2
    failures=$((failures + 1))
  fi
  [ "$failures" -eq 0 ] || {
    cat "$t/log" >&2
    exit 1
  }
  echo "self-test: the check passes plain code and finds what it must"
}

if [ "${1:-}" = --self-test ]; then
  self_test "$2" "${3:-clang-tidy}"
  exit 0
fi
check "$1" "$2" "${3:-clang-tidy}" "${4:-$(nproc)}" "${5:-}"
