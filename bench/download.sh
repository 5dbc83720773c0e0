#!/usr/bin/env bash
# Download time of the engine against curl and lftp: a 1 GiB file of random
# bytes from a local vsftpd (BENCH_SERVER=pureftpd or proftpd for another of the
# test servers), fetched with `enginectl get`, curl and lftp, plain
# FTP and explicit TLS, interleaved, several rounds. Prints each run, the
# medians, enginectl's time as a share of the others' and its peak memory.
# Every copy is compared with the original.
# Each run also shows the server's CPU time for it (its processes, counted in
# an accounting group of their own), so that a row the server bounds shows.
# BENCH_BEFORE=PATH runs a second enginectl (the build before a change) in
# the same rounds. The server's processes are kept on one CPU, the same for
# every client (BENCH_SERVER_CPU=N or all; compare.sh says why).
#
#   bench/download.sh [ENGINECTL]     (default: build-rel/tests/enginectl/enginectl)
#
# Needs root (the test servers make a system user). Starts its own servers in
# a state folder of its own and stops them at the end.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
readonly ROOT
ENGINECTL=$(realpath "${1:-$ROOT/build-rel/tests/enginectl/enginectl}")
readonly ENGINECTL
readonly FILE_BYTES=$((1024 * 1024 * 1024))
readonly FILE_NAME=bench-1g.bin
readonly ROUNDS=${BENCH_ROUNDS:-3}
# The server the clients talk to: vsftpd, pureftpd or proftpd.
readonly BENCH_SERVER=${BENCH_SERVER:-vsftpd}

[[ -x $ENGINECTL ]] || { echo "no enginectl at $ENGINECTL (build it or pass its path)" >&2; exit 1; }
STATE=$(mktemp -d /tmp/bench-download.XXXXXX)
OUT=$(mktemp -d /tmp/bench-download-out.XXXXXX)
cleanup() {
    "$ROOT/scripts/test-servers.sh" stop "$STATE" || true
    server_cgroup_remove 2>/dev/null || true  # defined once compare.sh is read
    rm -rf "$STATE" "$OUT"
}
trap cleanup EXIT

"$ROOT/scripts/test-servers.sh" start "$STATE"
# shellcheck disable=SC1091  # written by test-servers.sh
source "$STATE/servers.env"
# shellcheck source=bench/compare.sh
source "$ROOT/bench/compare.sh"
use_server "$BENCH_SERVER"
readonly HOME_DIR=$SERVER_ROOT
# Random bytes written out in full: a file of unwritten extents or zeros would be served
# without the server ever reading a disk block.
head -c "$FILE_BYTES" /dev/urandom >"$HOME_DIR/$FILE_NAME"
ORIGINAL_SUM=$(sha256sum <"$HOME_DIR/$FILE_NAME")
readonly ORIGINAL_SUM
chown "$SERVER_USER:$SERVER_USER" "$HOME_DIR/$FILE_NAME"
readonly AUTH="$SERVER_USER:$SERVER_PASS"
readonly LFTP_AUTH="$SERVER_USER,$SERVER_PASS"  # lftp: -u user,password
readonly SERVER="127.0.0.1:$SERVER_PORT"

ensure_clients

failed() {
    echo "enginectl failed:" >&2
    cat "$1" >&2
    exit 1
}

# The copy must be the original, byte for byte; it is removed afterwards.
check_copy() {
    [[ $(sha256sum <"$OUT/$FILE_NAME") == "$ORIGINAL_SUM" ]] || { echo "$1: the copy differs" >&2; exit 1; }
    rm -f "$OUT/$FILE_NAME"
}

# One enginectl run; prints seconds and records the peak RSS (KiB).
enginectl_get() {
    local scheme=$1
    OSTREL_EXTRA_CA_FILE=$OSTREL_TEST_CA XDG_CONFIG_HOME=$OUT/config XDG_CACHE_HOME=$OUT/cache \
        /usr/bin/time -v -o "$OUT/time.txt" "$(engine_binary)" "$scheme://$AUTH@$SERVER/" get "$FILE_NAME" "$OUT" \
        >/dev/null 2>"$OUT/err" || failed "$OUT/err"
    record_rss "$OUT/time.txt" "$OUT/rss"
}
run_enginectl() {
    rm -f "$OUT/$FILE_NAME"
    time_client enginectl enginectl_get "$1"
}

run_curl() {
    local options=(-s -S --fail -o "$OUT/$FILE_NAME" -u "$AUTH")
    [[ $1 == 1 ]] && options+=(--ssl-reqd --cacert "$OSTREL_TEST_CA")
    rm -f "$OUT/$FILE_NAME"
    time_client curl curl "${options[@]}" "ftp://$SERVER/$FILE_NAME"
}

run_lftp() {
    rm -f "$OUT/$FILE_NAME"
    time_client lftp lftp -c "$(lftp_settings "$1") open -u '$LFTP_AUTH' ftp://$SERVER; get $FILE_NAME -o $OUT/$FILE_NAME"
}

compare_rounds "$OUT" file
