#!/usr/bin/env bash
# Peak memory of `enginectl list` over FTP (vsftpd, and ProFTPD: vsftpd's own memory limit ends
# its listing of the larger folder with "OOPS: malloc"), SFTP (sshd), WebDAV (Apache mod_dav) and
# S3 (bench/s3-listing-peer.py, which makes the keys as they are asked for), each beside the goal of 256 MiB; the entries counted, the peak RSS from /usr/bin/time -v. Two folders of
# empty files: 999,998 of 17-byte names ("entry-0000001.dat" ..., longer than a string holds in
# place; with "." and ".." SFTP reads 1,000,000 names) and 1,200,000 of 30-byte names
# ("listing-entry-name-0000001.dat" ...), more than any count of entries a listing once stopped at.
#
#   bench/listing-memory.sh [ENGINECTL]     (default: build-rel/tests/enginectl/enginectl)
#
# BENCH_STATE=FOLDER: servers already started there (`scripts/test-servers.sh start FOLDER`); the
# folders are made once and kept. Without it the script starts its own servers and stops them at
# the end. BENCH_BEFORE=PATH: a second enginectl (with its ssh stand-in beside it), measured after
# the first for every protocol. BENCH_ONLY=LABEL: only that protocol's line (FTP, FTP/pro, SFTP,
# WebDAV or S3; S3 alone needs no folders made). Needs root (the test servers make a system user).
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
readonly ROOT
ENGINECTL=$(realpath "${1:-$ROOT/build-rel/tests/enginectl/enginectl}")
readonly ENGINECTL
# COUNT:FORMAT of each folder's files, as seq -f makes them.
readonly CASES=("999998:entry-%07.0f.dat" "1200000:listing-entry-name-%07.0f.dat")
readonly GOAL_KIB=$((256 * 1024))
ENGINES=("$ENGINECTL")
[[ -z ${BENCH_BEFORE:-} ]] || ENGINES+=("$(realpath "$BENCH_BEFORE")")
readonly ENGINES
for engine in "${ENGINES[@]}"; do
    [[ -x $engine && -x $(dirname "$engine")/ssh ]] || { echo "no enginectl and ssh stand-in at $engine" >&2; exit 1; }
done
[[ -x /usr/bin/time ]] || { echo "no /usr/bin/time (install the time package)" >&2; exit 1; }

WORK=$(mktemp -d /tmp/bench-listing-memory.XXXXXX)
OWN_STATE=
if [[ -n ${BENCH_STATE:-} ]]; then
    STATE=$BENCH_STATE
else
    STATE=$(mktemp -d /tmp/bench-listing-memory-srv.XXXXXX)
    OWN_STATE=1
    "$ROOT/scripts/test-servers.sh" start "$STATE"
fi
cleanup() {
    [[ -z ${S3_PID:-} ]] || kill "$S3_PID" 2>/dev/null || true
    [[ -z $OWN_STATE ]] || "$ROOT/scripts/test-servers.sh" stop "$STATE" || true
    [[ -z $OWN_STATE ]] || rm -rf "$STATE"
    rm -rf "$WORK"
}
trap cleanup EXIT
# shellcheck disable=SC1091  # written by test-servers.sh
source "$STATE/servers.env"

# make_folder HOME COUNT FORMAT: the folder entries-COUNT of COUNT files in HOME, owned by the
# servers' user.
make_folder() {
    local folder=$1/entries-$2
    [[ -d $folder ]] && return 0
    mkdir "$folder.part"
    (cd "$folder.part" && seq -f "$3" 1 "$2" | xargs touch)
    chown -R "$OSTREL_VSFTPD_USER:$OSTREL_VSFTPD_USER" "$folder.part"
    mv "$folder.part" "$folder"
}
for one in "${CASES[@]}"; do
    [[ ${BENCH_ONLY:-} != S3 ]] || break
    make_folder "$OSTREL_VSFTPD_ROOT" "${one%%:*}" "${one#*:}"
    make_folder "$OSTREL_PROFTPD_ROOT" "${one%%:*}" "${one#*:}"
    [[ $OSTREL_SSHD_ROOT == "$OSTREL_VSFTPD_ROOT" ]] || make_folder "$OSTREL_SSHD_ROOT" "${one%%:*}" "${one#*:}"
    make_folder "$OSTREL_DAVBASIC_ROOT" "${one%%:*}" "${one#*:}"
