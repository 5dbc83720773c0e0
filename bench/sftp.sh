#!/usr/bin/env bash
# SFTP wall time of the engine against OpenSSH's sftp on the same sshd, in the same run: a 1 GiB
# file and a folder of 1,000 files of 4 KiB, each downloaded and uploaded with `enginectl sftp://`
# and with `sftp -b`, interleaved (each first in every other round), several rounds, both over a
# key log-in with the same ssh, key and known host. Prints each run, the medians and the ratio
# enginectl/sftp of the wall times (goals: at most 1.0 for the large file and for the small ones
# down, 1.2 for the small ones up).
#
# The engine takes the read and write lengths the server tells (limits@openssh.com; 32 KiB when it
# tells none), with 33 READs and 32 WRITEs in flight. A last set of rounds runs the large file
# again with other pipeline depths (enginectl --sftp-requests), to show what the depth changes.
#
#   bench/sftp.sh [ENGINECTL]     (default: build-rel/tests/enginectl/enginectl)
#
# BENCH_ROUNDS (3) rounds; BENCH_DEPTHS ("16 32 64", empty for none) the depths of the last set;
# BENCH_SETS ("big small") which sets run ("small" alone skips the large file and the last set).
# BENCH_BEFORE=PATH: a second enginectl (the build before a change, with its ssh stand-in beside
# it) runs in the same rounds, its place in the order turning with the others, so a change is
# measured before and after under the same load.
# Needs root (the test servers make a system user). Starts its own servers in a state folder of
# its own and stops them at the end.
set -euo pipefail

readonly ROOT=$(cd "$(dirname "$0")/.." && pwd)
readonly ENGINECTL=$(realpath "${1:-$ROOT/build-rel/tests/enginectl/enginectl}")
readonly BIG_BYTES=$((1024 * 1024 * 1024))
readonly BIG_NAME=bench-1g.bin
readonly SMALL_COUNT=1000
readonly SMALL_BYTES=4096
readonly SMALL_NAME=bench-small
readonly ROUNDS=${BENCH_ROUNDS:-3}
readonly DEPTHS=${BENCH_DEPTHS-"16 32 64"}
readonly SETS=${BENCH_SETS:-"big small"}
BEFORE=""
[[ -n ${BENCH_BEFORE:-} ]] && BEFORE=$(realpath "$BENCH_BEFORE")
readonly BEFORE
has_set() { [[ " $SETS " == *" $1 "* ]]; }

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

# The sources: the large file and the small ones, locally and on the server.
if has_set big; then
    head -c "$BIG_BYTES" /dev/urandom >"$OUT/$BIG_NAME"
    cp "$OUT/$BIG_NAME" "$HOME_DIR/$BIG_NAME"
    chown "$USER_NAME:$USER_NAME" "$HOME_DIR/$BIG_NAME"
fi
mkdir -p "$OUT/$SMALL_NAME"
for ((i = 0; i < SMALL_COUNT; i++)); do head -c "$SMALL_BYTES" /dev/urandom >"$OUT/$SMALL_NAME/f$i.bin"; done
cp -r "$OUT/$SMALL_NAME" "$HOME_DIR/$SMALL_NAME"
chown -R "$USER_NAME:$USER_NAME" "$HOME_DIR/$SMALL_NAME"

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
[[ -z $BEFORE || -x $(dirname "$BEFORE")/ssh ]] || { echo "no ssh stand-in beside $BEFORE" >&2; exit 1; }

