#!/usr/bin/env bash
# Segmented download time: a 1 GiB file of random bytes from a local vsftpd
# whose every connection is held to a rate (local_max_rate), fetched with
# `enginectl segget` (four connections), with `enginectl get` (one) and with
# `lftp -c "pget -n 4"`, plain FTP and explicit TLS, interleaved, several
# rounds. Prints each run, the medians and the two ratios the segmented
# download is held to: one connection's time over its own (goal: 3.5 or
# more) and its own over lftp's (goal: 0.90 or less). Every copy is compared
# with the original.
#
#   bench/segmented.sh [ENGINECTL]     (default: build-rel/tests/enginectl/enginectl)
#
# BENCH_ROUNDS (3) and BENCH_RATE (bytes a second per connection, 40 MiB)
# change the run. Needs root (the test servers make a system user). Starts
# its own servers in a state folder of its own and stops them at the end.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
readonly ROOT
ENGINECTL=$(realpath "${1:-$ROOT/build-rel/tests/enginectl/enginectl}")
readonly ENGINECTL
readonly FILE_BYTES=$((1024 * 1024 * 1024))
readonly FILE_NAME=bench-segmented-1g.bin
readonly ROUNDS=${BENCH_ROUNDS:-3}
readonly RATE=${BENCH_RATE:-$((40 * 1024 * 1024))}

[[ -x $ENGINECTL ]] || { echo "no enginectl at $ENGINECTL (build it or pass its path)" >&2; exit 1; }
STATE=$(mktemp -d /tmp/bench-segmented.XXXXXX)
OUT=$(mktemp -d /tmp/bench-segmented-out.XXXXXX)
cleanup() {
    "$ROOT/scripts/test-servers.sh" stop "$STATE" || true
    rm -rf "$STATE" "$OUT"
}
trap cleanup EXIT

# Every connection of the "rated" server at the rate, as many at a time as a client opens.
OSTREL_RATED_MAX_RATE=$RATE OSTREL_RATED_MAX_PER_IP=0 "$ROOT/scripts/test-servers.sh" start "$STATE"
# shellcheck disable=SC1091  # written by test-servers.sh
source "$STATE/servers.env"
[[ -n ${OSTREL_RATED_PORT:-} ]] || { echo "the rated vsftpd did not start" >&2; exit 1; }
# shellcheck disable=SC2153  # from servers.env
readonly HOME_DIR=$OSTREL_RATED_ROOT
# Random bytes written out in full: a file of unwritten extents would be served without a disk read.
head -c "$FILE_BYTES" /dev/urandom >"$HOME_DIR/$FILE_NAME"
ORIGINAL_SUM=$(sha256sum <"$HOME_DIR/$FILE_NAME")
readonly ORIGINAL_SUM
chown "$OSTREL_RATED_USER:$OSTREL_RATED_USER" "$HOME_DIR/$FILE_NAME"
readonly AUTH="$OSTREL_RATED_USER:$OSTREL_RATED_PASS"
readonly LFTP_AUTH="$OSTREL_RATED_USER,$OSTREL_RATED_PASS"
readonly SERVER="127.0.0.1:$OSTREL_RATED_PORT"

# shellcheck source=bench/compare.sh
source "$ROOT/bench/compare.sh"
ensure_clients

failed() {
    echo "$1 failed:" >&2
    cat "$2" >&2
    exit 1
}

check_copy() {
    [[ $(sha256sum <"$OUT/$FILE_NAME") == "$ORIGINAL_SUM" ]] || { echo "$1: the copy differs" >&2; exit 1; }
    rm -f "$OUT/$FILE_NAME"
}

# enginectl COMMAND SCHEME [ARG...]: one download into $OUT.
enginectl_run() {
    local command=$1 scheme=$2
    shift 2
    OSTREL_EXTRA_CA_FILE=$OSTREL_TEST_CA XDG_CONFIG_HOME=$OUT/config XDG_CACHE_HOME=$OUT/cache \
        "$ENGINECTL" "$scheme://$AUTH@$SERVER/" "$command" "$FILE_NAME" "$OUT" "$@" >/dev/null 2>"$OUT/err" ||
        failed "enginectl $command" "$OUT/err"
}
run_segmented() {
    rm -f "$OUT/$FILE_NAME"
    time_client segget enginectl_run segget "$1" --segments 4
}
run_single() {
    rm -f "$OUT/$FILE_NAME"
    time_client get enginectl_run get "$1"
}
run_pget() {
    rm -f "$OUT/$FILE_NAME"
    time_client pget lftp -c "$(lftp_settings "$2") open -u '$LFTP_AUTH' ftp://$SERVER; pget -n 4 $FILE_NAME -o $OUT/$FILE_NAME"
}

echo "1 GiB, every connection at $((RATE / 1048576)) MiB/s, $ROUNDS rounds"
for mode in plain tls; do
    scheme=ftp tls=0
    [[ $mode == tls ]] && scheme=ftps tls=1
    : >"$OUT/segget-$mode"
    : >"$OUT/get-$mode"
    : >"$OUT/pget-$mode"
    for ((round = 1; round <= ROUNDS; round++)); do
        # Each round starts with another client, so that none always runs first.
        case $((round % 3)) in
            1) s=$(run_segmented "$scheme"); p=$(run_pget "$scheme" "$tls"); g=$(run_single "$scheme") ;;
            2) p=$(run_pget "$scheme" "$tls"); g=$(run_single "$scheme"); s=$(run_segmented "$scheme") ;;
            0) g=$(run_single "$scheme"); s=$(run_segmented "$scheme"); p=$(run_pget "$scheme" "$tls") ;;
        esac
        # Each run prints its wall time and the server's CPU time: the wall time is compared.
        s=${s%% *} g=${g%% *} p=${p%% *}
        echo "$s" >>"$OUT/segget-$mode"
        echo "$g" >>"$OUT/get-$mode"
        echo "$p" >>"$OUT/pget-$mode"
        printf '%-5s round %d: segget %6.2f s   get %6.2f s   lftp pget -n 4 %6.2f s\n' "$mode" "$round" "$s" "$g" "$p"
    done
done
for mode in plain tls; do
    s=$(median <"$OUT/segget-$mode")
    g=$(median <"$OUT/get-$mode")
    p=$(median <"$OUT/pget-$mode")
    printf '%-5s medians: segget %.2f s (%s MiB/s), get %.2f s, lftp pget %.2f s\n' "$mode" "$s" "$(mib_per_s "$s")" "$g" "$p"
    printf '%-5s one connection / segmented: %sx (goal >= 3.50); segmented / lftp pget: %sx (goal <= 0.90)\n' \
        "$mode" "$(ratio "$g" "$s")" "$(ratio "$s" "$p")"
done
