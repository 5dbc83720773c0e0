#!/usr/bin/env bash
# SFTP throughput of the engine against OpenSSH's sftp on the same sshd: a 1 GiB
# file downloaded and uploaded with `enginectl sftp://` and with `sftp -b`,
# interleaved (each first in every other round), several rounds, both over a
# key log-in. Prints each run, the median throughputs and their ratio (goal:
# enginectl at least 0.9 of sftp).
#
#   bench/sftp.sh [ENGINECTL]     (default: build-rel/tests/enginectl/enginectl)
#
# Needs root (the test servers make a system user). Starts its own servers in
# a state folder of its own and stops them at the end.
set -euo pipefail

readonly ROOT=$(cd "$(dirname "$0")/.." && pwd)
readonly ENGINECTL=$(realpath "${1:-$ROOT/build-rel/tests/enginectl/enginectl}")
readonly FILE_BYTES=$((1024 * 1024 * 1024))
readonly FILE_NAME=bench-1g.bin
readonly ROUNDS=${BENCH_ROUNDS:-3}

[[ -x $ENGINECTL ]] || { echo "no enginectl at $ENGINECTL (build it or pass its path)" >&2; exit 1; }
STATE=$(mktemp -d /tmp/bench-sftp.XXXXXX)
OUT=$(mktemp -d /tmp/bench-sftp-out.XXXXXX)
cleanup() {
    "$ROOT/scripts/test-servers.sh" stop "$STATE" || true
    rm -rf "$STATE" "$OUT"
}
trap cleanup EXIT

"$ROOT/scripts/test-servers.sh" start "$STATE"
# shellcheck disable=SC1091  # written by test-servers.sh
source "$STATE/servers.env"
[[ -n ${OSTREL_SSHD_KEYPORT:-} ]] || { echo "sshd did not start" >&2; exit 1; }
readonly HOME_DIR=$OSTREL_SSHD_ROOT
readonly USER_NAME=$OSTREL_SSHD_USER
readonly PORT=$OSTREL_SSHD_KEYPORT
head -c "$FILE_BYTES" /dev/urandom >"$OUT/$FILE_NAME"
cp "$OUT/$FILE_NAME" "$HOME_DIR/$FILE_NAME"
chown "$USER_NAME:$USER_NAME" "$HOME_DIR/$FILE_NAME"
mkdir -p "$HOME_DIR/up-engine" "$HOME_DIR/up-sftp"
chown "$USER_NAME:$USER_NAME" "$HOME_DIR/up-engine" "$HOME_DIR/up-sftp"
mkdir -p "$OUT/down-engine" "$OUT/down-sftp"

# Both clients run the same ssh with the same key and known host.
KEY_LINE=$(cut -d' ' -f1,2 "$OSTREL_SSHD_HOSTKEY")
echo "[127.0.0.1]:$PORT $KEY_LINE" >"$OUT/known_hosts"
cat >"$OUT/ssh_config" <<CONF
Host *
    UserKnownHostsFile $OUT/known_hosts
    GlobalKnownHostsFile /dev/null
    IdentityFile $OSTREL_SSHD_CLIENTKEY
    IdentitiesOnly yes
CONF
# The engine's own ssh look-up takes the test stand-in beside enginectl when it is there;
# it reads this variable. Without the stand-in, ssh reads ~/.ssh/config: point it here too.
export OSTREL_TEST_SSH_CONFIG=$OUT/ssh_config
[[ -x $(dirname "$ENGINECTL")/ssh ]] || { echo "no ssh stand-in beside $ENGINECTL" >&2; exit 1; }

# shellcheck source=bench/compare.sh
source "$ROOT/bench/compare.sh"

seconds_of() { awk -v a="$1" -v b="$2" 'BEGIN { print b - a }'; }

# timed RESULT WHAT COMMAND...: runs the command, checks that RESULT holds the source file's
# bytes, and prints the seconds it took.
timed() {
    local result=$1 what=$2 start end
    shift 2
    rm -f "$result"
    # The previous transfer's written pages go to disk first, not during this one.
    sync
    start=$(now)
    "$@" >/dev/null
    end=$(now)
    cmp -s "$result" "$OUT/$FILE_NAME" || { echo "$what: the copy differs" >&2; exit 1; }
    seconds_of "$start" "$end"
}
engine() { XDG_CONFIG_HOME=$OUT/config XDG_CACHE_HOME=$OUT/cache "$ENGINECTL" "sftp://$USER_NAME@127.0.0.1:$PORT/" "$@"; }
openssh() { echo "$1" | sftp -q -F "$OUT/ssh_config" -P "$PORT" -b - "$USER_NAME@127.0.0.1"; }

engine_get() { timed "$OUT/down-engine/$FILE_NAME" "enginectl get" engine get "$FILE_NAME" "$OUT/down-engine"; }
sftp_get() { timed "$OUT/down-sftp/$FILE_NAME" "sftp get" openssh "get $FILE_NAME $OUT/down-sftp/$FILE_NAME"; }
engine_put() { timed "$HOME_DIR/up-engine/$FILE_NAME" "enginectl put" engine put "$OUT/$FILE_NAME" up-engine; }
sftp_put() { timed "$HOME_DIR/up-sftp/$FILE_NAME" "sftp put" openssh "put $OUT/$FILE_NAME up-sftp/$FILE_NAME"; }

for what in get put; do : >"$OUT/engine-$what"; : >"$OUT/sftp-$what"; done
for ((round = 1; round <= ROUNDS; round++)); do
    for what in get put; do
        # Each client goes first in every other round.
        if ((round % 2)); then
            e=$("engine_$what")
            s=$("sftp_$what")
        else
            s=$("sftp_$what")
            e=$("engine_$what")
        fi
        echo "$e" >>"$OUT/engine-$what"
        echo "$s" >>"$OUT/sftp-$what"
        printf 'round %d %s  enginectl %6.2f s (%s MiB/s)   sftp %6.2f s (%s MiB/s)\n' \
            "$round" "$what" "$e" "$(mib_per_s "$e")" "$s" "$(mib_per_s "$s")"
    done
done

echo "median over $ROUNDS rounds of a $((FILE_BYTES / 1048576)) MiB file:"
for what in get put; do
    e=$(median <"$OUT/engine-$what")
    s=$(median <"$OUT/sftp-$what")
    printf '  %-4s enginectl %s MiB/s   sftp %s MiB/s   enginectl/sftp %s (goal 0.90)\n' "$what" \
        "$(mib_per_s "$e")" "$(mib_per_s "$s")" "$(awk -v e="$e" -v s="$s" 'BEGIN { printf "%.2f", s / e }')"
done
