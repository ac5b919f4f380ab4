#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# Installs the Debian packages that this machine lacks for a build:
#   scripts/install-deps.sh demo   the compiler and CMake: the programs and the demo
#   scripts/install-deps.sh test   and what the tests use: GoogleTest, faketime's
#                                  library, python3, groff, lintian, dpkg-dev and
#                                  crashmail (the real tosser of one end-to-end test)
#   scripts/install-deps.sh ci     and clang with libFuzzer (the fuzz targets),
#                                  clang-format (the format check) and clang-tidy
#                                  (the tidy check)
# It says what it installs, with apt-get (through sudo when not root), and installs
# nothing when everything is there. Not on Debian it only names what a build needs.
set -eu

demo="g++ cmake make"
test="libgtest-dev libfaketime python3 groff-base lintian dpkg-dev crashmail"
ci="clang libclang-rt-14-dev clang-format clang-tidy"
case ${1:-} in
  demo) want=$demo ;;
  test) want="$demo $test" ;;
  ci) want="$demo $test $ci" ;;
  *)
    echo "usage: scripts/install-deps.sh demo|test|ci" >&2
    exit 2
    ;;
esac

if ! command -v dpkg-query >/dev/null 2>&1 || ! command -v apt-get >/dev/null 2>&1; then
  echo "install-deps.sh: no apt-get here; a build needs what these Debian packages hold: $want"
  exit 0
fi

need=""
for pkg in $want; do
  dpkg-query -W -f='${db:Status-Status}\n' "$pkg" 2>/dev/null | grep -qx installed ||
    need="$need $pkg"
done
[ -n "$need" ] || exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "install-deps.sh: missing:$need; install them as root (apt-get install$need)" >&2
    exit 1
  fi
  sudo=sudo
fi
echo "install-deps.sh: installing$need${sudo:+ (with sudo)}"
# sudo clears the environment, so the frontend is set inside it.
$sudo env DEBIAN_FRONTEND=noninteractive apt-get update -q
# shellcheck disable=SC2086
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $need
