#!/usr/bin/env bash
# Store and fetch time of the engine's S3 client against curl with signed
# links and rclone: a 256 MiB file of random bytes (BENCH_S3_MIB for another
# size) stored into and fetched from the local S3 emulator with `enginectl
# put` and `enginectl get`, with curl -T and curl on query-signed links (the
# fetch link made by `enginectl link`, the store link signed here with
# openssl) and with `rclone copyto` (its own defaults, from a throw-away
# configuration in the run's folder), interleaved, each round starting with
# another client (BENCH_ROUNDS, 3: each client first once). rclone's defaults fetch an object
# above 250 MiB as 4 ranges over 4 connections at once, so it also runs as "rclone1" with one
# stream (`--multi-thread-streams 0`), the way the others fetch. The written pages of the run
# before go to disk before each timed run, so a fetch never pays for the
# store before it. Prints each run, the medians, enginectl's time as a share
# of each peer's and its peak memory. Every copy is compared with the original.
# Each run also shows the emulator's CPU time for it, so that a row the
# server bounds shows.
#
#   bench/s3.sh [ENGINECTL]     (default: build-rel/tests/enginectl/enginectl)
#
# BENCH_BEFORE=PATH: a second enginectl (the build before a change) in the same rounds. The
# emulator is kept on one CPU, the same for every client (BENCH_SERVER_CPU=N or all; compare.sh
# says why). Starts its own servers in a state folder of its own and stops them at the end.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
readonly ROOT
ENGINECTL=$(realpath "${1:-$ROOT/build-rel/tests/enginectl/enginectl}")
readonly ENGINECTL
readonly FILE_MIB=${BENCH_S3_MIB:-256}
readonly FILE_BYTES=$((FILE_MIB * 1024 * 1024))
readonly FILE_NAME=bench-${FILE_MIB}m.bin
readonly BUCKET=bench
readonly ROUNDS=${BENCH_ROUNDS:-3}
readonly LINK_SECONDS=3600

[[ -x $ENGINECTL ]] || { echo "no enginectl at $ENGINECTL (build it or pass its path)" >&2; exit 1; }
STATE=$(mktemp -d /tmp/bench-s3.XXXXXX)
WORK=$(mktemp -d /tmp/bench-s3-work.XXXXXX)
cleanup() {
    "$ROOT/scripts/test-servers.sh" stop "$STATE" || true
    server_cgroup_remove 2>/dev/null || true  # defined once compare.sh is read
    rm -rf "$STATE" "$WORK"
}
trap cleanup EXIT

"$ROOT/scripts/test-servers.sh" start "$STATE"
# shellcheck disable=SC1091  # written by test-servers.sh
source "$STATE/servers.env"
[[ -n ${OSTREL_S3RVER_PORT:-} ]] || { echo "s3rver did not start" >&2; exit 1; }
readonly SERVER="127.0.0.1:$OSTREL_S3RVER_PORT"
readonly URL="s3+http://$OSTREL_S3RVER_USER:$OSTREL_S3RVER_PASS@$SERVER/$BUCKET/"
# The emulator keeps each object's bytes in a file of its own.
readonly STORED=$OSTREL_S3RVER_ROOT/$BUCKET/$FILE_NAME._S3rver_object

# shellcheck source=bench/compare.sh
source "$ROOT/bench/compare.sh"
[[ -z $BEFORE || -x $BEFORE ]] || { echo "no enginectl at $BEFORE" >&2; exit 1; }
read -r SERVER_PID _ <"$STATE/s3rver.pid"
server_cgroup_make
server_pin
ensure_clients
rclone_remote "$WORK" bench s3 provider=Other "access_key_id=$OSTREL_S3RVER_USER" \
    "secret_access_key=$OSTREL_S3RVER_PASS" "endpoint=http://$SERVER" force_path_style=true region=us-east-1

readonly LOCAL=$WORK/$FILE_NAME
readonly FETCHED=$WORK/fetched
mkdir "$FETCHED"
head -c "$FILE_BYTES" /dev/urandom >"$LOCAL"
ORIGINAL_SUM=$(sha256sum <"$LOCAL")
readonly ORIGINAL_SUM

enginectl_run() {
    XDG_CONFIG_HOME=$WORK/config XDG_CACHE_HOME=$WORK/cache \
        /usr/bin/time -v -o "$WORK/time.txt" "$(engine_binary)" "$URL" "$@" \
        >"$WORK/out" 2>"$WORK/err" || { echo "enginectl $1 failed:" >&2; cat "$WORK/err" >&2; exit 1; }
    record_rss "$WORK/time.txt" "$WORK/rss"
}
"$ENGINECTL" "s3+http://$OSTREL_S3RVER_USER:$OSTREL_S3RVER_PASS@$SERVER/" mkdir "$BUCKET" >/dev/null

# What was stored or fetched must be the original, byte for byte.
CHECK=
check_copy() {
    [[ $(sha256sum <"$CHECK") == "$ORIGINAL_SUM" ]] || { echo "$1: the copy differs" >&2; exit 1; }
}

# A store link signed as the service signs query links: HMAC-SHA1 over the
# method, the empty content sums and type, the expiry and the object's path.
signed_put_link() {
    local expires signature
    expires=$(($(date +%s) + LINK_SECONDS))
    signature=$(printf 'PUT\n\n\n%s\n/%s/%s' "$expires" "$BUCKET" "$FILE_NAME" |
        openssl dgst -sha1 -hmac "$OSTREL_S3RVER_PASS" -binary | base64 |
        sed 's/+/%2B/g; s|/|%2F|g; s/=/%3D/g')
    echo "http://$SERVER/$BUCKET/$FILE_NAME?AWSAccessKeyId=$OSTREL_S3RVER_USER&Expires=$expires&Signature=$signature"
}

