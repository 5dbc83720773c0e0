#!/usr/bin/env bash
# Speed of the Find window's local search: bench_find shows the window
# (offscreen), searches a generated tree of 100,000 files in 250 folders and
# stops the clock when the last hit is a laid-out row; beside it `find` walks
# the same tree and writes the same hits to a file. Two patterns: "*.txt"
# (10,000 hits) and "*" (every file and folder). Goal: within 3x find's time
# plus 0.1 s.
#
#   bench/find.sh [BENCH_FIND]     (default: build-rel/bench/bench_find)
#
# BENCH_ROUNDS: rounds per row (3); every figure is the median of its rounds.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
readonly ROOT
BENCH_FIND=$(realpath "${1:-$ROOT/build-rel/bench/bench_find}")
readonly BENCH_FIND
readonly FOLDERS=250
readonly FILES_PER_FOLDER=400
readonly ROUNDS=${BENCH_ROUNDS:-3}
[[ -x $BENCH_FIND ]] || { echo "no bench_find at $BENCH_FIND (build the bench targets)" >&2; exit 1; }
WORK=$(mktemp -d /tmp/bench-find.XXXXXX)
trap 'rm -rf "$WORK"' EXIT

now() { date +%s.%N; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# The tree: every tenth file a .txt.
TREE=$WORK/tree
for ((f = 0; f < FOLDERS; f++)); do
    mkdir -p "$TREE/folder-$f"
    (cd "$TREE/folder-$f" && seq 0 $((FILES_PER_FOLDER - 1)) |
        awk '{ printf "file-%04d.%s\n", $1, ($1 % 10 == 0) ? "txt" : "dat" }' | xargs touch)
done

echo "load at the start: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
# row PATTERN FIND-ARGS...: the window's search and find's, ROUNDS rounds each, interleaved.
row() {
    local pattern=$1 round start end hits found
    shift
    : >"$WORK/ours"
    : >"$WORK/theirs"
    for ((round = 1; round <= ROUNDS; round++)); do
        read -r hits seconds < <(XDG_CONFIG_HOME=$WORK/config "$BENCH_FIND" "$TREE" "$pattern" 1)
        echo "$seconds" >>"$WORK/ours"
        start=$(now)
        find "$TREE" "$@" >"$WORK/found.txt"
        end=$(now)
        awk -v a="$start" -v b="$end" 'BEGIN { print b - a }' >>"$WORK/theirs"
        found=$(wc -l <"$WORK/found.txt")
        [[ $hits == "$found" ]] || { echo "the window showed $hits hits, find $found" >&2; exit 1; }
    done
    local ours theirs
    ours=$(median <"$WORK/ours")
    theirs=$(median <"$WORK/theirs")
    printf 'find %-6s %7d hits in %d files: bench_find %.3f s   find %.3f s   goal %.3f s (3x find + 0.1 s)   %s\n' \
        "\"$pattern\"" "$hits" $((FOLDERS * FILES_PER_FOLDER)) "$ours" "$theirs" \
        "$(awk -v t="$theirs" 'BEGIN { print 3 * t + 0.1 }')" \
        "$(awk -v o="$ours" -v t="$theirs" 'BEGIN { print (o <= 3 * t + 0.1) ? "met" : "missed" }')"
}
row '*.txt' -mindepth 1 -iname '*.txt'
row '*' -mindepth 1
echo "load at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
