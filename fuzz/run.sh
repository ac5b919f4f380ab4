#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Builds the fuzz targets and runs each of them for a while:
#   fuzz/run.sh [SECONDS] [--jobs N] [TARGET...]
# SECONDS per target (default 60); --jobs N runs N fuzzing processes per target
# (libFuzzer's fork mode); TARGET names (pipeline, nodelist, index, config, remind,
# converter, templates) pick some, all by default. The build lands in build-fuzz/
# beside the sources ($VELMOR_FUZZ_BUILD elsewhere), configured with clang and built
# with -j2; the seeds are made afresh, and each target's corpus grows in
# build-fuzz/fuzz-corpus/<target>/ from run to run. Prints the executions of each
# target and ends with 1 when any target found something: its input is saved in
# build-fuzz/fuzz-artifacts/<target>/, its report is in build-fuzz/fuzz-logs/.
set -euo pipefail
export LC_ALL=C

src=$(cd "$(dirname "$0")/.." && pwd)
build=${VELMOR_FUZZ_BUILD:-$src/build-fuzz}
seconds=60
jobs=0
targets=()
all=(pipeline nodelist index config remind converter templates)
while [ $# -gt 0 ]; do
  case $1 in
    --jobs) jobs=${2:?--jobs needs a number}; shift 2 ;;
    --jobs=*) jobs=${1#--jobs=}; shift ;;
    [0-9]*) seconds=$1; shift ;;
    -h | --help) sed -n '3,12p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) targets+=("$1"); shift ;;
  esac
done
[ ${#targets[@]} -gt 0 ] || targets=("${all[@]}")

for tool in clang clang++; do
  command -v $tool >/dev/null ||
    { echo "run.sh: $tool is missing (apt-get install clang libclang-rt-14-dev)" >&2; exit 2; }
done

echo "== configuring and building the fuzz targets in $build"
mkdir -p "$build"
CC=clang CXX=clang++ cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DBUILD_TESTING=OFF -DVELMOR_FUZZ=ON >"$build/configure.log" 2>&1 ||
  { cat "$build/configure.log" >&2; exit 2; }
if ! cmake --build "$build" -j2 --target velmor_fuzz_targets >"$build/build.log" 2>&1; then
  grep -E "error|Error" "$build/build.log" | head -40 >&2
  echo "run.sh: the build failed, see $build/build.log" >&2
  exit 2
fi
"$src/fuzz/make_seeds.sh" "$build" >/dev/null

# The options of every target: the size of the inputs that reach each edge (a message
# of 32000 bytes, a nodelist past its first 64 KB block, REMIND.SYS past 501 records).
max_len() {
  case $1 in
    pipeline) echo 33000 ;; nodelist) echo 70000 ;; index) echo 20000 ;;
    config) echo 4096 ;; remind) echo 43000 ;; *) echo 8192 ;;
  esac
}

# A target that dies in a sanitizer report leaves its sandbox; each holds the id of
# the process that made it, and those of processes gone are removed.
clear_sandboxes() {
  local d pid
  for d in ${VELMOR_FUZZ_TMP:+"$VELMOR_FUZZ_TMP"/vfz-??????} /dev/shm/vfz-?????? /tmp/vfz-??????; do
    [ -f "$d/pid" ] || continue
    pid=$(cat "$d/pid")
    kill -0 "$pid" 2>/dev/null || rm -rf "$d"
  done
}

failed=0
for t in "${targets[@]}"; do
  exe=$build/fuzz/fuzz_$t
  [ -x "$exe" ] || { echo "run.sh: no target $t" >&2; failed=1; continue; }
  corpus=$build/fuzz-corpus/$t artifacts=$build/fuzz-artifacts/$t log=$build/fuzz-logs/$t.log
  mkdir -p "$corpus" "$artifacts" "$(dirname "$log")"
  opts=(-max_total_time="$seconds" -max_len="$(max_len "$t")" -timeout=30
        -rss_limit_mb=3072 -close_fd_mask=3 -print_final_stats=1
        -artifact_prefix="$artifacts/")
  [ -f "$src/fuzz/dict/$t.dict" ] && opts+=(-dict="$src/fuzz/dict/$t.dict")
  [ "$jobs" -gt 0 ] && opts+=(-fork="$jobs")
  # The inputs of earlier findings first: each must pass now that it is mended.
  found=("$src"/fuzz/crashers/"$t"/*)
  if [ -e "${found[0]}" ]; then
    if ! (cd "$artifacts" && "$exe" -runs=1 "${found[@]}") >"$log.replay" 2>&1; then
      failed=1
      echo "fuzz_$t: an input of an earlier finding fails again; see $log.replay"
      grep -a -A25 "INVARIANT BROKEN\|ERROR: \|runtime error" "$log.replay" | head -40
    fi
    clear_sandboxes
  fi
  set +e
  (cd "$artifacts" && "$exe" "${opts[@]}" "$corpus" "$build/fuzz-seeds/$t") >"$log" 2>&1
  rc=$?
  set -e
  clear_sandboxes
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  # Fork mode reports its total on its last status line ("#RUNS: cov: ...").
  [ -n "$runs" ] || runs=$(sed -n 's/^#\([0-9]*\):* .*/\1/p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  if [ $rc -ne 0 ] || [ -z "$runs" ]; then
    failed=1
    printf 'fuzz_%-10s FAILED (exit %d) after %s executions; the report:\n' "$t" "$rc" "${runs:-?}"
    grep -a -A25 "INVARIANT BROKEN\|ERROR: \(AddressSanitizer\|UndefinedBehavior\|libFuzzer\|LeakSanitizer\)\|runtime error" "$log" | head -60
    ls "$artifacts" | sed "s|^|    input: $artifacts/|"
  else
    printf 'fuzz_%-10s %9s executions in %s s%s\n' "$t" "$runs" "$seconds" \
      "${rate:+ ($rate/s)}"
  fi
done
exit $failed
