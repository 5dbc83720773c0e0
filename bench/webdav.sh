#!/usr/bin/env bash
# WebDAV wall time and peak memory of the engine against curl and rclone on the same Apache mod_dav
# server (http with Basic), in the same run: a 1 GiB file downloaded and uploaded with
# `enginectl dav://`, with `curl` and with `rclone copyto` (its own defaults, from a throw-away
# configuration in the run's folder), interleaved (each round starts with another client),
# several rounds. rclone's defaults fetch a file above 250 MiB as 4 ranges over 4 connections at
# once, so it also runs as "rclone1" with one stream (`--multi-thread-streams 0`), the way the
# others fetch. The upload also runs as "curlmove": curl writing as the program does, the bytes
# under a part name and then one MOVE over the file's name (Overwrite: T), so that its server CPU
# beside curl's shows what that way of writing costs Apache, and enginectl's wall time beside
# its own what the program's client costs. Prints each run, the medians, enginectl's wall time as a share of each peer's
# (goals: at most 0.9 of curl's, 1.0 of rclone's) and the peak resident memory of each client
# (goal for enginectl: below 64 MiB). Each run also shows Apache's CPU time for it (its processes,
# counted in an accounting group of their own), so that a row the server bounds shows.
#
#   bench/webdav.sh [ENGINECTL]     (default: build-rel/tests/enginectl/enginectl)
#
# BENCH_ROUNDS (3) rounds. BENCH_BEFORE=PATH: a second enginectl (the build before a change) in
# the same rounds. Apache's processes are kept on one CPU, the same for every client
# (BENCH_SERVER_CPU=N or all; compare.sh says why). Needs root (the test servers make a system
# user). Starts its own servers in a state folder of its own and stops them at the end.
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
    server_cgroup_remove 2>/dev/null || true  # defined once compare.sh is read
    rm -rf "$STATE" "$OUT"
}
trap cleanup EXIT

"$ROOT/scripts/test-servers.sh" start "$STATE"
# shellcheck disable=SC1091  # written by test-servers.sh
source "$STATE/servers.env"
[[ -n ${OSTREL_DAVBASIC_PORT:-} ]] || { echo "Apache WebDAV did not start" >&2; exit 1; }
# shellcheck source=bench/compare.sh
source "$ROOT/bench/compare.sh"
[[ -z $BEFORE || -x $BEFORE ]] || { echo "no enginectl at $BEFORE" >&2; exit 1; }
read -r SERVER_PID _ <"$STATE/apache.pid"
server_cgroup_make
server_pin
readonly HOME_DIR=$OSTREL_DAVBASIC_ROOT
readonly USER_NAME=$OSTREL_DAVBASIC_USER
readonly PASSWORD=$OSTREL_DAVBASIC_PASS
readonly BASE=127.0.0.1:$OSTREL_DAVBASIC_PORT/dav

head -c "$BIG_BYTES" /dev/urandom >"$OUT/$BIG_NAME"
cp "$OUT/$BIG_NAME" "$HOME_DIR/$BIG_NAME"
mkdir -p "$HOME_DIR/up-engine" "$HOME_DIR/up-curl" "$HOME_DIR/up-rclone" "$HOME_DIR/up-rclone1" "$OUT/down-engine" \
    "$OUT/down-curl" "$OUT/down-rclone" "$OUT/down-rclone1"
mkdir -p "$HOME_DIR/up-before" "$OUT/down-before" "$HOME_DIR/up-curlmove"
chown -R "$USER_NAME:$USER_NAME" "$HOME_DIR/$BIG_NAME" "$HOME_DIR/up-engine" "$HOME_DIR/up-curl" "$HOME_DIR/up-rclone" \
    "$HOME_DIR/up-rclone1" "$HOME_DIR/up-before" "$HOME_DIR/up-curlmove"
ensure_clients
rclone_remote "$OUT" bench webdav "url=http://$BASE" vendor=other "user=$USER_NAME" "pass=$PASSWORD"

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
mib_per_s() { awk -v b="$1" -v t="$2" 'BEGIN { printf "%.1f", b / 1048576 / t }'; }

