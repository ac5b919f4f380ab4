#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Writes the seed corpora of the fuzz targets into BUILD-DIR/fuzz-seeds/<target>/:
#   fuzz/make_seeds.sh BUILD-DIR
# BUILD-DIR is a fuzz build (fuzz/run.sh makes one). The seeds are the inputs that
# fuzz_seeds builds as the unit tests build theirs, the real tossed messages and
# nodelists of tests/realdata, the demo's netmail and nodelist, and the configuration
# records velmorcfg compiles from the demo's text and from its own example. Nothing
# is written into the source tree.
set -euo pipefail
export LC_ALL=C

src=$(cd "$(dirname "$0")/.." && pwd)
[ $# -eq 1 ] || { echo "usage: make_seeds.sh BUILD-DIR" >&2; exit 2; }
build=$(cd "$1" && pwd)
out=$build/fuzz-seeds
for exe in fuzz/fuzz_seeds tools/velmorcfg; do
  [ -x "$build/$exe" ] || { echo "make_seeds.sh: $build/$exe is not built" >&2; exit 1; }
done

rm -rf "$out"
mkdir -p "$out"
"$build/fuzz/fuzz_seeds" "$out" "$src"/tests/realdata/nodelist/* "$src"/demo/nodelist/* \
  >/dev/null

for f in "$src"/tests/realdata/msg/crashmail/*.MSG; do
  cp "$f" "$out/pipeline/crashmail-$(basename "$f")"
done
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$src/demo/make-netmail.sh" "$src/demo/netmail.txt" "$tmp"
for f in "$tmp"/*.MSG; do cp "$f" "$out/pipeline/demo-$(basename "$f")"; done

cp "$src"/tests/realdata/nodelist/* "$src"/demo/nodelist/* "$out/nodelist/"

"$build/tools/velmorcfg" compile "$src/demo/velmor.cfg" "$out/config/demo.sys" >/dev/null 2>&1
"$build/tools/velmorcfg" init >"$tmp/init.cfg"
"$build/tools/velmorcfg" compile "$tmp/init.cfg" "$out/config/init.sys" >/dev/null 2>&1

for d in "$out"/*/; do
  printf '%-10s %4d seeds\n' "$(basename "$d")" "$(ls "$d" | wc -l)"
done
