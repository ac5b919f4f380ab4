#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# Builds the Debian package: the programs alone (no tests), with /etc/velmor as the
# directory where velmor reads VELMOR.SYS while VELMOR is unset.
#   package/build-deb.sh [BUILD-DIR] [CMAKE-ARG ...]
# BUILD-DIR defaults to build-deb beside the sources; the package lands in it
# (velmor_VERSION_ARCH.deb), and its path is the last line printed. Further arguments
# go to CMake, for example -DVELMOR_PACKAGE_CONTACT="Name <address>".
set -eu
src=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$src/build-deb}
[ $# -gt 0 ] && shift
cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  -DVELMOR_SYSTEM_DIR=/etc/velmor "$@"
cmake --build "$build" -j "$(nproc)"
rm -f "$build"/*.deb
(cd "$build" && cpack -G DEB)
ls "$build"/*.deb
