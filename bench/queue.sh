#!/usr/bin/env bash
# The transfer queue against lftp on many small files: a tree of 100 folders
# of 100 files of 4 KiB each is uploaded and downloaded through the queue
# with 4 parallel tasks (bench_queue), and by `lftp mirror -R --parallel=4`
# and `lftp mirror --parallel=4`, interleaved, several rounds. The queue gets
# the tree as a pane hands it over (the 100 folders copied: one row each),
# and once more as one row per file. The queue keeps its resume tables and
# history log as the program does. Prints each run, the medians and the
# queue's wall time as a share of lftp's. Every copy is compared with the
# original tree.
#
#   bench/queue.sh [BENCH_QUEUE]     (default: build-rel/bench/bench_queue)
#
# Then 10,000 files in ONE folder, a queue row per file, uploaded into one server
# folder and downloaded from it beside `lftp mirror -R --parallel=4` and
# `lftp mirror --parallel=4`: each row asks about its own name only, so the time
# per row must not grow with the folder.
#
# BENCH_CASES picks the parts ("tree one-folder", both by default). BENCH_QUEUE_BEFORE=PATH runs
# another bench_queue (an older build) in the same rounds of both cases, beside the first.
#
# Then the queue window on 10,000 rows handed over at once (bench_queue_window
# beside bench_queue, offscreen, no server): how long until they are shown,
# the memory they take, and what a progress message costs.
#
# The server is kept on one CPU as compare.sh says (BENCH_SERVER_CPU=N or all).
#
# Needs root (the test servers make a system user). Starts its own servers in
# a state folder of its own and stops them at the end.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
readonly ROOT
BENCH_QUEUE=$(realpath "${1:-$ROOT/build-rel/bench/bench_queue}")
readonly BENCH_QUEUE
readonly FOLDERS=100
readonly FILES_PER_FOLDER=100
readonly FILE_SIZE=4096
readonly PARALLEL=4
readonly ROUNDS=${BENCH_ROUNDS:-3}
readonly ONE_FOLDER_FILES=${BENCH_ONE_FOLDER_FILES:-10000}
readonly CASES=${BENCH_CASES:-tree one-folder}
# Another bench_queue (an older build) run in the same rounds of the one-folder case.
QUEUE_BEFORE=${BENCH_QUEUE_BEFORE:+$(realpath "$BENCH_QUEUE_BEFORE")}
readonly QUEUE_BEFORE

[[ -x $BENCH_QUEUE ]] || { echo "no bench_queue at $BENCH_QUEUE (build it or pass its path)" >&2; exit 1; }
STATE=$(mktemp -d /tmp/bench-queue.XXXXXX)
WORK=$(mktemp -d /tmp/bench-queue-work.XXXXXX)
# The program's databases: resume tables and the history log.
export OSTREL_BENCH_DATABASES=$WORK/databases
mkdir -p "$OSTREL_BENCH_DATABASES"
cleanup() {
    "$ROOT/scripts/test-servers.sh" stop "$STATE" || true
    rm -rf "$STATE" "$WORK"
}
trap cleanup EXIT

"$ROOT/scripts/test-servers.sh" start "$STATE"
# shellcheck disable=SC1091  # written by test-servers.sh
source "$STATE/servers.env"
[[ -n ${OSTREL_VSFTPD_PORT:-} ]] || { echo "vsftpd did not start" >&2; exit 1; }
readonly SERVER="127.0.0.1:$OSTREL_VSFTPD_PORT"
readonly LFTP_AUTH="$OSTREL_VSFTPD_USER,$OSTREL_VSFTPD_PASS"
# shellcheck disable=SC2153  # from servers.env
readonly SERVER_ROOT=$OSTREL_VSFTPD_ROOT

# shellcheck source=bench/compare.sh
source "$ROOT/bench/compare.sh"
ensure_clients
# vsftpd and the sessions it forks on one CPU, as the other benches keep their server.
read -r SERVER_PID _ <"$STATE/vsftpd.pid"
readonly SERVER_PID
server_pin

