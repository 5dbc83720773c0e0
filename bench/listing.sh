#!/usr/bin/env bash
# Listing speed of the engine: the line parsers on a generated Unix listing of
# 1,000,000 lines through `enginectl parse-listing` (output included), in lines
# per second; then `enginectl list` of a folder of 100,000 and of 1,000,000
# entries on a local vsftpd, and of 100,000 on pure-ftpd and ProFTPD, each beside
# curl fetching the same listing unparsed: curl's time is the server's part (the
# server walks, stats and sorts the folder before its first line), the rest is
# the client's. The same listings, as vsftpd sent them, are then listed from
# bench_listing_peer, which sends them from memory, so the client's own time
# shows; with the growth from 100,000 to 1,000,000 entries (about 10 when every
# step is linear) and the peak memory.
#
#   bench/listing.sh [ENGINECTL]     (default: build-rel/tests/enginectl/enginectl)
#
# BENCH_BEFORE=PATH: a second enginectl (the build before a change), run in the same rounds,
# interleaved with the first, so both are measured under the same load. BENCH_ROUNDS: rounds
# per row (3); every figure is the median of its rounds.
#
# Needs root (the test servers make a system user). Starts its own servers in
# a state folder of its own and stops them at the end.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
readonly ROOT
ENGINECTL=$(realpath "${1:-$ROOT/build-rel/tests/enginectl/enginectl}")
readonly ENGINECTL
readonly PARSE_LINES=1000000
readonly SMALL_FOLDER=100000
readonly LARGE_FOLDER=1000000
readonly ROUNDS=${BENCH_ROUNDS:-3}
# The enginectl builds measured, each row's rounds interleaved between them.
ENGINES=("$ENGINECTL")
[[ -z ${BENCH_BEFORE:-} ]] || ENGINES+=("$(realpath "$BENCH_BEFORE")")
readonly ENGINES
# name ENGINE: how a build is named in the rows.
name() { if [[ $1 == "$ENGINECTL" ]]; then echo "enginectl"; else echo "before"; fi; }
PEER=$(realpath -m "$(dirname "$(dirname "$ENGINECTL")")/../bench/bench_listing_peer")
readonly PEER
HANDOVER=$(dirname "$PEER")/bench_listing
readonly HANDOVER

for engine in "${ENGINES[@]}"; do
    [[ -x $engine ]] || { echo "no enginectl at $engine (build it or pass its path)" >&2; exit 1; }
done
[[ -x $PEER && -x $HANDOVER ]] || { echo "no bench_listing_peer or bench_listing beside $PEER (build the bench targets)" >&2; exit 1; }
if ! command -v curl >/dev/null || [[ ! -x /usr/bin/time ]]; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends curl time >/dev/null
fi
STATE=$(mktemp -d /tmp/bench-listing.XXXXXX)
WORK=$(mktemp -d /tmp/bench-listing-work.XXXXXX)
PEER_PID=
cleanup() {
    [[ -z $PEER_PID ]] || kill "$PEER_PID" 2>/dev/null || true
    "$ROOT/scripts/test-servers.sh" stop "$STATE" || true
    rm -rf "$STATE" "$WORK"
}
trap cleanup EXIT

now() { date +%s.%N; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { print b - a }'; }

# A listing as servers write it: files and folders, times of this year and years, sizes of
# every length.
awk -v lines="$PARSE_LINES" 'BEGIN {
    srand(7)
    split("Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec", month, " ")
    print "total 123456"
    for (i = 0; i < lines; i++) {
        folder = rand() < 0.1
        when = rand() < 0.5 ? sprintf("%02d:%02d", int(rand() * 24), int(rand() * 60)) : 2000 + int(rand() * 25)
        printf "%s %3d %-8s %-8s %12d %s %2d %5s file-%07d.dat\n", folder ? "drwxr-xr-x" : "-rw-r--r--", 1, "user",
            "group", folder ? 4096 : int(rand() * 1e9), month[1 + int(rand() * 12)], 1 + int(rand() * 28), when, i
    }
}' >"$WORK/listing.txt"

echo "load at the start: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
for engine in "${ENGINES[@]}"; do : >"$WORK/parse-$(name "$engine")"; done
for ((round = 1; round <= ROUNDS; round++)); do
    for engine in "${ENGINES[@]}"; do
        start=$(now)
        "$engine" ftp://unused.invalid/ parse-listing "$WORK/listing.txt" >"$WORK/parsed.txt"
        end=$(now)
        [[ $(wc -l <"$WORK/parsed.txt") == "$PARSE_LINES" ]] || { echo "parse-listing: entries missing" >&2; exit 1; }
        elapsed "$start" "$end" >>"$WORK/parse-$(name "$engine")"
    done
done
for engine in "${ENGINES[@]}"; do
    seconds=$(median <"$WORK/parse-$(name "$engine")")
    printf 'parse-listing, %d lines, output to a file: %s %.2f s (median of %d), %.2f M lines/s (goal 3 M)\n' \
        "$PARSE_LINES" "$(name "$engine")" "$seconds" "$ROUNDS" \
        "$(awk -v n="$PARSE_LINES" -v t="$seconds" 'BEGIN { print n / t / 1e6 }')"
