#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Measures every run shape of velmor against the cost of the I/O it cannot avoid:
#   bench/run.sh [BUILD-DIR] [RUNS]      (default: build beside this folder, 20 runs)
# Needs python3, hyperfine, /usr/bin/time and crashlist (Debian: apt-get install
# hyperfine crashmail time); eatmydata, when installed, adds a row that shows what the
# syncs to disk of the full run cost. Each timed run starts from a fresh copy of its
# system, synced to disk; the caches are warm. The table gives medians and the ratio
# of velmor to each floor, and velmor's peak memory (maximum resident set size).
# The work lies in $VELMOR_BENCH_DIR (default a new directory in /var/tmp: a real
# disk, not a tmpfs, so syncs cost what they cost); it is removed at the end unless
# VELMOR_BENCH_KEEP=1.
set -euo pipefail
export LC_ALL=C

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
runs=${2:-20}
velmor=$build/run/velmor
velmorcfg=$build/tools/velmorcfg
realdata=$here/../tests/realdata/nodelist
for exe in "$velmor" "$velmorcfg"; do
  [ -x "$exe" ] || { echo "run.sh: $exe is missing; build first" >&2; exit 1; }
done
for tool in python3 hyperfine crashlist /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "run.sh: $tool is missing" >&2; exit 1; }
done

work=${VELMOR_BENCH_DIR:-$(mktemp -d /var/tmp/velmor-bench.XXXXXX)}
mkdir -p "$work"
shm=
[ "${VELMOR_BENCH_KEEP:-}" = 1 ] || trap 'rm -rf "$work" ${shm:+"$shm"}' EXIT
unset VLMROPT FD DBRIDGE VLSERVER POINTNET
table=$work/table.md
: >"$table"

# A system directory: the configuration of gen_area.py, COUNT messages, the nodelist
# FILE as BENCHNET.<its extension>, VELMOR.SYS, and an index compiled by a first run.
# Then VELMOR.TIM gets the time STAMP (touch -d) and the messages stay as written.
makeSystem() {
  local sys=$1 count=$2 file=$3 stamp=$4
  shift 4
  rm -rf "$sys"
  python3 "$here/gen_area.py" "$sys" 0
  cp "$file" "$sys/nodelist/BENCHNET.${file##*.}"
  echo "BENCHNET.${file##*.}" >"$sys/nodelist/cmnodelist.prefs"
  (cd "$sys" && "$velmorcfg" compile velmor.cfg VELMOR.SYS >/dev/null)
  (cd "$sys" && VELMOR=$sys VELMOR_DRIVE_D=$sys "$velmor" -Q >/dev/null)
  python3 "$here/gen_area.py" "$sys" "$count" "$@"
  touch -d "$stamp" "$sys/netmail/VELMOR.TIM"
  rm -f "$sys/VELMOR.LOG"
}

# One timed case: hyperfine over the commands, each run from a fresh synced copy of
# the template TEMPLATE in WORK; the medians land in $work/NAME.json.
timeCase() {
  local name=$1 template=$2 copy=$3
  shift 3
  hyperfine -N -i --style none --runs "$runs" --warmup 2 \
    --prepare "sh -c 'rm -rf $copy && cp -a $template $copy && sync'" \
    --export-json "$work/$name.json" "$@" >/dev/null
}

median() {  # JSON file, command index: the median in milliseconds
  python3 -c 'import json,sys; print("%.1f" % (1000 * json.load(open(sys.argv[1]))["results"][int(sys.argv[2])]["median"]))' "$1" "$2"
}
ratio() { python3 -c 'import sys; print("%.2f" % (float(sys.argv[1]) / float(sys.argv[2])))' "$1" "$2"; }

