#!/usr/bin/env bash
# Upload time of the engine against curl and lftp: a 1 GiB file of random
# bytes sent to a local vsftpd (BENCH_SERVER=pureftpd or proftpd for another of
# the test servers) with `enginectl put`, curl -T and lftp put,
# plain FTP and explicit TLS, interleaved, several rounds. Prints each run,
# the medians, enginectl's time as a share of the others' and its peak
# memory. Every copy is compared with the original.
# Each run also shows the server's CPU time for it (its processes, counted in
# an accounting group of their own), so that a row the server bounds shows.
# BENCH_BEFORE=PATH runs a second enginectl (the build before a change) in
# the same rounds.
#
# Every client uploads to a name that does not exist yet; the copy before is
# removed between runs, outside the timing. The target folder is a tmpfs of
# its own (BENCH_UPLOAD_DISK=1 keeps it on the disk): vsftpd truncates the
# file it opens for STOR even when it is new, and ext4 then writes the whole
# file out when the server closes it (its replace-by-truncate heuristic,
# auto_da_alloc), 0.2-1.6 s per GiB that every client waits through on its
# last reply and that swings with the disk. On a tmpfs the rows measure the
# transfer, for every client alike. The server's processes are kept on one
# CPU, the same for every client (BENCH_SERVER_CPU=N or all; compare.sh says
# why).
#
#   bench/upload.sh [ENGINECTL]     (default: build-rel/tests/enginectl/enginectl)
#
# Needs root (the test servers make a system user). Starts its own servers in
# a state folder of its own and stops them at the end; the 1 GiB file lives
# in a temporary folder of its own and is removed at the end.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
readonly ROOT
ENGINECTL=$(realpath "${1:-$ROOT/build-rel/tests/enginectl/enginectl}")
readonly ENGINECTL
readonly FILE_BYTES=$((1024 * 1024 * 1024))
readonly FILE_NAME=bench-1g.bin
readonly REMOTE_FOLDER=bench-upload
readonly ROUNDS=${BENCH_ROUNDS:-3}
# The server the clients talk to: vsftpd, pureftpd or proftpd.
readonly BENCH_SERVER=${BENCH_SERVER:-vsftpd}
readonly BENCH_UPLOAD_DISK=${BENCH_UPLOAD_DISK:-0}

[[ -x $ENGINECTL ]] || { echo "no enginectl at $ENGINECTL (build it or pass its path)" >&2; exit 1; }
STATE=$(mktemp -d /tmp/bench-upload.XXXXXX)
WORK=$(mktemp -d /tmp/bench-upload-work.XXXXXX)
cleanup() {
    "$ROOT/scripts/test-servers.sh" stop "$STATE" || true
    [[ -z ${TARGET:-} ]] || ! mountpoint -q "$TARGET" || umount "$TARGET" || true
    server_cgroup_remove 2>/dev/null || true  # defined once compare.sh is read
    rm -rf "$STATE" "$WORK"
}
trap cleanup EXIT

"$ROOT/scripts/test-servers.sh" start "$STATE"
# shellcheck disable=SC1091  # written by test-servers.sh
source "$STATE/servers.env"
# shellcheck source=bench/compare.sh
source "$ROOT/bench/compare.sh"
use_server "$BENCH_SERVER"
readonly TARGET=$SERVER_ROOT/$REMOTE_FOLDER
mkdir "$TARGET"
# Room for one copy: each is removed before the next run.
[[ $BENCH_UPLOAD_DISK == 1 ]] || mount -t tmpfs -o "size=$((FILE_BYTES + 64 * 1024 * 1024)),mode=0755" tmpfs "$TARGET"
chown "$SERVER_USER:$SERVER_USER" "$TARGET"
echo "upload target: $(stat -f -c %T "$TARGET")"
readonly LOCAL=$WORK/$FILE_NAME
# Random bytes, so that nothing on the way can profit from a file of zeros.
head -c "$FILE_BYTES" /dev/urandom >"$LOCAL"
ORIGINAL_SUM=$(sha256sum <"$LOCAL")
readonly ORIGINAL_SUM
readonly AUTH="$SERVER_USER:$SERVER_PASS"
readonly LFTP_AUTH="$SERVER_USER,$SERVER_PASS"  # lftp: -u user,password
readonly SERVER="127.0.0.1:$SERVER_PORT"

ensure_clients
failed() {
    echo "enginectl failed:" >&2
    cat "$1" >&2
    exit 1
}
check_copy() {
    [[ $(sha256sum <"$TARGET/$FILE_NAME") == "$ORIGINAL_SUM" ]] || { echo "$1: the copy on the server differs" >&2; exit 1; }
    rm -f "$TARGET/$FILE_NAME"
}

# One enginectl run; prints seconds and records the peak RSS (KiB).
enginectl_put() {
    local scheme=$1
    OSTREL_EXTRA_CA_FILE=$OSTREL_TEST_CA XDG_CONFIG_HOME=$WORK/config XDG_CACHE_HOME=$WORK/cache \
        /usr/bin/time -v -o "$WORK/time.txt" "$(engine_binary)" "$scheme://$AUTH@$SERVER/" put "$LOCAL" "$REMOTE_FOLDER" \
        2>"$WORK/err" || failed "$WORK/err"
    record_rss "$WORK/time.txt" "$WORK/rss"
}
run_enginectl() {
    rm -f "$TARGET/$FILE_NAME"
    time_client enginectl enginectl_put "$1"
}

run_curl() {
    local options=(-s -S --fail -T "$LOCAL" -u "$AUTH")
    [[ $1 == 1 ]] && options+=(--ssl-reqd --cacert "$OSTREL_TEST_CA")
    rm -f "$TARGET/$FILE_NAME"
    time_client curl curl "${options[@]}" "ftp://$SERVER/$REMOTE_FOLDER/$FILE_NAME"
}

run_lftp() {
    rm -f "$TARGET/$FILE_NAME"
    time_client lftp lftp -c "$(lftp_settings "$1") open -u '$LFTP_AUTH' ftp://$SERVER; put $LOCAL -o $REMOTE_FOLDER/$FILE_NAME"
}

compare_rounds "$WORK" upload