# With the server on one CPU, how long that CPU was busy during each timed run (the server's
# work, as nothing else runs there), to tell a client's own cost from the server's.
SERVER_CPU=${BENCH_SERVER_CPU:-$(taskset -c -p $$ | awk -F'[:,-]' '{ print $NF + 0 }')}
readonly SERVER_CPU
cpu_busy() {  # the server CPU's busy time so far, in clock ticks
    [[ $SERVER_CPU == all ]] && { echo 0; return; }
    awk -v c="cpu$SERVER_CPU" '$1 == c { print $2 + $3 + $4 + $7 + $8 + $9 }' /proc/stat
}

# The server logs every command it reads (the test servers' vsftpd does); counting them per run
# tells what each client asked of the server, beside how long the server's CPU was busy.
readonly SERVER_LOG=$STATE/vsftpd.log
commands_so_far() { grep -ac 'FTP command:' "$SERVER_LOG" 2>/dev/null || true; }

tree_sum() { (cd "$1" && find . -type f -print0 | sort -z | xargs -0 sha256sum | sha256sum); }
timed() {
    local start end
    sync
    local busy commands
    busy=$(cpu_busy)
    commands=$(commands_so_far)
    start=$(now)
    "$@" >"$WORK/out" 2>"$WORK/err" || { echo "failed: $*" >&2; cat "$WORK/err" >&2; exit 1; }
    end=$(now)
    awk -v a="$busy" -v b="$(cpu_busy)" -v hz="$(getconf CLK_TCK)" 'BEGIN { print (b - a) / hz }' >"$WORK/busy"
    echo $(($(commands_so_far) - commands)) >"$WORK/commands"
    awk -v a="$start" -v b="$end" 'BEGIN { print b - a }'
}