# Peak memory of one velmor run from a fresh copy, in MB; a run that does not end
# with the exit code WANT is reported.
peak() {
  local template=$1 copy=$2 want=$3
  shift 3
  rm -rf "$copy" && cp -a "$template" "$copy" && sync
  VELMOR=$copy VELMOR_DRIVE_D=$copy /usr/bin/time -o "$work/time.txt" -f '%M %x' "$velmor" "$@" \
    >/dev/null 2>&1 || true
  local kb code
  read -r kb code < <(tail -1 "$work/time.txt")
  [ "$code" = "$want" ] || echo "run.sh: velmor $* ended with $code, not $want" >&2
  python3 -c 'import sys; print("%.1f MB" % (int(sys.argv[1]) / 1024))' "$kb"
}

row() { echo "| $* |" >>"$table"; }

echo "Preparing the systems in $work ..." >&2
python3 "$here/gen_nodelist.py" 36000 "$work/gen36k.036"
python3 "$here/gen_nodelist.py" 180000 "$work/gen180k.180"
makeSystem "$work/t-full" 2000 "$work/gen36k.036" "-1 hour"
makeSystem "$work/t-quiet" 2000 "$work/gen36k.036" "+1 minute"
makeSystem "$work/t-renum" 2000 "$work/gen36k.036" "+1 minute" --gaps 500
count() { find "$1" -maxdepth 1 -iname '*.msg' | wc -l; }
bytes() { du -sb "$1" | cut -f1; }

row "Shape | velmor | floor | ratio | target | peak RSS"
row "---|---|---|---|---|---"

# The full run: every message of the area treated, against copying the area once and
# against rewriting every message once the safe way: a temporary file, synced, renamed
# (one sync a file), and the same with every temporary file written first, one flush
# (syncfs, or fdatasync of each file once all are written) and then the renames and one
# sync of the directory, as velmor's group commit does.
n=$(count "$work/t-full/netmail") size=$(($(bytes "$work/t-full/netmail") / 1024))
w=$work/w-full
export VELMOR=$w VELMOR_DRIVE_D=$w
floor="python3 $here/rewrite_floor.py $w/netmail"
timeCase full "$work/t-full" "$w" \
  "$velmor -Q" "cp -r $work/t-full/netmail $w/copy" "$floor" "$floor --flush syncfs" \
  "$floor --flush fdatasync"
v=$(median "$work/full.json" 0) f=$(median "$work/full.json" 1)
r=$(median "$work/full.json" 2) rs=$(median "$work/full.json" 3)
rd=$(median "$work/full.json" 4)
mem=$(peak "$work/t-full" "$w" 5 -Q)
row "full run, $n messages ($size kB), group commit | $v ms | \`cp -r\` $f ms | $(ratio "$v" "$f") | 3 | $mem"
row "the same, against rewriting each message once safely, one sync a file | | rewrite_floor.py $r ms | $(ratio "$v" "$r") | (information) |"
row "the same, against that rewriting with one flush (syncfs) | | rewrite_floor.py --flush syncfs $rs ms | $(ratio "$v" "$rs") | (information) |"
row "the same, against that rewriting with fdatasync of each file after all are written | | rewrite_floor.py --flush fdatasync $rd ms | $(ratio "$v" "$rd") | (information) |"
if command -v eatmydata >/dev/null; then
  timeCase full-nosync "$work/t-full" "$w" "eatmydata $velmor -Q" "eatmydata $floor"
  e=$(median "$work/full-nosync.json" 0) er=$(median "$work/full-nosync.json" 1)
  row "the same without syncs to disk (eatmydata) | $e ms | \`cp -r\` $f ms | $(ratio "$e" "$f") | (information) |"
  row "the same, against rewriting without syncs | | rewrite_floor.py $er ms | $(ratio "$e" "$er") | (information) |"
