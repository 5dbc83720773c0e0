#!/usr/bin/env bash
# WebDAV wall time and peak memory of the engine against curl on the same Apache mod_dav server
# (http with Basic), in the same run: a 1 GiB file downloaded and uploaded with `enginectl dav://`
# and with `curl`, interleaved (each first in every other round), several rounds. Prints each
# run, the medians, the ratio enginectl/curl of the wall times (goal: at most 1.0) and the peak
# resident memory of each client (goal for enginectl: below 64 MiB).
#
#   bench/webdav.sh [ENGINECTL]     (default: build-rel/tests/enginectl/enginectl)
#
# BENCH_ROUNDS (3) rounds. Needs root (the test servers make a system user). Starts its own
# servers in a state folder of its own and stops them at the end.
set -euo pipefail

readonly ROOT=$(cd "$(dirname "$0")/.." && pwd)
readonly ENGINECTL=$(realpath "${1:-$ROOT/build-rel/tests/enginectl/enginectl}")
readonly BIG_BYTES=$((1024 * 1024 * 1024))
readonly BIG_NAME=bench-1g.bin
readonly ROUNDS=${BENCH_ROUNDS:-3}
readonly MEMORY_GOAL_KIB=$((64 * 1024))

[[ -x $ENGINECTL ]] || { echo "no enginectl at $ENGINECTL (build it or pass its path)" >&2; exit 1; }
[[ -x /usr/bin/time ]] || { echo "no /usr/bin/time (install the time package)" >&2; exit 1; }
STATE=$(mktemp -d /tmp/bench-webdav.XXXXXX)
OUT=$(mktemp -d /tmp/bench-webdav-out.XXXXXX)
cleanup() {
    "$ROOT/scripts/test-servers.sh" stop "$STATE" || true
    rm -rf "$STATE" "$OUT"
}
trap cleanup EXIT

"$ROOT/scripts/test-servers.sh" start "$STATE"
# shellcheck disable=SC1091  # written by test-servers.sh
source "$STATE/servers.env"
[[ -n ${OSTREL_DAVBASIC_PORT:-} ]] || { echo "Apache WebDAV did not start" >&2; exit 1; }
readonly HOME_DIR=$OSTREL_DAVBASIC_ROOT
readonly USER_NAME=$OSTREL_DAVBASIC_USER
readonly PASSWORD=$OSTREL_DAVBASIC_PASS
readonly BASE=127.0.0.1:$OSTREL_DAVBASIC_PORT/dav

head -c "$BIG_BYTES" /dev/urandom >"$OUT/$BIG_NAME"
cp "$OUT/$BIG_NAME" "$HOME_DIR/$BIG_NAME"
mkdir -p "$HOME_DIR/up-engine" "$HOME_DIR/up-curl" "$OUT/down-engine" "$OUT/down-curl"
chown -R "$USER_NAME:$USER_NAME" "$HOME_DIR/$BIG_NAME" "$HOME_DIR/up-engine" "$HOME_DIR/up-curl"

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
mib_per_s() { awk -v b="$1" -v t="$2" 'BEGIN { printf "%.1f", b / 1048576 / t }'; }

# timed RESULT WHAT COMMAND...: runs the command after removing RESULT, checks that RESULT holds
# the source's bytes, and prints "SECONDS PEAK_KIB".
timed() {
    local result=$1 what=$2
    shift 2
    rm -f "$result"
    # The previous transfer's written pages go to disk first, not during this one.
    sync
    /usr/bin/time -f '%e %M' -o "$OUT/last.time" "$@" >/dev/null 2>"$OUT/last.err" ||
        { echo "$what failed:" >&2; cat "$OUT/last.err" >&2; exit 1; }
    cmp -s "$result" "$OUT/$BIG_NAME" || { echo "$what: the copy differs" >&2; exit 1; }
    tail -n 1 "$OUT/last.time"
}
# /usr/bin/time runs programs, not shell functions: the clients as argument lists.
ENGINE=(env "XDG_CONFIG_HOME=$OUT/config" "XDG_CACHE_HOME=$OUT/cache" "$ENGINECTL" "dav://$USER_NAME:$PASSWORD@$BASE/")
CURL=(curl -sS --fail -u "$USER_NAME:$PASSWORD")

engine_get() { timed "$OUT/down-engine/$BIG_NAME" "enginectl get" "${ENGINE[@]}" get "$BIG_NAME" "$OUT/down-engine"; }
curl_get() { timed "$OUT/down-curl/$BIG_NAME" "curl get" "${CURL[@]}" -o "$OUT/down-curl/$BIG_NAME" "http://$BASE/$BIG_NAME"; }
engine_put() { timed "$HOME_DIR/up-engine/$BIG_NAME" "enginectl put" "${ENGINE[@]}" put "$OUT/$BIG_NAME" /dav/up-engine; }
curl_put() { timed "$HOME_DIR/up-curl/$BIG_NAME" "curl put" "${CURL[@]}" -T "$OUT/$BIG_NAME" "http://$BASE/up-curl/$BIG_NAME"; }

for what in get put; do
    for client in engine curl; do : >"$OUT/$client-$what-s"; : >"$OUT/$client-$what-kib"; done
done
for ((round = 1; round <= ROUNDS; round++)); do
    for what in get put; do
        # Each client goes first in every other round.
        es="" cs=""
        if ((round % 2)); then
            read -r es ek <<<"$("engine_$what")"
            read -r cs ck <<<"$("curl_$what")"
        else
            read -r cs ck <<<"$("curl_$what")"
            read -r es ek <<<"$("engine_$what")"
        fi
        [[ -n ${es:-} && -n ${cs:-} ]] || { echo "a transfer failed; stopping" >&2; exit 1; }
        echo "$es" >>"$OUT/engine-$what-s"
        echo "$ek" >>"$OUT/engine-$what-kib"
        echo "$cs" >>"$OUT/curl-$what-s"
        echo "$ck" >>"$OUT/curl-$what-kib"
        printf 'round %d %s  enginectl %7.2f s %6d KiB   curl %7.2f s %6d KiB   ratio %s\n' \
            "$round" "$what" "$es" "$ek" "$cs" "$ck" "$(ratio "$es" "$cs")"
    done
done

echo "median over $ROUNDS rounds (wall time, enginectl/curl; peak memory the largest of the rounds):"
for what in get put; do
    e=$(median <"$OUT/engine-$what-s")
    c=$(median <"$OUT/curl-$what-s")
    ek=$(sort -g "$OUT/engine-$what-kib" | tail -n 1)
    ck=$(sort -g "$OUT/curl-$what-kib" | tail -n 1)
    printf '  1 GiB %s  enginectl %7.2f s (%s MiB/s, %d KiB)   curl %7.2f s (%s MiB/s, %d KiB)   ratio %s (goal 1.0)%s\n' \
        "$what" "$e" "$(mib_per_s "$BIG_BYTES" "$e")" "$ek" "$c" "$(mib_per_s "$BIG_BYTES" "$c")" "$ck" \
        "$(ratio "$e" "$c")" "$( ((ek < MEMORY_GOAL_KIB)) && echo "" || echo "  MEMORY ABOVE 64 MiB")"
done