tree_case() {
    # The tree: random bytes, so nothing on the way profits from zeros.
    local TREE=$WORK/tree
    for ((d = 0; d < FOLDERS; d++)); do
        folder=$(printf '%s/d%03d' "$TREE" "$d")
        mkdir -p "$folder"
        for ((f = 0; f < FILES_PER_FOLDER; f++)); do
            head -c "$FILE_SIZE" /dev/urandom >"$(printf '%s/f%03d.bin' "$folder" "$f")"
        done
    done
    TREE_SUM=$(cd "$TREE" && find . -type f -print0 | sort -z | xargs -0 sha256sum | sha256sum)
    readonly TREE_SUM

    check_tree() {
        [[ $(tree_sum "$2") == "$TREE_SUM" ]] || { echo "$1: the copied tree differs" >&2; exit 1; }
}
# An empty server folder of the server's user, with the tree's folders made
# beforehand for the queue (a row sends into an existing folder).
fresh_remote() {
    local name=$1 with_folders=$2 d
    rm -rf "${SERVER_ROOT:?}/$name"
    mkdir "$SERVER_ROOT/$name"
    if [[ $with_folders == 1 ]]; then
        for ((d = 0; d < FOLDERS; d++)); do mkdir "$(printf '%s/%s/d%03d' "$SERVER_ROOT" "$name" "$d")"; done
    fi
    chown -R "$OSTREL_VSFTPD_USER:$OSTREL_VSFTPD_USER" "$SERVER_ROOT/$name"
}
# The tree on the server for the downloads.
fresh_remote source 0
cp -r "$TREE/." "$SERVER_ROOT/source/"
chown -R "$OSTREL_VSFTPD_USER:$OSTREL_VSFTPD_USER" "$SERVER_ROOT/source"

queue_up() {
    local queue=${1:-$BENCH_QUEUE}
    fresh_remote up 0
    timed "$queue" up "$SERVER" "$OSTREL_VSFTPD_USER" "$OSTREL_VSFTPD_PASS" "$TREE" "$TREE" /up "$PARALLEL" folders
    check_tree queue-up "$SERVER_ROOT/up"
}
files_up() {
    local queue=${1:-$BENCH_QUEUE}
    fresh_remote up 1
    timed "$queue" up "$SERVER" "$OSTREL_VSFTPD_USER" "$OSTREL_VSFTPD_PASS" "$TREE" "$TREE" /up "$PARALLEL" files
    check_tree files-up "$SERVER_ROOT/up"
}
lftp_up() {
    fresh_remote up 0
    timed lftp -c "set ftp:ssl-allow no; open -u '$LFTP_AUTH' ftp://$SERVER; mirror -R --parallel=$PARALLEL $TREE /up"
    check_tree lftp-up "$SERVER_ROOT/up"
}
queue_down() {
    local queue=${1:-$BENCH_QUEUE}
    rm -rf "$WORK/down"
    mkdir "$WORK/down"
    timed "$queue" down "$SERVER" "$OSTREL_VSFTPD_USER" "$OSTREL_VSFTPD_PASS" "$TREE" "$WORK/down" /source "$PARALLEL" folders
    check_tree queue-down "$WORK/down"
}
files_down() {
    local queue=${1:-$BENCH_QUEUE}
    rm -rf "$WORK/down"
    mkdir "$WORK/down"
    timed "$queue" down "$SERVER" "$OSTREL_VSFTPD_USER" "$OSTREL_VSFTPD_PASS" "$TREE" "$WORK/down" /source "$PARALLEL" files
    check_tree files-down "$WORK/down"
}
lftp_down() {
    rm -rf "$WORK/down"
    timed lftp -c "set ftp:ssl-allow no; open -u '$LFTP_AUTH' ftp://$SERVER; mirror --parallel=$PARALLEL /source $WORK/down"
    check_tree lftp-down "$WORK/down"
}

for what in up down; do
    for client in queue files lftp bqueue bfiles; do : >"$WORK/$client-$what"; : >"$WORK/tcmd-$client-$what"; done
done
for ((round = 1; round <= ROUNDS; round++)); do
    for what in up down; do
        # With an older build beside, the two take turns at going first (the first run of a
        # round is slower whichever runs it); lftp stays between them.
        if [[ -n $QUEUE_BEFORE ]] && ((round % 2 == 0)); then
            bq=$("queue_$what" "$QUEUE_BEFORE")
            q=$("queue_$what"); cat "$WORK/commands" >>"$WORK/tcmd-queue-$what"
            l=$("lftp_$what"); cat "$WORK/commands" >>"$WORK/tcmd-lftp-$what"
            f=$("files_$what"); cat "$WORK/commands" >>"$WORK/tcmd-files-$what"
            bf=$("files_$what" "$QUEUE_BEFORE")
        else
            q=$("queue_$what"); cat "$WORK/commands" >>"$WORK/tcmd-queue-$what"
            [[ -n $QUEUE_BEFORE ]] && bq=$("queue_$what" "$QUEUE_BEFORE")
            l=$("lftp_$what"); cat "$WORK/commands" >>"$WORK/tcmd-lftp-$what"
            [[ -n $QUEUE_BEFORE ]] && bf=$("files_$what" "$QUEUE_BEFORE")
            f=$("files_$what"); cat "$WORK/commands" >>"$WORK/tcmd-files-$what"
        fi
        echo "$q" >>"$WORK/queue-$what"
        echo "$l" >>"$WORK/lftp-$what"
        echo "$f" >>"$WORK/files-$what"
        printf 'round %d %-4s queue %7.2f s   lftp %7.2f s   queue, a row per file %7.2f s' "$round" "$what" "$q" "$l" "$f"
        if [[ -n $QUEUE_BEFORE ]]; then
            echo "$bq" >>"$WORK/bqueue-$what"
            echo "$bf" >>"$WORK/bfiles-$what"
            printf '   before: queue %7.2f s   a row per file %7.2f s' "$bq" "$bf"
        fi
        echo
    done
done
echo "median over $ROUNDS rounds of $((FOLDERS * FILES_PER_FOLDER)) files of $FILE_SIZE bytes, $PARALLEL at once (wall time):"
for what in up down; do
    q=$(median <"$WORK/queue-$what")
    l=$(median <"$WORK/lftp-$what")
    f=$(median <"$WORK/files-$what")
    printf '  %-4s queue %.2f s   lftp %.2f s   queue/lftp %s   a row per file %.2f s   queue/lftp %s\n' \
        "$what" "$q" "$l" "$(ratio "$q" "$l")" "$f" "$(ratio "$f" "$l")"
    if [[ -n $QUEUE_BEFORE ]]; then
        bq=$(median <"$WORK/bqueue-$what")
        bf=$(median <"$WORK/bfiles-$what")
        printf '  %-4s before: queue %.2f s   queue/lftp %s   a row per file %.2f s   queue/lftp %s\n' \
            "$what" "$bq" "$(ratio "$bq" "$l")" "$bf" "$(ratio "$bf" "$l")"
    fi
    if [[ $(median <"$WORK/tcmd-queue-$what") != 0 ]]; then
        local files=$((FOLDERS * FILES_PER_FOLDER))
        printf '  %-4s commands the server read a file: queue %s   lftp %s   a row per file %s\n' "$what" \
            "$(median <"$WORK/tcmd-queue-$what" | awk -v n="$files" '{ printf "%.2f", $1 / n }')" \
            "$(median <"$WORK/tcmd-lftp-$what" | awk -v n="$files" '{ printf "%.2f", $1 / n }')" \
            "$(median <"$WORK/tcmd-files-$what" | awk -v n="$files" '{ printf "%.2f", $1 / n }')"
    fi
done
}