done

"$ROOT/scripts/test-servers.sh" start "$STATE"
# shellcheck disable=SC1091  # written by test-servers.sh
source "$STATE/servers.env"
[[ -n ${OSTREL_VSFTPD_PORT:-} ]] || { echo "vsftpd did not start" >&2; exit 1; }
readonly AUTH="$OSTREL_VSFTPD_USER:$OSTREL_VSFTPD_PASS"
# A folder of COUNT empty files in the home folder ROOT: the listing's length is what counts.
make_folder() {
    local root=$1 count=$2
    [[ -d $root/entries-$count ]] && return 0
    mkdir "$root/entries-$count"
    (cd "$root/entries-$count" && seq -f 'entry-%07g.dat' 1 "$count" | xargs touch)
    chown -R "$OSTREL_VSFTPD_USER:$OSTREL_VSFTPD_USER" "$root/entries-$count"
}

# list_once ENGINE URL COUNT LABEL: one `enginectl list` of URL by ENGINE, its entries counted and
# its peak RSS appended to WORK/rss-LABEL-NAME; prints its seconds and leaves its end in LIST_END.
LIST_END=
list_once() {
    local engine=$1 url=$2 count=$3 label=$4 start
    start=$(now)
    XDG_CONFIG_HOME=$WORK/config XDG_CACHE_HOME=$WORK/cache /usr/bin/time -v -o "$WORK/time.txt" \
        "$engine" "$url" list >"$WORK/listed.txt"
    LIST_END=$(now)
    [[ $(wc -l <"$WORK/listed.txt") == "$count" ]] || { echo "list: entries missing" >&2; exit 1; }
    awk -F: '/Maximum resident set size/ { gsub(/ /, "", $2); print $2 }' "$WORK/time.txt" \
        >>"$WORK/rss-$label-$(name "$engine")"
    elapsed "$start" "$LIST_END"
}

# time_list SERVER COUNT LABEL: ROUNDS runs of `enginectl list` of the folder by each build,
# interleaved, each one's entries counted; per build, the median seconds go to
# WORK/median-NAME and the peak RSS to WORK/peak-NAME.
time_list() {
    local server=$1 count=$2 label=$3 round engine
    for engine in "${ENGINES[@]}"; do
        : >"$WORK/times-$label-$(name "$engine")"
        : >"$WORK/rss-$label-$(name "$engine")"
        : >"$WORK/after-$label-$(name "$engine")"
    done
    for ((round = 1; round <= ROUNDS; round++)); do
        for engine in "${ENGINES[@]}"; do
            list_once "$engine" "$server" "$count" "$label" >>"$WORK/times-$label-$(name "$engine")"
            # The peer says when it sent the last byte: what the client takes after it.
            [[ -z $SENT_TIMES ]] || elapsed "$(tail -1 "$SENT_TIMES")" "$LIST_END" >>"$WORK/after-$label-$(name "$engine")"
        done
    done
    for engine in "${ENGINES[@]}"; do
        median <"$WORK/times-$label-$(name "$engine")" >"$WORK/median-$(name "$engine")"
        sort -n "$WORK/rss-$label-$(name "$engine")" | tail -1 >"$WORK/peak-$(name "$engine")"
        median <"$WORK/after-$label-$(name "$engine")" >"$WORK/after-$(name "$engine")"
    done
}
SENT_TIMES=

# server_rows NAME PORT ROOT COUNT: per round, curl fetching the listing of the folder unparsed
# (what the server takes to walk, stat, sort and send it), then `enginectl list` of the same folder
# by each build; the server's time swings from run to run, so each build's part is taken against
# curl's run of its own round. The listing curl fetched is kept in WORK/raw-NAME-COUNT.txt.
declare -A engine_time curl_time peer_time
server_rows() {
    local server=$1 port=$2 root=$3 count=$4 round start end engine curl_seconds seconds label kind
    make_folder "$root" "$count"
    label=$server-$count
    : >"$WORK/curl-$label"
    for engine in "${ENGINES[@]}"; do
        for kind in times part rss; do : >"$WORK/$kind-$label-$(name "$engine")"; done
    done
    for ((round = 1; round <= ROUNDS; round++)); do
        start=$(now)
        curl -s -S --fail -u "$AUTH" "ftp://127.0.0.1:$port/entries-$count/" -o "$WORK/raw-$label.txt"
        end=$(now)
        curl_seconds=$(elapsed "$start" "$end")
        echo "$curl_seconds" >>"$WORK/curl-$label"
        if [[ $(wc -l <"$WORK/raw-$label.txt") != "$count" ]]; then
            printf 'list, %7d entries from %s: the server sent %d of them\n' "$count" "$server" "$(wc -l <"$WORK/raw-$label.txt")"
            return 0
        fi
        for engine in "${ENGINES[@]}"; do
            seconds=$(list_once "$engine" "ftp://$AUTH@127.0.0.1:$port/entries-$count/" "$count" "$label")
            echo "$seconds" >>"$WORK/times-$label-$(name "$engine")"
            elapsed "$curl_seconds" "$seconds" >>"$WORK/part-$label-$(name "$engine")"
        done
    done
    curl_time[$label]=$(median <"$WORK/curl-$label")
    for engine in "${ENGINES[@]}"; do
        seconds=$(median <"$WORK/times-$label-$(name "$engine")")
        engine_time[$label-$(name "$engine")]=$seconds
        printf 'list, %7d entries from %-10s %s %.2f s (peak RSS %s KiB)   curl fetching it unparsed (the server'"'"'s part) %.2f s   the client'"'"'s part %+.2f s (median of the rounds'"'"' differences)\n' \
            "$count" "$server:" "$(name "$engine")" "$seconds" "$(sort -n "$WORK/rss-$label-$(name "$engine")" | tail -1)" \
            "${curl_time[$label]}" "$(median <"$WORK/part-$label-$(name "$engine")")"
    done
}

