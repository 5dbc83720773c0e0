#!/usr/bin/env bash
# Speed of the Find window's server search: bench_find_server runs the
# program (offscreen), connects its window to the local vsftpd over plain FTP
# and searches a tree of 2,000 files in 100 folders for "*" (2,100 hits: the
# files and the folders), stopping the clock when the search has ended and
# its last hit is a laid-out row; beside it `lftp -e 'find ...'` lists the
# same tree over plain FTP. lftp's figure includes its log-in, the program's
# does not (its window is connected before the clock starts), so lftp's run
# on a tree of one file is shown too: what its log-in and start cost. Goal:
# within 2x lftp's time.
#
#   bench/findserver.sh [BENCH_FIND_SERVER]   (default: build-rel/bench/bench_find_server)
#
# BENCH_ROUNDS: rounds per row (3); every figure is the median of its rounds.
# Starts its own servers in a state folder of its own (needs root: the test
# servers make a system user) and stops them at the end; with
# OSTREL_TEST_SERVERS_ENV=FILE it uses the servers that file describes instead.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
readonly ROOT
BENCH=$(realpath "${1:-$ROOT/build-rel/bench/bench_find_server}")
readonly BENCH
readonly FOLDERS=100
readonly FILES_PER_FOLDER=20
readonly ROUNDS=${BENCH_ROUNDS:-3}
[[ -x $BENCH ]] || { echo "no bench_find_server at $BENCH (build the bench targets)" >&2; exit 1; }
command -v lftp >/dev/null || { echo "lftp is needed for the comparison (apt-get install lftp)" >&2; exit 1; }

WORK=$(mktemp -d /tmp/bench-findserver.XXXXXX)
STATE=""
cleanup() {
    [[ -z $STATE ]] || "$ROOT/scripts/test-servers.sh" stop "$STATE" >/dev/null || true
    rm -rf "$WORK" ${STATE:+"$STATE"} ${TREE:+"$TREE"} ${TINY:+"$TINY"}
}
trap cleanup EXIT
ENV_FILE=${OSTREL_TEST_SERVERS_ENV:-}
if [[ -z $ENV_FILE ]]; then
    STATE=$(mktemp -d /tmp/bench-findserver-servers.XXXXXX)
    "$ROOT/scripts/test-servers.sh" start "$STATE" >/dev/null
    ENV_FILE=$STATE/servers.env
fi
# shellcheck disable=SC1090  # written by test-servers.sh
source "$ENV_FILE"
readonly PORT=$OSTREL_VSFTPD_PORT USER_NAME=$OSTREL_VSFTPD_USER PASSWORD=$OSTREL_VSFTPD_PASS

now() { date +%s.%N; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
urlpart() { python3 -c 'import sys, urllib.parse; print(urllib.parse.quote(sys.argv[1], safe=""))' "$1"; }

# The trees, in the server's home folder, owned by its user.
NAME=bench-find-$$
TREE=$OSTREL_VSFTPD_ROOT/$NAME
TINY=$OSTREL_VSFTPD_ROOT/$NAME-tiny
for ((f = 0; f < FOLDERS; f++)); do
    mkdir -p "$TREE/folder-$f"
    (cd "$TREE/folder-$f" && seq 0 $((FILES_PER_FOLDER - 1)) | awk '{ printf "file-%02d.txt\n", $1 }' | xargs touch)
done
mkdir -p "$TINY"
touch "$TINY/only.txt"
chown -R "$USER_NAME" "$TREE" "$TINY"

export HOME=$WORK/home XDG_CONFIG_HOME=$WORK/home/config XDG_DATA_HOME=$WORK/home/data \
    XDG_CACHE_HOME=$WORK/home/cache XDG_RUNTIME_DIR=$WORK/home/run
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
URL="ftp://$(urlpart "$USER_NAME"):$(urlpart "$PASSWORD")@127.0.0.1:$PORT/$NAME/"

# lftp FOLDER: one `find` of FOLDER over plain FTP, its log-in included; prints the seconds and the lines.
run_lftp() {
    local start end
    start=$(now)
    lftp -u "$USER_NAME,$PASSWORD" -e "set ftp:ssl-allow no; find $1; quit" "ftp://127.0.0.1:$PORT" >"$WORK/lftp.txt"
    end=$(now)
    echo "$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }') $(wc -l <"$WORK/lftp.txt")"
}

echo "load at the start: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
: >"$WORK/ours"
: >"$WORK/theirs"
: >"$WORK/tiny"
# Interleaved: the program's search (a start of its own each round), then lftp's two.
for ((round = 1; round <= ROUNDS; round++)); do
    read -r hits seconds < <("$BENCH" "$URL" '*' 1) || { echo "bench_find_server failed" >&2; exit 1; }
    [[ $hits == $((FOLDERS * (FILES_PER_FOLDER + 1))) ]] || { echo "the window showed $hits hits" >&2; exit 1; }
    echo "$seconds" >>"$WORK/ours"
    read -r seconds lines < <(run_lftp "$NAME")
    echo "$seconds" >>"$WORK/theirs"
    # lftp lists the folder searched too.
    [[ $lines == $((FOLDERS * (FILES_PER_FOLDER + 1) + 1)) ]] || { echo "lftp listed $lines lines" >&2; exit 1; }
    read -r seconds lines < <(run_lftp "$NAME-tiny")
    echo "$seconds" >>"$WORK/tiny"
    [[ $lines == 2 ]] || { echo "lftp listed $lines lines of the tiny tree" >&2; exit 1; }
done
ours=$(median <"$WORK/ours")
theirs=$(median <"$WORK/theirs")
tiny=$(median <"$WORK/tiny")
printf 'server find "*" %d hits in %d folders: bench_find_server %.3f s   lftp find %.3f s (%.3f s of it its start, from one file)   goal %.3f s (2x lftp)   %s\n' \
    $((FOLDERS * (FILES_PER_FOLDER + 1))) "$FOLDERS" "$ours" "$theirs" "$tiny" \
    "$(awk -v t="$theirs" 'BEGIN { print 2 * t }')" \
    "$(awk -v o="$ours" -v t="$theirs" 'BEGIN { print (o <= 2 * t) ? "met" : "missed" }')"
echo "load at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