done

KEY_LINE=$(cut -d' ' -f1,2 "$OSTREL_SSHD_HOSTKEY")
echo "[127.0.0.1]:$OSTREL_SSHD_KEYPORT $KEY_LINE" >"$WORK/known_hosts"
cat >"$WORK/ssh_config" <<CONF
Host *
    UserKnownHostsFile $WORK/known_hosts
    GlobalKnownHostsFile /dev/null
    IdentityFile $OSTREL_SSHD_CLIENTKEY
    IdentitiesOnly yes
CONF
export OSTREL_TEST_SSH_CONFIG=$WORK/ssh_config

# measure LABEL ENGINE COUNT URL: one listing of COUNT entries; prints seconds, entries and peak RSS.
measure() {
    local label=$1 engine=$2 count=$3 url=$4 start end entries rss
    [[ -z ${BENCH_ONLY:-} || $BENCH_ONLY == "$label" ]] || return 0
    start=$(date +%s.%N)
    XDG_CONFIG_HOME=$WORK/config XDG_CACHE_HOME=$WORK/cache /usr/bin/time -v -o "$WORK/time.txt" \
        "$engine" "$url" list >"$WORK/listed.txt" || echo "$label: the listing failed" >&2
    end=$(date +%s.%N)
    entries=$(wc -l <"$WORK/listed.txt")
    rss=$(awk -F: '/Maximum resident set size/ { gsub(/ /, "", $2); print $2 }' "$WORK/time.txt")
    printf '%-7s %-10s %8d of %7d entries %6.1f s  peak RSS %7d KiB (%.0f MiB; goal %d MiB)%s\n' "$label" \
        "$([[ $engine == "$ENGINECTL" ]] && echo enginectl || echo before)" "$entries" "$count" \
        "$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')" "$rss" "$(awk -v k="$rss" 'BEGIN { print k / 1024 }')" \
        "$((GOAL_KIB / 1024))" "$([[ $entries == "$count" ]] || echo '  ENTRIES MISSING')"
}

# start_s3 COUNT FORMAT: our own S3 server of that folder (its keys made page by page, so no
# million objects fill s3rver's disk); its port in S3_PORT.
start_s3() {
    [[ -z ${S3_PID:-} ]] || kill "$S3_PID" 2>/dev/null || true
    rm -f "$WORK/s3.port"
    python3 "$ROOT/bench/s3-listing-peer.py" "$WORK/s3.port" "$1" "$2" &
    S3_PID=$!
    until [[ -s $WORK/s3.port ]]; do sleep 0.1; done
    S3_PORT=$(cat "$WORK/s3.port")
}

# shellcheck disable=SC2153  # the ports and users come from servers.env
for one in "${CASES[@]}"; do
    count=${one%%:*}
    start_s3 "$count" "${one#*:}"
    for engine in "${ENGINES[@]}"; do
        measure FTP "$engine" "$count" "ftp://$OSTREL_VSFTPD_USER:$OSTREL_VSFTPD_PASS@127.0.0.1:$OSTREL_VSFTPD_PORT/entries-$count/"
        measure FTP/pro "$engine" "$count" \
            "ftp://$OSTREL_PROFTPD_USER:$OSTREL_PROFTPD_PASS@127.0.0.1:$OSTREL_PROFTPD_PORT/entries-$count/"
        measure SFTP "$engine" "$count" "sftp://$OSTREL_SSHD_USER@127.0.0.1:$OSTREL_SSHD_KEYPORT$OSTREL_SSHD_ROOT/entries-$count/"
        measure WebDAV "$engine" "$count" \
            "dav://$OSTREL_DAVBASIC_USER:$OSTREL_DAVBASIC_PASS@127.0.0.1:$OSTREL_DAVBASIC_PORT/dav/entries-$count/"
        measure S3 "$engine" "$count" "s3+http://key:secret@127.0.0.1:$S3_PORT/bench/entries-$count/"
    done
done
