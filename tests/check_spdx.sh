#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# Every source file names its licence in its first line: C++ files (*.cpp, *.h) with
#   // SPDX-License-Identifier: GPL-2.0-or-later
# shell, Python and CMake files (*.sh, *.py, *.cmake, CMakeLists.txt, and any file
# that starts with #!) with the same text after "# ", below a #! line if there is one.
# The files are those git knows or would add (every file outside build directories
# when the tree is no git checkout).
#
# Usage: check_spdx.sh SOURCE_DIR    name every source file without the line
#        check_spdx.sh --self-test   show that the check finds what it must
set -eu

ID="SPDX-License-Identifier: GPL-2.0-or-later"

# The files under $1, one path relative to it a line.
files() {
  if git -C "$1" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git -C "$1" ls-files --cached --others --exclude-standard
  else
    (cd "$1" && find . -name .git -prune -o -type d -exec test -e '{}/CMakeCache.txt' \; \
      -prune -o -type f -print | sed 's|^\./||')
  fi
}

# Prints one line per source file under $1 without the licence line; true when none.
check() {
  root=$1
  missing=0
  list=$(mktemp)
  files "$root" | sort >"$list"
  while IFS= read -r name; do
    file=$root/$name
    [ -f "$file" ] || continue
    case $name in
      *.cpp | *.h) want="// $ID" ;;
      *.sh | *.py | *.cmake | CMakeLists.txt | */CMakeLists.txt) want="# $ID" ;;
      *) if [ "$(head -c 2 "$file")" = "#!" ]; then want="# $ID"; else continue; fi ;;
    esac
    first=$(head -n 1 "$file")
    where="its first line"
    case $first in
      "#!"*)
        first=$(sed -n 2p "$file")
        where="its line after #!"
        ;;
    esac
    if [ "$first" != "$want" ]; then
      echo "$name: no licence line; $where must be: $want" >&2
      missing=$((missing + 1))
    fi
  done <"$list"
  rm -f "$list"
  [ $missing -eq 0 ] && return 0
  echo "check_spdx.sh: $missing source files without the licence line" >&2
  return 1
}

selfTest() {
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' EXIT
  mkdir -p "$tmp/src/run" "$tmp/src/build/run"
  cd "$tmp/src"
  printf '// %s\n// A file.\n' "$ID" >run/good.cpp
  printf '// A header.\n// %s\n' "$ID" >run/bad.h
  printf '#!/bin/sh\n# %s\n' "$ID" >good.sh
  printf '# %s\n' "$ID" >run/CMakeLists.txt
  printf 'add_library(x)\n' >CMakeLists.txt
  printf '#!/usr/bin/env bash\necho\n# %s\n' "$ID" >tool
  printf '# %s\n' "$ID" >cpp-form.cpp
  printf 'data\n' >notes.txt
  : >build/CMakeCache.txt
  printf 'generated\n' >build/run/gen.cpp
  cd - >/dev/null
  expected="CMakeLists.txt: no licence line; its first line must be: # $ID
cpp-form.cpp: no licence line; its first line must be: // $ID
run/bad.h: no licence line; its first line must be: // $ID
tool: no licence line; its line after #! must be: # $ID
check_spdx.sh: 4 source files without the licence line"
  if check "$tmp/src" 2>"$tmp/out"; then
    echo "check_spdx.sh: self-test: the check passed a tree with bad files" >&2
    return 1
  fi
  if [ "$(cat "$tmp/out")" != "$expected" ]; then
    echo "check_spdx.sh: self-test: expected" >&2
    echo "$expected" >&2
    echo "check_spdx.sh: self-test: got" >&2
    cat "$tmp/out" >&2
    return 1
  fi
  # The same tree under git: untracked files are checked, ignored ones are not.
  if command -v git >/dev/null 2>&1; then
    git -C "$tmp/src" init -q
    printf 'build/\n' >"$tmp/src/.gitignore"
    check "$tmp/src" 2>"$tmp/out" || true
    if [ "$(cat "$tmp/out")" != "$expected" ]; then
      echo "check_spdx.sh: self-test: in a git tree, got" >&2
      cat "$tmp/out" >&2
      return 1
    fi
  fi
  echo "check_spdx.sh: self-test passed"
}

case ${1:-} in
  --self-test) selfTest ;;
  "") echo "usage: check_spdx.sh SOURCE_DIR | --self-test" >&2; exit 2 ;;
  *) check "$1" ;;
esac
