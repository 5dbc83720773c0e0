#!/usr/bin/env bash
# Wall time of the local copier against `cp -a`: a tree of 10,000 small files
# (100 to 8,000 bytes, one in ten with a user attribute) and one 1 GiB file,
# copied across file systems, tmpfs (/dev/shm) to the disk and back, with
# the two programs interleaved over several rounds. Prints each run, the
# medians and the copier's time as a share of cp's (goal: at most 1.10).
# Every copy of the first round is compared with its source: names, bytes,
# permission bits, modification times and user attributes.
#
#   bench/localcopy.sh [BENCH_LOCALCOPY]   (default: build-rel/bench/bench_localcopy)
#
# BENCH_ROUNDS (default 3), BENCH_FILES (10000), BENCH_BIG_MIB (1024) and
# BENCH_DISK (/var/tmp, a folder on the disk) change the run.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
readonly ROOT
BENCH=$(realpath "${1:-$ROOT/build-rel/bench/bench_localcopy}")
readonly BENCH
readonly ROUNDS=${BENCH_ROUNDS:-3}
readonly FILES=${BENCH_FILES:-10000}
readonly BIG_MIB=${BENCH_BIG_MIB:-1024}
readonly GOAL=1.10

[[ -x $BENCH ]] || { echo "no bench_localcopy at $BENCH (build it or pass its path)" >&2; exit 1; }
command -v getfattr >/dev/null || { echo "getfattr is missing (the attr package)" >&2; exit 1; }
SHM=$(mktemp -d /dev/shm/bench-localcopy.XXXXXX)
DISK=$(mktemp -d "${BENCH_DISK:-/var/tmp}/bench-localcopy.XXXXXX")
readonly SHM DISK
trap 'rm -rf "$SHM" "$DISK"' EXIT
[[ $(stat -c %d "$SHM") != "$(stat -c %d "$DISK")" ]] || { echo "$SHM and $DISK are on one file system" >&2; exit 1; }

now() { date +%s.%N; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

# What a copy must keep, one line per item, from inside the tree.
describe() {
    # A folder's own size is the file system's business.
    (cd "$1" && find . \( -type d -printf '%p d %m %T@\n' \) -o -printf '%p %y %m %s %T@ %l\n' | LC_ALL=C sort)
    (cd "$1" && getfattr -R -h -d -m '^user\.' . 2>/dev/null | sed '/^$/d' | LC_ALL=C sort)
}

check_copy() {
    local source=$1 copy=$2 name=$3
    diff -r --no-dereference "$source" "$copy" >/dev/null || { echo "$name: the bytes differ" >&2; exit 1; }
    diff <(describe "$source") <(describe "$copy") >/dev/null || { echo "$name: bits, times or attributes differ" >&2; exit 1; }
}

echo "making the tree: $FILES small files and a $BIG_MIB MiB file"
"$BENCH" make-tree "$SHM" "$FILES" "$BIG_MIB"
mkdir "$SHM/out" "$DISK/out"
cp -a "$SHM/tree" "$DISK/tree"
check_copy "$SHM/tree" "$DISK/tree" "the disk's source"

# One timed copy of SOURCE into FOLDER by cp or the copier; the data of the
# copy before is written out first, so that no run pays for another's writeback.
run_cp() {
    local start end
    rm -rf "$2/tree"
    sync
    start=$(now)
    cp -a "$1" "$2/"
    end=$(now)
    awk -v a="$start" -v b="$end" 'BEGIN { print b - a }'
}
run_copier() {
    rm -rf "$2/tree"
    sync
    "$BENCH" copy "$1" "$2"
}

for direction in tmpfs-to-disk disk-to-tmpfs; do
    if [[ $direction == tmpfs-to-disk ]]; then source=$SHM/tree target=$DISK/out; else source=$DISK/tree target=$SHM/out; fi
    : >"$SHM/cp-$direction"
    : >"$SHM/copier-$direction"
    for ((round = 1; round <= ROUNDS; round++)); do
        # Each round starts with the other program.
        if ((round % 2)); then
            c=$(run_cp "$source" "$target")
            ((round == 1)) && check_copy "$source" "$target/tree" "cp -a"
            o=$(run_copier "$source" "$target")
        else
            o=$(run_copier "$source" "$target")
            c=$(run_cp "$source" "$target")
        fi
        ((round == 1)) && check_copy "$source" "$target/tree" "the copier ($direction)"
        echo "$c" >>"$SHM/cp-$direction"
        echo "$o" >>"$SHM/copier-$direction"
        printf 'round %d %-13s cp -a %6.2f s   copier %6.2f s\n' "$round" "$direction" "$c" "$o"
    done
    rm -rf "$target/tree"
done

echo "median over $ROUNDS rounds (wall time):"
met=1
for direction in tmpfs-to-disk disk-to-tmpfs; do
    c=$(median <"$SHM/cp-$direction")
    o=$(median <"$SHM/copier-$direction")
    r=$(ratio "$o" "$c")
    printf '  %-13s cp -a %.2f s   copier %.2f s   copier/cp %s\n' "$direction" "$c" "$o" "$r"
    awk -v r="$r" -v g="$GOAL" 'BEGIN { exit !(r <= g) }' || met=0
done
if ((met)); then echo "goal met: the copier within ${GOAL}x of cp -a both ways"; else echo "goal missed: above ${GOAL}x of cp -a"; fi
