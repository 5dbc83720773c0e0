#!/usr/bin/env bash
# Listing speed of the engine: the line parsers on a generated Unix listing of
# 1,000,000 lines through `enginectl parse-listing` (output included), in lines
# per second; then `enginectl list` of a folder of 100,000 and of 1,000,000
# entries on a local vsftpd, with the growth from one to the other (about 10
# when every step is linear) and the peak memory. curl fetching the same
# listings without parsing them shows what the server itself takes: vsftpd
# walks and sorts the folder for seconds. The same listings, as vsftpd sent
# them, are then listed from bench_listing_peer, which sends them from memory,
# so the client's own time shows.
#
#   bench/listing.sh [ENGINECTL]     (default: build-rel/tests/enginectl/enginectl)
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
PEER=$(realpath -m "$(dirname "$(dirname "$ENGINECTL")")/../bench/bench_listing_peer")
readonly PEER
HANDOVER=$(dirname "$PEER")/bench_listing
readonly HANDOVER

[[ -x $ENGINECTL ]] || { echo "no enginectl at $ENGINECTL (build it or pass its path)" >&2; exit 1; }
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

: >"$WORK/parse"
for ((round = 1; round <= ROUNDS; round++)); do
    start=$(now)
    "$ENGINECTL" ftp://unused.invalid/ parse-listing "$WORK/listing.txt" >"$WORK/parsed.txt"
    end=$(now)
    [[ $(wc -l <"$WORK/parsed.txt") == "$PARSE_LINES" ]] || { echo "parse-listing: entries missing" >&2; exit 1; }
    elapsed "$start" "$end" >>"$WORK/parse"
done
seconds=$(median <"$WORK/parse")
printf 'parse-listing, %d lines: %.2f s (median of %d), %.0f lines/s\n' "$PARSE_LINES" "$seconds" "$ROUNDS" \
    "$(awk -v n="$PARSE_LINES" -v t="$seconds" 'BEGIN { print n / t }')"

"$ROOT/scripts/test-servers.sh" start "$STATE"
# shellcheck disable=SC1091  # written by test-servers.sh
source "$STATE/servers.env"
[[ -n ${OSTREL_VSFTPD_PORT:-} ]] || { echo "vsftpd did not start" >&2; exit 1; }
readonly AUTH="$OSTREL_VSFTPD_USER:$OSTREL_VSFTPD_PASS"
# shellcheck disable=SC2153  # from servers.env
readonly HOME_DIR=$OSTREL_VSFTPD_ROOT
readonly SERVER="127.0.0.1:$OSTREL_VSFTPD_PORT"
# Empty files are enough: the listing's length is what counts.
for count in "$SMALL_FOLDER" "$LARGE_FOLDER"; do
    mkdir "$HOME_DIR/entries-$count"
    (cd "$HOME_DIR/entries-$count" && seq -f 'entry-%07g.dat' 1 "$count" | xargs touch)
    chown -R "$OSTREL_VSFTPD_USER:$OSTREL_VSFTPD_USER" "$HOME_DIR/entries-$count"
done

# time_list SERVER COUNT LABEL: ROUNDS runs of `enginectl list` of the folder, each one's entries
# counted; the median seconds go to WORK/median and the peak RSS to WORK/peak.
time_list() {
    local server=$1 count=$2 label=$3 start end round
    : >"$WORK/times-$label"
    : >"$WORK/rss-$label"
    for ((round = 1; round <= ROUNDS; round++)); do
        start=$(now)
        XDG_CONFIG_HOME=$WORK/config XDG_CACHE_HOME=$WORK/cache /usr/bin/time -v -o "$WORK/time.txt" \
            "$ENGINECTL" "$server" list >"$WORK/listed.txt"
        end=$(now)
        [[ $(wc -l <"$WORK/listed.txt") == "$count" ]] || { echo "list: entries missing" >&2; exit 1; }
        elapsed "$start" "$end" >>"$WORK/times-$label"
        awk -F: '/Maximum resident set size/ { gsub(/ /, "", $2); print $2 }' "$WORK/time.txt" >>"$WORK/rss-$label"
    done
    median <"$WORK/times-$label" >"$WORK/median"
    sort -n "$WORK/rss-$label" | tail -1 >"$WORK/peak"
}

declare -A engine_time curl_time peer_time
for count in "$SMALL_FOLDER" "$LARGE_FOLDER"; do
    : >"$WORK/curl-$count"
    for ((round = 1; round <= ROUNDS; round++)); do
        start=$(now)
        curl -s -S --fail -u "$AUTH" "ftp://$SERVER/entries-$count/" -o "$WORK/raw-$count.txt"
        end=$(now)
        elapsed "$start" "$end" >>"$WORK/curl-$count"
    done
    curl_time[$count]=$(median <"$WORK/curl-$count")
    time_list "ftp://$AUTH@$SERVER/entries-$count/" "$count" "vsftpd-$count"
    engine_time[$count]=$(cat "$WORK/median")
    printf 'list, %7d entries from vsftpd: enginectl %.2f s (peak RSS %s KiB)   curl fetching the listing unparsed %.2f s\n' \
        "$count" "${engine_time[$count]}" "$(cat "$WORK/peak")" "${curl_time[$count]}"
done

# What the engine does with the 1,000,000 lines as a listing command: parsed into one list and
# handed to the command's result (no server, no output).
"$HANDOVER" "$WORK/raw-$LARGE_FOLDER.txt"

# The listings vsftpd sent, sent again from memory.
for count in "$SMALL_FOLDER" "$LARGE_FOLDER"; do
    "$PEER" "$WORK/raw-$count.txt" >"$WORK/peer-port" &
    PEER_PID=$!
    for ((i = 0; i < 50; i++)); do
        [[ -s $WORK/peer-port ]] && break
        sleep 0.1
    done
    time_list "ftp://user:password@127.0.0.1:$(head -1 "$WORK/peer-port")/" "$count" "peer-$count"
    peer_time[$count]=$(cat "$WORK/median")
    kill "$PEER_PID"
    wait "$PEER_PID" 2>/dev/null || true
    PEER_PID=
    : >"$WORK/peer-port"
    printf 'list, %7d entries from bench_listing_peer: enginectl %.2f s (peak RSS %s KiB)\n' \
        "$count" "${peer_time[$count]}" "$(cat "$WORK/peak")"
done

growth() { awk -v a="$1" -v b="$2" 'BEGIN { print b / a }'; }
printf 'growth from %d to %d entries: enginectl from vsftpd %.1fx, from the peer %.1fx   curl %.1fx\n' \
    "$SMALL_FOLDER" "$LARGE_FOLDER" \
    "$(growth "${engine_time[$SMALL_FOLDER]}" "${engine_time[$LARGE_FOLDER]}")" \
    "$(growth "${peer_time[$SMALL_FOLDER]}" "${peer_time[$LARGE_FOLDER]}")" \
    "$(growth "${curl_time[$SMALL_FOLDER]}" "${curl_time[$LARGE_FOLDER]}")"