# Each store makes a new object: the emulator keeps it as plain files, removed here.
store_enginectl() {
    rm -f "$STORED"*
    CHECK=$STORED time_client enginectl enginectl_run put "$LOCAL" "/$BUCKET"
}
store_curl() {
    local link
    rm -f "$STORED"*
    link=$(signed_put_link)
    CHECK=$STORED time_client curl curl -s -S --fail -o /dev/null -T "$LOCAL" "$link"
}
# rclone's S3 layer refuses a CA bundle named in the environment even over plain http.
RCLONE=(env -u AWS_CA_BUNDLE rclone)
store_rclone() {
    rm -f "$STORED"*
    CHECK=$STORED time_client rclone "${RCLONE[@]}" copyto "$LOCAL" "bench:$BUCKET/$FILE_NAME"
}
store_rclone1() {
    rm -f "$STORED"*
    CHECK=$STORED time_client rclone1 "${RCLONE[@]}" --multi-thread-streams 0 copyto "$LOCAL" "bench:$BUCKET/$FILE_NAME"
}
fetch_enginectl() {
    rm -f "$FETCHED/$FILE_NAME"
    CHECK=$FETCHED/$FILE_NAME time_client enginectl enginectl_run get "/$BUCKET/$FILE_NAME" "$FETCHED"
}
store_before() {
    rm -f "$STORED"*
    CHECK=$STORED CTL=$BEFORE time_client before enginectl_run put "$LOCAL" "/$BUCKET"
}
fetch_before() {
    rm -f "$FETCHED/$FILE_NAME"
    CHECK=$FETCHED/$FILE_NAME CTL=$BEFORE time_client before enginectl_run get "/$BUCKET/$FILE_NAME" "$FETCHED"
}
fetch_curl() {
    local link
    link=$("$ENGINECTL" "$URL" link "/$BUCKET/$FILE_NAME" "$LINK_SECONDS")
    rm -f "$FETCHED/$FILE_NAME"
    CHECK=$FETCHED/$FILE_NAME time_client curl curl -s -S --fail -o "$FETCHED/$FILE_NAME" "$link"
}
fetch_rclone() {
    rm -f "$FETCHED/$FILE_NAME"
    CHECK=$FETCHED/$FILE_NAME time_client rclone "${RCLONE[@]}" copyto "bench:$BUCKET/$FILE_NAME" "$FETCHED/$FILE_NAME"
}
fetch_rclone1() {
    rm -f "$FETCHED/$FILE_NAME"
    CHECK=$FETCHED/$FILE_NAME time_client rclone1 "${RCLONE[@]}" --multi-thread-streams 0 copyto \
        "bench:$BUCKET/$FILE_NAME" "$FETCHED/$FILE_NAME"
}

CLIENTS=(enginectl curl rclone rclone1)
[[ -n $BEFORE ]] && CLIENTS+=(before)
readonly CLIENTS
for what in store fetch; do
    for client in "${CLIENTS[@]}"; do : >"$WORK/$client-$what"; : >"$WORK/$client-$what-cpu"; done
done
for ((round = 1; round <= ROUNDS; round++)); do
    for what in store fetch; do
        line=$(printf 'round %d %-5s' "$round" "$what")
        # Each round starts with another client, so that none always runs first.
        for ((i = 0; i < ${#CLIENTS[@]}; i++)); do
            client=${CLIENTS[$(((round - 1 + i) % ${#CLIENTS[@]}))]}
            read -r seconds cpu < <("${what}_$client")
            echo "$seconds" >>"$WORK/$client-$what"
            echo "$cpu" >>"$WORK/$client-$what-cpu"
        done
        for client in "${CLIENTS[@]}"; do
            seconds=$(tail -1 "$WORK/$client-$what")
            line+=$(printf '   %s %6.2f s (%s MiB/s, server CPU %s s)' "$client" "$seconds" "$(mib_per_s "$seconds")" \
                "$(tail -1 "$WORK/$client-$what-cpu")")
        done
        echo "$line"
    done
done

echo "median over $ROUNDS rounds of a $FILE_MIB MiB object (wall time; the server's CPU time):"
for what in store fetch; do
    e=$(median <"$WORK/enginectl-$what")
    c=$(median <"$WORK/curl-$what")
    r=$(median <"$WORK/rclone-$what")
    r1=$(median <"$WORK/rclone1-$what")
    printf '  %-5s enginectl %.2f s (%.2f s)   curl %.2f s (%.2f s)   rclone %.2f s (%.2f s)   rclone1 %.2f s (%.2f s)   enginectl/curl %s   enginectl/rclone %s   enginectl/rclone1 %s\n' \
        "$what" "$e" "$(median <"$WORK/enginectl-$what-cpu")" "$c" "$(median <"$WORK/curl-$what-cpu")" \
        "$r" "$(median <"$WORK/rclone-$what-cpu")" "$r1" "$(median <"$WORK/rclone1-$what-cpu")" \
        "$(ratio "$e" "$c")" "$(ratio "$e" "$r")" "$(ratio "$e" "$r1")"
    [[ -z $BEFORE ]] || printf '        before %.2f s   enginectl/before %s\n' "$(median <"$WORK/before-$what")" \
        "$(ratio "$e" "$(median <"$WORK/before-$what")")"
done
echo "  load at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "  enginectl peak RSS: $(sort -n "$WORK/rss" | tail -1) KiB"