fi
# The same in memory (a tmpfs): what is left of the full run without a disk.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
  shm=$(mktemp -d /dev/shm/velmor-bench.XXXXXX)
  cp -a "$work/t-full" "$shm/t-full"
  w=$shm/w-full
  export VELMOR=$w VELMOR_DRIVE_D=$w
  timeCase full-shm "$shm/t-full" "$w" \
    "$velmor -Q" "cp -r $shm/t-full/netmail $w/copy" "python3 $here/rewrite_floor.py $w/netmail"
  m=$(median "$work/full-shm.json" 0) mf=$(median "$work/full-shm.json" 1)
  mr=$(median "$work/full-shm.json" 2)
  rm -rf "$shm"
  row "the same on a tmpfs (no disk) | $m ms | \`cp -r\` $mf ms | $(ratio "$m" "$mf") | (information) |"
  row "the same, against rewriting on the tmpfs | | rewrite_floor.py $mr ms | $(ratio "$m" "$mr") | (information) |"
fi

# COMPILE of each nodelist, against reading it and against crashlist.
# The small real lists (fsxNet, tqwNet) give an index below the valid 1000 bytes.
for file in "$work/gen36k.036" "$work/gen180k.180" "$realdata"/NODELIST.*; do
  [ -f "$file" ] || continue
  base=$(basename "$file")
  makeSystem "$work/t-nl" 0 "$file" "+1 minute"
  nl=$work/t-nl/nodelist/BENCHNET.${file##*.}
  lines=$(wc -l <"$nl") kb=$(($(stat -c %s "$nl") / 1024))
  w=$work/w-nl
  export VELMOR=$w VELMOR_DRIVE_D=$w
  timeCase "nl-$base" "$work/t-nl" "$w" "$velmor COMPILE -Q" \
    "cat $w/nodelist/BENCHNET.${file##*.}" "crashlist $w/nodelist"
  v=$(median "$work/nl-$base.json" 0) c=$(median "$work/nl-$base.json" 1)
  x=$(median "$work/nl-$base.json" 2)
  mem=$(peak "$work/t-nl" "$w" 0 COMPILE -Q)
  target=2
  case $base in gen*) ;; *) target="(information)" ;; esac
  row "COMPILE $base, $lines lines ($kb kB) | $v ms | \`cat\` $c ms | $(ratio "$v" "$c") | $target | $mem"
  row "the same, \`crashlist\` | | $x ms | $(ratio "$v" "$x") | (information) |"
done

# A run with nothing new: one status call a message file is the floor.
n=$(count "$work/t-quiet/netmail")
w=$work/w-quiet
export VELMOR=$w VELMOR_DRIVE_D=$w
timeCase quiet "$work/t-quiet" "$w" "$velmor -Q" \
  "find $w/netmail -newer $w/netmail/VELMOR.TIM" "/bin/true"
v=$(median "$work/quiet.json" 0) f=$(median "$work/quiet.json" 1)
t=$(median "$work/quiet.json" 2)
mem=$(peak "$work/t-quiet" "$w" 0 -Q)
row "nothing new, $n messages | $v ms | \`find -newer\` $f ms | $(ratio "$v" "$f") | 1.2 | $mem"
row "the same, \`/bin/true\` | | $t ms | | (information) |"

# RENUM: the renames of the messages above the gaps, against moving the same files.
n=$(count "$work/t-renum/netmail")
w=$work/w-renum
export VELMOR=$w VELMOR_DRIVE_D=$w
timeCase renum "$work/t-renum" "$w" "$velmor RENUM -Q" \
  "sh -c 'mkdir $w/moved && mv -t $w/moved $w/netmail/*.msg'"
v=$(median "$work/renum.json" 0) f=$(median "$work/renum.json" 1)
mem=$(peak "$work/t-renum" "$w" 0 RENUM -Q)
row "RENUM, $n messages, $((2000 - n)) gaps | $v ms | \`mv\` $f ms | $(ratio "$v" "$f") | 2 | $mem"

echo
echo "Medians of $runs runs, $(date +%Y-%m-%d), $(nproc) cores $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(uname -sr), $(df -T "$work" | awk 'NR==2 {print $2}') on $(df "$work" | awk 'NR==2 {print $1}')"
echo
cat "$table"