# timed RESULT WHAT COMMAND...: runs the command after removing RESULT, checks that RESULT holds
# the source's bytes, and prints "SECONDS PEAK_KIB SERVER_CPU_SECONDS".
timed() {
    local result=$1 what=$2
    shift 2
    rm -f "$result"
    # The previous transfer's written pages go to disk first, not during this one.
    sync
    local cpu
    cpu=$(server_cpu)
    /usr/bin/time -f '%e %M' -o "$OUT/last.time" "$@" >/dev/null 2>"$OUT/last.err" ||
        { echo "$what failed:" >&2; cat "$OUT/last.err" >&2; exit 1; }
    # Apache's workers outlive the request: its CPU is read at once.
    cpu=$(awk -v a="$cpu" -v b="$(server_cpu)" 'BEGIN { printf "%.2f", b - a }')
    cmp -s "$result" "$OUT/$BIG_NAME" || { echo "$what: the copy differs" >&2; exit 1; }
    # Each client's copy is 1 GiB: none is kept beyond its check.
    rm -f "$result"
    echo "$(tail -n 1 "$OUT/last.time") $cpu"
}
# /usr/bin/time runs programs, not shell functions: the clients as argument lists.
ENGINE=(env "XDG_CONFIG_HOME=$OUT/config" "XDG_CACHE_HOME=$OUT/cache" "$ENGINECTL" "dav://$USER_NAME:$PASSWORD@$BASE/")
BEFORE_ENGINE=(env "XDG_CONFIG_HOME=$OUT/config" "XDG_CACHE_HOME=$OUT/cache" "$BEFORE" "dav://$USER_NAME:$PASSWORD@$BASE/")
CURL=(curl -sS --fail -u "$USER_NAME:$PASSWORD")

engine_get() { timed "$OUT/down-engine/$BIG_NAME" "enginectl get" "${ENGINE[@]}" get "$BIG_NAME" "$OUT/down-engine"; }
curl_get() { timed "$OUT/down-curl/$BIG_NAME" "curl get" "${CURL[@]}" -o "$OUT/down-curl/$BIG_NAME" "http://$BASE/$BIG_NAME"; }
engine_put() { timed "$HOME_DIR/up-engine/$BIG_NAME" "enginectl put" "${ENGINE[@]}" put "$OUT/$BIG_NAME" /dav/up-engine; }
rclone_get() { timed "$OUT/down-rclone/$BIG_NAME" "rclone get" rclone copyto "bench:$BIG_NAME" "$OUT/down-rclone/$BIG_NAME"; }
rclone_put() { timed "$HOME_DIR/up-rclone/$BIG_NAME" "rclone put" rclone copyto "$OUT/$BIG_NAME" "bench:up-rclone/$BIG_NAME"; }
RCLONE1=(rclone --multi-thread-streams 0)
rclone1_get() { timed "$OUT/down-rclone1/$BIG_NAME" "rclone1 get" "${RCLONE1[@]}" copyto "bench:$BIG_NAME" "$OUT/down-rclone1/$BIG_NAME"; }
rclone1_put() { timed "$HOME_DIR/up-rclone1/$BIG_NAME" "rclone1 put" "${RCLONE1[@]}" copyto "$OUT/$BIG_NAME" "bench:up-rclone1/$BIG_NAME"; }
before_get() { timed "$OUT/down-before/$BIG_NAME" "before get" "${BEFORE_ENGINE[@]}" get "$BIG_NAME" "$OUT/down-before"; }
before_put() { timed "$HOME_DIR/up-before/$BIG_NAME" "before put" "${BEFORE_ENGINE[@]}" put "$OUT/$BIG_NAME" /dav/up-before; }
curl_put() { timed "$HOME_DIR/up-curl/$BIG_NAME" "curl put" "${CURL[@]}" -T "$OUT/$BIG_NAME" "http://$BASE/up-curl/$BIG_NAME"; }
# The PUT to the part name, then the MOVE; $1 the file, $2 the part's URL, $3 the file's, the rest curl.
# shellcheck disable=SC2016  # expanded by the inner shell
CURL_MOVE=(bash -c '"${@:4}" -T "$1" "$2" && "${@:4}" -X MOVE -H "Destination: $3" -H "Overwrite: T" "$2"' curl-move)
curlmove_put() {
    timed "$HOME_DIR/up-curlmove/$BIG_NAME" "curlmove put" "${CURL_MOVE[@]}" "$OUT/$BIG_NAME" \
        "http://$BASE/up-curlmove/.part.$BIG_NAME" "http://$BASE/up-curlmove/$BIG_NAME" "${CURL[@]}"
}