# vsftpd is the fastest of the three servers with a folder this long: it stats and sorts every
# entry before it sends the first line. pure-ftpd (its limit on listed files raised by the servers
# script) and ProFTPD, which looks each entry up against its configuration, are timed at the
# smaller size; ProFTPD takes about 25 s for 1,000,000, pure-ftpd stops short of them.
# shellcheck disable=SC2153  # the ports and homes come from servers.env
for count in "$SMALL_FOLDER" "$LARGE_FOLDER"; do
    server_rows vsftpd "$OSTREL_VSFTPD_PORT" "$OSTREL_VSFTPD_ROOT" "$count"
done
# shellcheck disable=SC2153
[[ -z ${OSTREL_PUREFTPD_PORT:-} ]] || server_rows pure-ftpd "$OSTREL_PUREFTPD_PORT" "$OSTREL_PUREFTPD_ROOT" "$SMALL_FOLDER"
# shellcheck disable=SC2153
[[ -z ${OSTREL_PROFTPD_PORT:-} ]] || server_rows proftpd "$OSTREL_PROFTPD_PORT" "$OSTREL_PROFTPD_ROOT" "$SMALL_FOLDER"
for count in "$SMALL_FOLDER" "$LARGE_FOLDER"; do
    cp "$WORK/raw-vsftpd-$count.txt" "$WORK/raw-$count.txt"
    for engine in "${ENGINES[@]}"; do engine_time[$count-$(name "$engine")]=${engine_time[vsftpd-$count-$(name "$engine")]}; done
    curl_time[$count]=${curl_time[vsftpd-$count]}
done

# What the engine does with the 1,000,000 lines as a listing command: parsed into one list and
# handed to the command's result (no server, no output).
"$HANDOVER" "$WORK/raw-$LARGE_FOLDER.txt"

# The listings vsftpd sent, sent again from memory: the client's own time, which the goal of 2 s
# and 500 MB for 1,000,000 entries is about.
for count in "$SMALL_FOLDER" "$LARGE_FOLDER"; do
    "$PEER" "$WORK/raw-$count.txt" >"$WORK/peer-port" &
    PEER_PID=$!
    for ((i = 0; i < 50; i++)); do
        [[ -s $WORK/peer-port ]] && break
        sleep 0.1
    done
    SENT_TIMES=$WORK/peer-port
    time_list "ftp://user:password@127.0.0.1:$(head -1 "$WORK/peer-port")/" "$count" "peer-$count"
    SENT_TIMES=
    kill "$PEER_PID"
    wait "$PEER_PID" 2>/dev/null || true
    PEER_PID=
    : >"$WORK/peer-port"
    for engine in "${ENGINES[@]}"; do
        peer_time[$count-$(name "$engine")]=$(cat "$WORK/median-$(name "$engine")")
        printf 'list, %7d entries from bench_listing_peer (the client'"'"'s own time; goal 2 s, 500 MB): %s %.2f s (peak RSS %s KiB), ended %.3f s after the last byte was sent\n' \
            "$count" "$(name "$engine")" "${peer_time[$count-$(name "$engine")]}" "$(cat "$WORK/peak-$(name "$engine")")" \
            "$(cat "$WORK/after-$(name "$engine")")"
    done
done

growth() { awk -v a="$1" -v b="$2" 'BEGIN { print b / a }'; }
for engine in "${ENGINES[@]}"; do
    printf 'growth from %d to %d entries: %s from vsftpd %.1fx, from the peer %.1fx   curl %.1fx\n' \
        "$SMALL_FOLDER" "$LARGE_FOLDER" "$(name "$engine")" \
        "$(growth "${engine_time[$SMALL_FOLDER-$(name "$engine")]}" "${engine_time[$LARGE_FOLDER-$(name "$engine")]}")" \
        "$(growth "${peer_time[$SMALL_FOLDER-$(name "$engine")]}" "${peer_time[$LARGE_FOLDER-$(name "$engine")]}")" \
        "$(growth "${curl_time[$SMALL_FOLDER]}" "${curl_time[$LARGE_FOLDER]}")"
done
echo "load at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
