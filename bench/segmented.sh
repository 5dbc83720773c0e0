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
# change the run. BENCH_BEFORE=PATH: a second enginectl (the build before a
# change) fetches with segget in the same rounds, so that before and after
# are measured under the same load. Needs root (the test servers make a system user). Starts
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

# enginectl COMMAND SCHEME [ARG...]: one download into $OUT (with $CTL, when set, instead of $ENGINECTL).
enginectl_run() {
    local command=$1 scheme=$2
    shift 2
    OSTREL_EXTRA_CA_FILE=$OSTREL_TEST_CA XDG_CONFIG_HOME=$OUT/config XDG_CACHE_HOME=$OUT/cache \
        "${CTL:-$ENGINECTL}" "$scheme://$AUTH@$SERVER/" "$command" "$FILE_NAME" "$OUT" "$@" >/dev/null 2>"$OUT/err" ||
        failed "enginectl $command" "$OUT/err"
}
run_segmented() {
    rm -f "$OUT/$FILE_NAME"
    time_client segget enginectl_run segget "$1" --segments 4
}
run_before() {
    rm -f "$OUT/$FILE_NAME"
    CTL=$BEFORE time_client before enginectl_run segget "$1" --segments 4
}
run_single() {
    rm -f "$OUT/$FILE_NAME"
    time_client get enginectl_run get "$1"
}
run_pget() {
    rm -f "$OUT/$FILE_NAME"
    time_client pget lftp -c "$(lftp_settings "$2") open -u '$LFTP_AUTH' ftp://$SERVER; pget -n 4 $FILE_NAME -o $OUT/$FILE_NAME"
}

# run_turn CLIENT SCHEME TLS: one run of a client, its wall time printed.
run_turn() {
    local t
    case $1 in
        segget) t=$(run_segmented "$2") ;;
        get) t=$(run_single "$2") ;;
        pget) t=$(run_pget "$2" "$3") ;;
        before) t=$(run_before "$2") ;;
    esac
    # Each run prints its wall time and the server's CPU time: the wall time is compared.
    echo "${t%% *}"
}

clients=(segget pget get)
[[ -n $BEFORE ]] && clients+=(before)
count=${#clients[@]}
echo "1 GiB, every connection at $((RATE / 1048576)) MiB/s, $ROUNDS rounds"
echo "load at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
for mode in plain tls; do
    scheme=ftp tls=0
    [[ $mode == tls ]] && scheme=ftps tls=1
    for client in "${clients[@]}"; do : >"$OUT/$client-$mode"; done
    for ((round = 1; round <= ROUNDS; round++)); do
        # Each round starts with another client, so that none always runs first.
        line="$mode round $round:"
        for ((i = 0; i < count; i++)); do
            client=${clients[$(((round - 1 + i) % count))]}
            t=$(run_turn "$client" "$scheme" "$tls")
            echo "$t" >>"$OUT/$client-$mode"
            line+=$(printf '   %s %6.2f s' "$client" "$t")
        done
        echo "$line   (load $(cut -d' ' -f1 /proc/loadavg))"
    done
done
for mode in plain tls; do
    s=$(median <"$OUT/segget-$mode")
    g=$(median <"$OUT/get-$mode")
    p=$(median <"$OUT/pget-$mode")
    printf '%-5s medians: segget %.2f s (%s MiB/s), get %.2f s, lftp pget %.2f s\n' "$mode" "$s" "$(mib_per_s "$s")" "$g" "$p"
    printf '%-5s one connection / segmented: %sx (goal >= 3.50); segmented / lftp pget: %sx (goal <= 0.90)\n' \
        "$mode" "$(ratio "$g" "$s")" "$(ratio "$s" "$p")"
    if [[ -n $BEFORE ]]; then
        b=$(median <"$OUT/before-$mode")
        printf '%-5s the build before: segget %.2f s, %sx lftp pget; now / before: %sx\n' \
            "$mode" "$b" "$(ratio "$b" "$p")" "$(ratio "$s" "$b")"
    fi
done
echo "load at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
