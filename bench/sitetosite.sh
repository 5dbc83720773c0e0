#!/usr/bin/env bash
# Site-to-site copy time of the engine against lftp: a 1 GiB file of random
# bytes copied from a local vsftpd to a local pure-ftpd with `enginectl fxp`
# and with lftp's server-to-server copy (`lftp -c "get ftp://... -o
# ftp://..."`), plain FTP and explicit TLS, interleaved, several rounds.
#
# lftp by default lets the two servers connect to each other (FXP), so its
# bytes never pass through it; enginectl relays every block through the
# program, as the site-to-site transfer does. Both are timed, and so is lftp
# relaying through itself (ftp:use-fxp off) for the same path. Over TLS lftp's
# server-to-server mode finds no common ground with these servers and hangs,
# so its TLS rows are relayed only. Prints each run, the medians and
# enginectl's wall time as a share of lftp's; every copy is compared with the
# original.
#
#   bench/sitetosite.sh [ENGINECTL]     (default: build-rel/tests/enginectl/enginectl)
#
# BENCH_BEFORE=PATH: a second enginectl (the build before a change) copies in the same rounds,
# in its own turn, so a change is measured before and after under the same load.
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
# A run that takes longer has hung (lftp's server-to-server mode over TLS does).
readonly RUN_LIMIT=300
# enginectl's wall time may be at most this share of lftp's server-to-server copy.
readonly GOAL_RATIO=1.00

[[ -x $ENGINECTL ]] || { echo "no enginectl at $ENGINECTL (build it or pass its path)" >&2; exit 1; }
# BEFORE, from BENCH_BEFORE, comes with compare.sh; checked before any server starts.
[[ -z ${BENCH_BEFORE:-} || -x ${BENCH_BEFORE:-} ]] || { echo "no enginectl at $BENCH_BEFORE" >&2; exit 1; }
STATE=$(mktemp -d /tmp/bench-sitetosite.XXXXXX)
OUT=$(mktemp -d /tmp/bench-sitetosite-out.XXXXXX)
cleanup() {
    "$ROOT/scripts/test-servers.sh" stop "$STATE" || true
    rm -rf "$STATE" "$OUT"
}
trap cleanup EXIT

"$ROOT/scripts/test-servers.sh" start "$STATE"
# shellcheck disable=SC1091  # written by test-servers.sh
source "$STATE/servers.env"
[[ -n ${OSTREL_VSFTPD_PORT:-} ]] || { echo "vsftpd did not start" >&2; exit 1; }
[[ -n ${OSTREL_PUREFTPD_PORT:-} ]] || { echo "pure-ftpd did not start" >&2; exit 1; }
# shellcheck disable=SC2153  # from servers.env
readonly SOURCE_HOME=$OSTREL_VSFTPD_ROOT
# shellcheck disable=SC2153  # from servers.env
readonly TARGET_HOME=$OSTREL_PUREFTPD_ROOT
# Random bytes written out in full: a file of unwritten extents or zeros would be served
# without the server ever reading a disk block.
head -c "$FILE_BYTES" /dev/urandom >"$SOURCE_HOME/$FILE_NAME"
ORIGINAL_SUM=$(sha256sum <"$SOURCE_HOME/$FILE_NAME")
readonly ORIGINAL_SUM
chown "$OSTREL_VSFTPD_USER:$OSTREL_VSFTPD_USER" "$SOURCE_HOME/$FILE_NAME"
readonly SOURCE="$OSTREL_VSFTPD_USER:$OSTREL_VSFTPD_PASS@127.0.0.1:$OSTREL_VSFTPD_PORT"
readonly TARGET="$OSTREL_PUREFTPD_USER:$OSTREL_PUREFTPD_PASS@127.0.0.1:$OSTREL_PUREFTPD_PORT"

# shellcheck source=bench/compare.sh
source "$ROOT/bench/compare.sh"
ensure_clients

# The copy must be the original, byte for byte; it is removed afterwards.
check_copy() {
    [[ $(sha256sum <"$TARGET_HOME/$FILE_NAME") == "$ORIGINAL_SUM" ]] || { echo "$1: the copy differs" >&2; exit 1; }
    rm -f "$TARGET_HOME/$FILE_NAME"
}