# ---- 10,000 files in one folder, a row each
one_folder_case() {
    local tree=$WORK/one f q l what client round
    mkdir -p "$tree/all"
    for ((f = 0; f < ONE_FOLDER_FILES; f++)); do
        head -c "$FILE_SIZE" /dev/urandom >"$(printf '%s/all/f%05d.bin' "$tree" "$f")"
    done
    local sum
    sum=$(tree_sum "$tree/all")
    check_one() { [[ $(tree_sum "$2") == "$sum" ]] || { echo "$1: the copied folder differs" >&2; exit 1; }; }
    # The one server folder made beforehand (a row sends into an existing folder).
    one_remote() {
        rm -rf "${SERVER_ROOT:?}/up1"
        mkdir -p "$SERVER_ROOT/up1/all"
        chown -R "$OSTREL_VSFTPD_USER:$OSTREL_VSFTPD_USER" "$SERVER_ROOT/up1"
}
rm -rf "${SERVER_ROOT:?}/source1"
mkdir -p "$SERVER_ROOT/source1"
cp -r "$tree/all" "$SERVER_ROOT/source1/"
chown -R "$OSTREL_VSFTPD_USER:$OSTREL_VSFTPD_USER" "$SERVER_ROOT/source1"
queue_one_up() {
    local queue=${1:-$BENCH_QUEUE}
    one_remote
    timed "$queue" up "$SERVER" "$OSTREL_VSFTPD_USER" "$OSTREL_VSFTPD_PASS" "$tree" "$tree" /up1 "$PARALLEL" files
    check_one queue-up "$SERVER_ROOT/up1/all"
}
lftp_one_up() {
    one_remote
    timed lftp -c "set ftp:ssl-allow no; open -u '$LFTP_AUTH' ftp://$SERVER; mirror -R --parallel=$PARALLEL $tree/all /up1/all"
    check_one lftp-up "$SERVER_ROOT/up1/all"
}
queue_one_down() {
    local queue=${1:-$BENCH_QUEUE}
    rm -rf "$WORK/down1"
    mkdir "$WORK/down1"
    timed "$queue" down "$SERVER" "$OSTREL_VSFTPD_USER" "$OSTREL_VSFTPD_PASS" "$tree" "$WORK/down1" /source1 "$PARALLEL" files
    check_one queue-down "$WORK/down1/all"
}
lftp_one_down() {
    rm -rf "$WORK/down1"
    timed lftp -c "set ftp:ssl-allow no; open -u '$LFTP_AUTH' ftp://$SERVER; mirror --parallel=$PARALLEL /source1/all $WORK/down1/all"
    check_one lftp-down "$WORK/down1/all"
}
for what in up down; do
    for client in queue lftp before; do
        : >"$WORK/one-$client-$what"; : >"$WORK/busy-$client-$what"; : >"$WORK/commands-$client-$what"
    done
done
for ((round = 1; round <= ROUNDS; round++)); do
    for what in up down; do
        # The first run of a round is slower whichever build runs it (seen with the two swapped),
        # so with two builds they take turns at going first; lftp stays between them.
        if [[ -n $QUEUE_BEFORE ]] && ((round % 2 == 0)); then
            b=$("queue_one_$what" "$QUEUE_BEFORE"); cat "$WORK/busy" >>"$WORK/busy-before-$what"; cat "$WORK/commands" >>"$WORK/commands-before-$what"
            l=$("lftp_one_$what"); cat "$WORK/busy" >>"$WORK/busy-lftp-$what"; cat "$WORK/commands" >>"$WORK/commands-lftp-$what"
            q=$("queue_one_$what"); cat "$WORK/busy" >>"$WORK/busy-queue-$what"; cat "$WORK/commands" >>"$WORK/commands-queue-$what"
        else
            q=$("queue_one_$what"); cat "$WORK/busy" >>"$WORK/busy-queue-$what"; cat "$WORK/commands" >>"$WORK/commands-queue-$what"
            l=$("lftp_one_$what"); cat "$WORK/busy" >>"$WORK/busy-lftp-$what"; cat "$WORK/commands" >>"$WORK/commands-lftp-$what"
            if [[ -n $QUEUE_BEFORE ]]; then
                b=$("queue_one_$what" "$QUEUE_BEFORE"); cat "$WORK/busy" >>"$WORK/busy-before-$what"; cat "$WORK/commands" >>"$WORK/commands-before-$what"
            fi
        fi
        echo "$q" >>"$WORK/one-queue-$what"
        echo "$l" >>"$WORK/one-lftp-$what"
        printf 'round %d %-4s one folder: queue, a row per file %7.2f s   lftp %7.2f s' "$round" "$what" "$q" "$l"
        if [[ -n $QUEUE_BEFORE ]]; then
            echo "$b" >>"$WORK/one-before-$what"
            printf '   before %7.2f s' "$b"
        fi
        echo
    done
done
echo "median over $ROUNDS rounds of $ONE_FOLDER_FILES files of $FILE_SIZE bytes in ONE folder, a row each, $PARALLEL at once (wall time):"
for what in up down; do
    q=$(median <"$WORK/one-queue-$what")
    l=$(median <"$WORK/one-lftp-$what")
    printf '  %-4s queue %.2f s   lftp %.2f s   queue/lftp %s' "$what" "$q" "$l" "$(ratio "$q" "$l")"
    if [[ -n $QUEUE_BEFORE ]]; then
        b=$(median <"$WORK/one-before-$what")
        printf '   before %.2f s   before/lftp %s' "$b" "$(ratio "$b" "$l")"
    fi
    echo
    if [[ $SERVER_CPU != all ]]; then
        printf '  %-4s the server CPU %s busy: queue %.2f s   lftp %.2f s' "$what" "$SERVER_CPU" \
            "$(median <"$WORK/busy-queue-$what")" "$(median <"$WORK/busy-lftp-$what")"
        [[ -n $QUEUE_BEFORE ]] && printf '   before %.2f s' "$(median <"$WORK/busy-before-$what")"
        echo
    fi
    per_file() { median <"$WORK/commands-$1-$what" | awk -v n="$ONE_FOLDER_FILES" '{ printf "%.2f", $1 / n }'; }
    if [[ -s $WORK/commands-queue-$what && $(median <"$WORK/commands-queue-$what") != 0 ]]; then
        printf '  %-4s commands the server read a file: queue %s   lftp %s' "$what" "$(per_file queue)" "$(per_file lftp)"
        [[ -n $QUEUE_BEFORE ]] && printf '   before %s' "$(per_file before)"
        echo
    fi
done
rm -rf "$tree" "$WORK/down1" "${SERVER_ROOT:?}/source1" "${SERVER_ROOT:?}/up1"
}

for part in $CASES; do
    case $part in
        tree) tree_case ;;
        one-folder) one_folder_case ;;
        *) echo "unknown bench case $part" >&2; exit 1 ;;
    esac
done
readonly BENCH_WINDOW=$(dirname "$BENCH_QUEUE")/bench_queue_window
if [[ -x $BENCH_WINDOW ]]; then
    echo "the queue window:"
    "$BENCH_WINDOW" 2>/dev/null | sed 's/^/  /'
fi
