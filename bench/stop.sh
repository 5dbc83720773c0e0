#!/usr/bin/env bash
# How long a stop takes to end a command that waits on a silent server: the
# median and the maximum time from the stop request to the end-of-command
# message over RUNS runs (bench_stop brings its own silent listener on
# 127.0.0.1; no test servers are needed). The goal is a median within 50 ms.
#
#   bench/stop.sh [BENCH_STOP] [RUNS]     (default: build-rel/bench/bench_stop, 50)
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
readonly ROOT
BENCH_STOP=$(realpath "${1:-$ROOT/build-rel/bench/bench_stop}")
readonly BENCH_STOP
readonly RUNS=${2:-${BENCH_RUNS:-50}}
readonly GOAL_MS=50

[[ -x $BENCH_STOP ]] || { echo "no bench_stop at $BENCH_STOP (build it or pass its path)" >&2; exit 1; }
OUT=$(mktemp /tmp/bench-stop.XXXXXX)
trap 'rm -f "$OUT"' EXIT

"$BENCH_STOP" "$RUNS" | tee "$OUT"
median=$(awk '/^stop to end message/ { print $9 }' "$OUT")
[[ -n $median ]] || { echo "bench_stop printed no median" >&2; exit 1; }
if awk -v m="$median" -v g="$GOAL_MS" 'BEGIN { exit !(m <= g) }'; then
    echo "goal met: median $median ms is within $GOAL_MS ms"
else
    echo "goal missed: median $median ms is above $GOAL_MS ms"
fi