seconds_of() { awk -v a="$1" -v b="$2" 'BEGIN { print b - a }'; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
mib_per_s() { awk -v b="$1" -v t="$2" 'BEGIN { printf "%.1f", b / 1048576 / t }'; }

# timed RESULT SOURCE WHAT COMMAND...: runs the command after clearing RESULT, checks that RESULT
# holds SOURCE's bytes (a file or a folder), and prints the seconds it took.
timed() {
    local result=$1 source=$2 what=$3 start end
    shift 3
    rm -rf "$result"
    # The previous transfer's written pages go to disk first, not during this one.
    sync
    start=$(now_s)
    "$@" >/dev/null 2>"$OUT/last.err" || { echo "$what failed:" >&2; cat "$OUT/last.err" >&2; exit 1; }
    end=$(now_s)
    if [[ -d $source ]]; then
        diff -r -q "$source" "$result" >/dev/null || { echo "$what: the copy differs" >&2; exit 1; }
    else
        cmp -s "$result" "$source" || { echo "$what: the copy differs" >&2; exit 1; }
    fi
    # A checked copy goes at once: the run needs room for the sources and one copy.
    rm -rf "$result"
    seconds_of "$start" "$end"
}
now_s() { date +%s.%N; }
engine() {
    XDG_CONFIG_HOME=$OUT/config XDG_CACHE_HOME=$OUT/cache "${CTL:-$ENGINECTL}" ${DEPTH:+--sftp-requests "$DEPTH"} \
        "sftp://$USER_NAME@127.0.0.1:$PORT" "$@"
}
before() { CTL=$BEFORE engine "$@"; }
openssh() { echo "$1" | sftp -q -F "$OUT/ssh_config" -P "$PORT" -b - "$USER_NAME@127.0.0.1"; }

prepare_targets() {
    local side
    for side in engine sftp before; do
        rm -rf "$HOME_DIR/up-$side" "$OUT/down-$side"
        mkdir -p "$HOME_DIR/up-$side" "$OUT/down-$side"
        chown "$USER_NAME:$USER_NAME" "$HOME_DIR/up-$side"
    done
}

big_engine_get() { timed "$OUT/down-engine/$BIG_NAME" "$OUT/$BIG_NAME" "enginectl get" engine get "$BIG_NAME" "$OUT/down-engine"; }
big_sftp_get() { timed "$OUT/down-sftp/$BIG_NAME" "$OUT/$BIG_NAME" "sftp get" openssh "get $BIG_NAME $OUT/down-sftp/$BIG_NAME"; }
big_engine_put() { timed "$HOME_DIR/up-engine/$BIG_NAME" "$OUT/$BIG_NAME" "enginectl put" engine put "$OUT/$BIG_NAME" up-engine; }
big_sftp_put() { timed "$HOME_DIR/up-sftp/$BIG_NAME" "$OUT/$BIG_NAME" "sftp put" openssh "put $OUT/$BIG_NAME up-sftp/$BIG_NAME"; }
small_engine_get() { timed "$OUT/down-engine/$SMALL_NAME" "$OUT/$SMALL_NAME" "enginectl get" engine get "$SMALL_NAME" "$OUT/down-engine"; }
small_sftp_get() { timed "$OUT/down-sftp/$SMALL_NAME" "$OUT/$SMALL_NAME" "sftp get" openssh "get -r $SMALL_NAME $OUT/down-sftp/$SMALL_NAME"; }
small_engine_put() { timed "$HOME_DIR/up-engine/$SMALL_NAME" "$OUT/$SMALL_NAME" "enginectl put" engine put "$OUT/$SMALL_NAME" up-engine; }
small_sftp_put() { timed "$HOME_DIR/up-sftp/$SMALL_NAME" "$OUT/$SMALL_NAME" "sftp put" openssh "put -r $OUT/$SMALL_NAME up-sftp/$SMALL_NAME"; }
big_before_get() { timed "$OUT/down-before/$BIG_NAME" "$OUT/$BIG_NAME" "before get" before get "$BIG_NAME" "$OUT/down-before"; }
big_before_put() { timed "$HOME_DIR/up-before/$BIG_NAME" "$OUT/$BIG_NAME" "before put" before put "$OUT/$BIG_NAME" up-before; }
small_before_get() { timed "$OUT/down-before/$SMALL_NAME" "$OUT/$SMALL_NAME" "before get" before get "$SMALL_NAME" "$OUT/down-before"; }
small_before_put() { timed "$HOME_DIR/up-before/$SMALL_NAME" "$OUT/$SMALL_NAME" "before put" before put "$OUT/$SMALL_NAME" up-before; }

prepare_targets
SIDES="engine sftp"
[[ -n $BEFORE ]] && SIDES="engine sftp before"
for set in $SETS; do for what in get put; do for side in $SIDES; do : >"$OUT/$side-$set-$what"; done; done; done
for ((round = 1; round <= ROUNDS; round++)); do
    # Each side takes every place in the order in turn (first in round 1, second in round 2, ...).
    read -ra order <<<"$SIDES"
    for ((turn = 1; turn < round; turn++)); do order=("${order[@]:1}" "${order[0]}"); done
    for set in $SETS; do
        for what in get put; do
            declare -A took=()
            for side in "${order[@]}"; do took[$side]=$("${set}_${side}_$what"); done
            for side in $SIDES; do echo "${took[$side]}" >>"$OUT/$side-$set-$what"; done
            line=$(printf 'round %d %-5s %s  enginectl %7.2f s   sftp %7.2f s   ratio %s' \
                "$round" "$set" "$what" "${took[engine]}" "${took[sftp]}" "$(ratio "${took[engine]}" "${took[sftp]}")")
            [[ -n $BEFORE ]] && line+=$(printf '   before %7.2f s   ratio %s' "${took[before]}" \
                "$(ratio "${took[before]}" "${took[sftp]}")")
            echo "$line"
            unset took
        done
    done
done

echo "median over $ROUNDS rounds (wall time, enginectl/sftp), load $(cut -d' ' -f1-3 /proc/loadavg):"
for set in $SETS; do
    goal=1.0
    label="1 GiB file"
    bytes=$BIG_BYTES
    if [[ $set == small ]]; then
        goal=1.2
        label="$SMALL_COUNT files of $SMALL_BYTES B"
        bytes=$((SMALL_COUNT * SMALL_BYTES))
    fi
    for what in get put; do
        e=$(median <"$OUT/engine-$set-$what")
        s=$(median <"$OUT/sftp-$set-$what")
        # The small files are held to sftp's own time downwards, to 1.2 of it upwards.
        [[ $set == small && $what == get ]] && goal=1.0
        [[ $set == small && $what == put ]] && goal=1.2
        printf '  %-22s %s  enginectl %7.2f s (%s MiB/s)   sftp %7.2f s (%s MiB/s)   ratio %s (goal %s)\n' \
            "$label" "$what" "$e" "$(mib_per_s "$bytes" "$e")" "$s" "$(mib_per_s "$bytes" "$s")" \
            "$(ratio "$e" "$s")" "$goal"
        if [[ -n $BEFORE ]]; then
            b=$(median <"$OUT/before-$set-$what")
            printf '  %-22s %s  before    %7.2f s (%s MiB/s)   ratio %s\n' "$label" "$what" "$b" \
                "$(mib_per_s "$bytes" "$b")" "$(ratio "$b" "$s")"
        fi
    done
done

# The large file again with deeper pipelines: what the fixed depth costs.
has_set big && [[ -n $DEPTHS ]] || exit 0
echo "the 1 GiB file with other pipeline depths (enginectl --sftp-requests, median of $ROUNDS):"
for depth in $DEPTHS; do
    for what in get put; do
        : >"$OUT/depth-$what"
        for ((round = 1; round <= ROUNDS; round++)); do DEPTH=$depth "big_engine_$what" >>"$OUT/depth-$what"; done
        e=$(median <"$OUT/depth-$what")
        s=$(median <"$OUT/sftp-big-$what")
        printf '  depth %3d %s  enginectl %7.2f s   ratio to sftp %s\n' "$depth" "$what" "$e" "$(ratio "$e" "$s")"
    done
done
