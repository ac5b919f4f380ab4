#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# The configure step on a machine without the test dependencies: it must stop at once
# with one line naming the Debian package to install, and without the tests it must
# not need them at all. The dependencies are hidden, not removed: GoogleTest by
# CMAKE_DISABLE_FIND_PACKAGE_GTest, faketime's library by a library search confined
# to an empty directory.
#   check_configure.sh SOURCE-DIR CXX-COMPILER GENERATOR
set -eu
src=$1
cxx=$2
generator=$3
tmp=$(mktemp -d "${TMPDIR:-/tmp}/velmor-configure.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
failures=0

# configure NAME ARGS...: configures into $tmp/NAME, output in $tmp/NAME.log.
configure() {
  name=$1
  shift
  cmake -S "$src" -B "$tmp/$name" -G "$generator" -DCMAKE_CXX_COMPILER="$cxx" \
    -DCMAKE_BUILD_TYPE=Release "$@" >"$tmp/$name.log" 2>&1
}

# fails NAME LINE ARGS...: the configure step must fail and say LINE.
fails() {
  name=$1
  line=$2
  shift 2
  if configure "$name" "$@"; then
    echo "check_configure.sh: $name: the configure step succeeded" >&2
    failures=$((failures + 1))
  elif ! grep -qF -- "$line" "$tmp/$name.log"; then
    echo "check_configure.sh: $name: no line \"$line\" in:" >&2
    cat "$tmp/$name.log" >&2
    failures=$((failures + 1))
  elif [ -e "$tmp/$name/Makefile" ] || [ -e "$tmp/$name/build.ninja" ]; then
    echo "check_configure.sh: $name: build files were written all the same" >&2
    failures=$((failures + 1))
  else
    echo "check_configure.sh: $name: $(grep -F -- "$line" "$tmp/$name.log" | sed 's/^ *//')"
  fi
}

fails no_gtest "GoogleTest is missing: install the Debian package libgtest-dev" \
  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON
mkdir "$tmp/none"
fails no_faketime "libfaketime.so.1 is missing: install the Debian package libfaketime" \
  -DCMAKE_FIND_ROOT_PATH="$tmp/none" -DCMAKE_FIND_ROOT_PATH_MODE_LIBRARY=ONLY

if configure programs_only -DBUILD_TESTING=OFF -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
  -DCMAKE_FIND_ROOT_PATH="$tmp/none" -DCMAKE_FIND_ROOT_PATH_MODE_LIBRARY=ONLY; then
  echo "check_configure.sh: programs_only: configured without GoogleTest and libfaketime"
else
  echo "check_configure.sh: programs_only: the configure step without the tests failed:" >&2
  cat "$tmp/programs_only.log" >&2
  failures=$((failures + 1))
fi

exit $((failures > 0))
