#!/usr/bin/env bash
# Wall time of the local size pass (the one behind Get Info) against
# `du -sb` on one folder, the two interleaved over several rounds after a
# warm-up run of each, so both read a warm cache. Prints each run, the
# medians and the pass's time as a share of du's (goal: at most 2.0), then
# the pass's byte total beside the total of the folder's regular files
# counted once per file, from `find` (du's own figure adds the sizes of the
# folders and links themselves, which the pass leaves out).
#
#   bench/sizes.sh [FOLDER] [BENCH_SIZES]   (default: /usr, build-rel/bench/bench_sizes)
#
# BENCH_ROUNDS (default 5) changes the run.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
readonly ROOT
readonly FOLDER=${1:-/usr}
BENCH=$(realpath "${2:-$ROOT/build-rel/bench/bench_sizes}")
readonly BENCH
readonly ROUNDS=${BENCH_ROUNDS:-5}
readonly GOAL=2.0

[[ -x $BENCH ]] || { echo "no bench_sizes at $BENCH (build it or pass its path)" >&2; exit 1; }
[[ -d $FOLDER ]] || { echo "no folder $FOLDER" >&2; exit 1; }
OUT=$(mktemp -d /tmp/bench-sizes.XXXXXX)
readonly OUT
trap 'rm -rf "$OUT"' EXIT

now() { date +%s.%N; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

run_du() {
    local start end
    start=$(now)
    du -sb "$FOLDER" >/dev/null 2>&1 || true  # unreadable corners are du's to skip, as the pass does
    end=$(now)
    awk -v a="$start" -v b="$end" 'BEGIN { print b - a }'
}
run_pass() { "$BENCH" "$FOLDER" >"$OUT/last"; cut -d' ' -f1 "$OUT/last"; }

echo "warming the cache on $FOLDER"
run_du >/dev/null
run_pass >/dev/null
: >"$OUT/du"
: >"$OUT/pass"
for ((round = 1; round <= ROUNDS; round++)); do
    # Each round starts with the other program.
    if ((round % 2)); then d=$(run_du); p=$(run_pass); else p=$(run_pass); d=$(run_du); fi
    echo "$d" >>"$OUT/du"
    echo "$p" >>"$OUT/pass"
    printf 'round %d   du -sb %6.3f s   size pass %6.3f s\n' "$round" "$d" "$p"
done
d=$(median <"$OUT/du")
p=$(median <"$OUT/pass")
r=$(ratio "$p" "$d")
printf 'median over %d rounds: du -sb %.3f s   size pass %.3f s   pass/du %s\n' "$ROUNDS" "$d" "$p" "$r"

read -r _ bytes files folders <"$OUT/last"
once=$(find "$FOLDER" -type f -printf '%D %i %s\n' 2>/dev/null | sort -u -k1,2 | awk '{ s += $3 } END { printf "%.0f", s }')
every=$(find "$FOLDER" -type f -printf '%s\n' 2>/dev/null | awk '{ s += $1 } END { printf "%.0f", s }')
echo "size pass: $bytes bytes in $files files and $folders folders"
echo "regular files, each file once: $once bytes (every name: $every; du -sb: $(du -sb "$FOLDER" 2>/dev/null | cut -f1))"
[[ $bytes == "$once" ]] || echo "the totals differ"
if awk -v r="$r" -v g="$GOAL" 'BEGIN { exit !(r <= g) }'; then
    echo "goal met: the size pass within ${GOAL}x of du -sb"
else
    echo "goal missed: the size pass above ${GOAL}x of du -sb"
fi
