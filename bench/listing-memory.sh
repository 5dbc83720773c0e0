#!/usr/bin/env bash
# Peak memory of `enginectl list` of a folder of 999,998 empty files ("entry-0000001.dat" ...,
# names longer than a string holds in place: SFTP reads 1,000,000 names with "." and "..", the most
# a listing takes) over FTP (vsftpd), SFTP (sshd) and WebDAV (Apache
# mod_dav), each beside the goal of 256 MiB; the entries counted, the peak RSS from /usr/bin/time -v.
#
#   bench/listing-memory.sh [ENGINECTL]     (default: build-rel/tests/enginectl/enginectl)
#
# BENCH_STATE=FOLDER: servers already started there (`scripts/test-servers.sh start FOLDER`); the
# folders are made once and kept. Without it the script starts its own servers and stops them at
# the end. BENCH_BEFORE=PATH: a second enginectl (with its ssh stand-in beside it), measured after
# the first for every protocol. Needs root (the test servers make a system user).
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
readonly ROOT
ENGINECTL=$(realpath "${1:-$ROOT/build-rel/tests/enginectl/enginectl}")
readonly ENGINECTL
readonly COUNT=999998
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
    [[ -z $OWN_STATE ]] || "$ROOT/scripts/test-servers.sh" stop "$STATE" || true
    [[ -z $OWN_STATE ]] || rm -rf "$STATE"
    rm -rf "$WORK"
}
trap cleanup EXIT
# shellcheck disable=SC1091  # written by test-servers.sh
source "$STATE/servers.env"

# make_folder HOME: the folder of COUNT files in HOME, owned by the servers' user.
make_folder() {
    local folder=$1/entries-$COUNT
    [[ -d $folder ]] && return 0
    mkdir "$folder.part"
    (cd "$folder.part" && seq -f 'entry-%07.0f.dat' 1 "$COUNT" | xargs touch)
    chown -R "$OSTREL_VSFTPD_USER:$OSTREL_VSFTPD_USER" "$folder.part"
    mv "$folder.part" "$folder"
}
make_folder "$OSTREL_VSFTPD_ROOT"
[[ $OSTREL_SSHD_ROOT == "$OSTREL_VSFTPD_ROOT" ]] || make_folder "$OSTREL_SSHD_ROOT"
make_folder "$OSTREL_DAVBASIC_ROOT"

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

# measure LABEL ENGINE URL: one listing; prints seconds, entries and peak RSS.
measure() {
    local label=$1 engine=$2 url=$3 start end entries rss
    start=$(date +%s.%N)
    XDG_CONFIG_HOME=$WORK/config XDG_CACHE_HOME=$WORK/cache /usr/bin/time -v -o "$WORK/time.txt" \
        "$engine" "$url" list >"$WORK/listed.txt" || echo "$label: the listing failed" >&2
    end=$(date +%s.%N)
    entries=$(wc -l <"$WORK/listed.txt")
    rss=$(awk -F: '/Maximum resident set size/ { gsub(/ /, "", $2); print $2 }' "$WORK/time.txt")
    printf '%-7s %-10s %8d entries %6.1f s  peak RSS %7d KiB (%.0f MiB; goal %d MiB)%s\n' "$label" \
        "$([[ $engine == "$ENGINECTL" ]] && echo enginectl || echo before)" "$entries" \
        "$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')" "$rss" "$(awk -v k="$rss" 'BEGIN { print k / 1024 }')" \
        "$((GOAL_KIB / 1024))" "$([[ $entries == "$COUNT" ]] || echo '  ENTRIES MISSING')"
}

# shellcheck disable=SC2153  # the ports and users come from servers.env
for engine in "${ENGINES[@]}"; do
    measure FTP "$engine" "ftp://$OSTREL_VSFTPD_USER:$OSTREL_VSFTPD_PASS@127.0.0.1:$OSTREL_VSFTPD_PORT/entries-$COUNT/"
    measure SFTP "$engine" "sftp://$OSTREL_SSHD_USER@127.0.0.1:$OSTREL_SSHD_KEYPORT$OSTREL_SSHD_ROOT/entries-$COUNT/"
    measure WebDAV "$engine" "dav://$OSTREL_DAVBASIC_USER:$OSTREL_DAVBASIC_PASS@127.0.0.1:$OSTREL_DAVBASIC_PORT/dav/entries-$COUNT/"
done
