#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# Every C++ file of the sources is formatted as .clang-format says: lists each file
# that clang-format would change, and fails when there is one.
#
# Usage: check_format.sh SOURCE_DIR [CLANG_FORMAT]
set -eu
root=$1
format=${2:-clang-format}
cd "$root"
bad=$(find . -path ./build -prune -o -path './build-*' -prune -o -path ./.git -prune -o \
        -type f \( -name '*.cpp' -o -name '*.h' \) -print | sort |
      while read -r file; do
        "$format" --dry-run --Werror "$file" >/dev/null 2>&1 || echo "${file#./}"
      done)
[ -z "$bad" ] && exit 0
echo "not formatted as .clang-format says (clang-format -i FILE mends it):" >&2
printf '  %s\n' $bad >&2
exit 1