enginectl_fxp() {
    local scheme=$1 ctl=${2:-$ENGINECTL}
    OSTREL_EXTRA_CA_FILE=$OSTREL_TEST_CA XDG_CONFIG_HOME=$OUT/config XDG_CACHE_HOME=$OUT/cache \
        timeout "$RUN_LIMIT" "$ctl" fxp "$scheme://$SOURCE/" "$scheme://$TARGET/" "$FILE_NAME" / \
        >/dev/null 2>"$OUT/err" || { echo "enginectl failed:" >&2; cat "$OUT/err" >&2; exit 1; }
}
# The seconds of one copy (time_client's first figure; the server CPU it adds is one server's).
seconds_of() { local seconds _; read -r seconds _ < <("$@"); echo "$seconds"; }
run_enginectl() {
    rm -f "$TARGET_HOME/$FILE_NAME"
    seconds_of time_client enginectl enginectl_fxp "$1" "${2:-}"
}
# The build before, when one is given; "-" otherwise.
run_before() {
    if [[ -n $BEFORE ]]; then run_enginectl "$1" "$BEFORE"; else echo -; fi
}

# lftp's copy from one URL to the other; FXP=yes lets the servers talk to each other.
lftp_copy() {
    local tls=$1 fxp=$2
    timeout "$RUN_LIMIT" lftp -c "$(lftp_settings "$tls") set ftp:use-fxp $fxp; get ftp://$SOURCE/$FILE_NAME -o ftp://$TARGET/$FILE_NAME" \
        || { echo "lftp failed (ftp:use-fxp $fxp)" >&2; exit 1; }
}
run_lftp() {
    rm -f "$TARGET_HOME/$FILE_NAME"
    seconds_of time_client lftp lftp_copy "$1" "$2"
}

for mode in plain tls; do
    for client in engine fxp relay before; do : >"$OUT/$client-$mode"; done
done
echo "load at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
for ((round = 1; round <= ROUNDS; round++)); do
    for mode in plain tls; do
        tls=0 scheme=ftp
        [[ $mode == tls ]] && tls=1 scheme=ftps
        f=-
        # Each round starts with another client, so that none always runs first.
        if ((round % 2)); then
            e=$(run_enginectl "$scheme")
            [[ $mode == plain ]] && f=$(run_lftp "$tls" yes)
            b=$(run_before "$scheme")
            r=$(run_lftp "$tls" no)
        else
            r=$(run_lftp "$tls" no)
            b=$(run_before "$scheme")
            [[ $mode == plain ]] && f=$(run_lftp "$tls" yes)
            e=$(run_enginectl "$scheme")
        fi
        echo "$e" >>"$OUT/engine-$mode"
        echo "$r" >>"$OUT/relay-$mode"
        [[ $f == - ]] || echo "$f" >>"$OUT/fxp-$mode"
        [[ $f == - ]] || f=$(printf '%.2f' "$f")
        [[ $b == - ]] || echo "$b" >>"$OUT/before-$mode"
        [[ $b == - ]] || b=$(printf '%.2f' "$b")
        printf 'round %d %-5s enginectl %6.2f s (%s MiB/s)   lftp %6s s   lftp relayed %6.2f s (%s MiB/s)   before %6s s\n' \
            "$round" "$mode" "$e" "$(mib_per_s "$e")" "$f" "$r" "$(mib_per_s "$r")" "$b"
    done
done

echo "median over $ROUNDS rounds of a $((FILE_BYTES / 1048576)) MiB copy from vsftpd to pure-ftpd (wall time), load at the end $(cut -d' ' -f1-3 /proc/loadavg):"
for mode in plain tls; do
    e=$(median <"$OUT/engine-$mode")
    r=$(median <"$OUT/relay-$mode")
    if [[ -s $OUT/fxp-$mode ]]; then
        f=$(median <"$OUT/fxp-$mode")
        printf '  %-5s enginectl %.2f s   lftp (server to server) %.2f s   lftp relayed %.2f s   enginectl/lftp %s   enginectl/lftp relayed %s\n' \
            "$mode" "$e" "$f" "$r" "$(ratio "$e" "$f")" "$(ratio "$e" "$r")"
        if awk -v r="$(ratio "$e" "$f")" -v g="$GOAL_RATIO" 'BEGIN { exit !(r <= g) }'; then
            echo "  $mode goal met: enginectl within ${GOAL_RATIO}x lftp's server-to-server time"
        else
            echo "  $mode goal not met: enginectl above ${GOAL_RATIO}x lftp's server-to-server time"
        fi
    else
        printf '  %-5s enginectl %.2f s   lftp relayed %.2f s   enginectl/lftp relayed %s\n' \
            "$mode" "$e" "$r" "$(ratio "$e" "$r")"
    fi
    if [[ -s $OUT/before-$mode ]]; then
        b=$(median <"$OUT/before-$mode")
        printf '  %-5s before %.2f s   enginectl/before %s\n' "$mode" "$b" "$(ratio "$e" "$b")"
    fi
done