CLIENTS=(engine curl rclone rclone1)
[[ -n $BEFORE ]] && CLIENTS+=(before)
readonly CLIENTS
readonly PUT_CLIENTS=("${CLIENTS[@]}" curlmove)
# phase_clients WHAT: the clients of the downloads or of the uploads, into PHASE.
phase_clients() { if [[ $1 == put ]]; then PHASE=("${PUT_CLIENTS[@]}"); else PHASE=("${CLIENTS[@]}"); fi; }
for what in get put; do
    phase_clients "$what"
    for client in "${PHASE[@]}"; do : >"$OUT/$client-$what-s"; : >"$OUT/$client-$what-kib"; : >"$OUT/$client-$what-cpu"; done
done
echo "load at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
for ((round = 1; round <= ROUNDS; round++)); do
    for what in get put; do
        line=$(printf 'round %d %s' "$round" "$what")
        phase_clients "$what"
        # Each round starts with another client, so that none always runs first.
        for ((i = 0; i < ${#PHASE[@]}; i++)); do
            client=${PHASE[$(((round - 1 + i) % ${#PHASE[@]}))]}
            seconds="" kib="" cpu=""
            read -r seconds kib cpu <<<"$("${client}_$what")"
            [[ -n $seconds && -n $kib ]] || { echo "a transfer failed; stopping" >&2; exit 1; }
            echo "$seconds" >>"$OUT/$client-$what-s"
            echo "$kib" >>"$OUT/$client-$what-kib"
            echo "$cpu" >>"$OUT/$client-$what-cpu"
        done
        for client in "${PHASE[@]}"; do
            line+=$(printf '   %s %7.2f s %6d KiB (server CPU %s s)' "$(client_name "$client")" \
                "$(tail -1 "$OUT/$client-$what-s")" "$(tail -1 "$OUT/$client-$what-kib")" "$(tail -1 "$OUT/$client-$what-cpu")")
        done
        echo "$line"
    done
done

echo "median over $ROUNDS rounds (wall time, enginectl's as a share of each peer's; peak memory the largest of the rounds):"
for what in get put; do
    line=$(printf '  1 GiB %s' "$what")
    declare -A seconds_of=()
    phase_clients "$what"
    for client in "${PHASE[@]}"; do
        seconds_of[$client]=$(median <"$OUT/$client-$what-s")
        kib=$(sort -g "$OUT/$client-$what-kib" | tail -n 1)
        line+=$(printf '  %s %7.2f s (%s MiB/s, %d KiB, server CPU %.2f s)' "$(client_name "$client")" \
            "${seconds_of[$client]}" "$(mib_per_s "$BIG_BYTES" "${seconds_of[$client]}")" "$kib" \
            "$(median <"$OUT/$client-$what-cpu")")
        [[ $client == engine ]] && engine_kib=$kib
    done
    line+=$(printf '   enginectl/curl %s (goal 0.9)   enginectl/rclone %s (goal 1.0)   enginectl/rclone1 %s' \
        "$(ratio "${seconds_of[engine]}" "${seconds_of[curl]}")" "$(ratio "${seconds_of[engine]}" "${seconds_of[rclone]}")" \
        "$(ratio "${seconds_of[engine]}" "${seconds_of[rclone1]}")")
    [[ -n $BEFORE ]] && line+=$(printf '   enginectl/before %s' "$(ratio "${seconds_of[engine]}" "${seconds_of[before]}")")
    ((engine_kib < MEMORY_GOAL_KIB)) || line+="  MEMORY ABOVE 64 MiB"
    echo "$line"
done
echo "  load at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
