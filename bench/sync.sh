#!/usr/bin/env bash
# Folder synchronisation of the engine against lftp's mirror and rclone: a
# tree of 10,000 files in 100 folders on a local pure-ftpd (BENCH_SERVER=vsftpd
# or proftpd for another of the test servers) and its copy on the local disk,
# 1 % of the files changed on the side synchronised from. One way down
# (`enginectl sync LOCAL REMOTE` against `lftp -c "mirror --only-newer"` and
# `rclone copy REMOTE LOCAL`) and one way up (`sync --direction up` against
# `mirror -R --only-newer` and `rclone copy LOCAL REMOTE`), on the same trees
# in the same run, interleaved (each round starts with another client),
# several rounds. rclone runs with its own defaults (8 checkers, 4 transfers)
# from a throw-away configuration in the run's folder. Every run starts from
# the same two trees and is checked with `diff -r` afterwards. Prints each
# run, the medians and enginectl's wall time as a share of each peer's.
#
#   bench/sync.sh [ENGINECTL]     (default: build-rel/tests/enginectl/enginectl)
#
# BENCH_BEFORE=PATH (read by compare.sh) runs a second enginectl, the build before a change, as
# "before" in the same rounds, each run from fresh trees like the others.
#
# lftp asks the server for every file's exact time (MDTM) where the listing
# gives minutes; BENCH_LFTP_SET="set ftp:use-mdtm off;" compares it on the
# listing's times alone, as enginectl does.
#
# Needs root (the test servers make a system user). Starts its own servers in
# a state folder of its own and stops them at the end.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
readonly ROOT
ENGINECTL=$(realpath "${1:-$ROOT/build-rel/tests/enginectl/enginectl}")
readonly ENGINECTL
readonly FOLDERS=100
readonly FILES_PER_FOLDER=100
readonly FILE_BYTES=4096
readonly CHANGED_EVERY=100  # one file in this many is changed: 1 %
readonly ROUNDS=${BENCH_ROUNDS:-3}
readonly TREE=bench-tree
# The server the clients talk to: pureftpd, vsftpd or proftpd.
readonly BENCH_SERVER=${BENCH_SERVER:-pureftpd}

[[ -x $ENGINECTL ]] || { echo "no enginectl at $ENGINECTL (build it or pass its path)" >&2; exit 1; }
STATE=$(mktemp -d /tmp/bench-sync.XXXXXX)
WORK=$(mktemp -d /tmp/bench-sync-work.XXXXXX)
cleanup() {
    "$ROOT/scripts/test-servers.sh" stop "$STATE" || true
    server_cgroup_remove 2>/dev/null || true  # defined once compare.sh is read
    rm -rf "$STATE" "$WORK"
}
trap cleanup EXIT

"$ROOT/scripts/test-servers.sh" start "$STATE"
# shellcheck disable=SC1091  # written by test-servers.sh
source "$STATE/servers.env"
# shellcheck source=bench/compare.sh
source "$ROOT/bench/compare.sh"
use_server "$BENCH_SERVER"
readonly REMOTE=$SERVER_ROOT/$TREE
readonly LOCAL=$WORK/local
readonly BASE=$WORK/base        # the tree as both sides hold it
readonly CHANGED=$WORK/changed  # the changed files, by relative path
readonly AUTH="$SERVER_USER:$SERVER_PASS"
readonly LFTP_AUTH="$SERVER_USER,$SERVER_PASS"  # lftp: -u user,password
readonly SERVER="127.0.0.1:$SERVER_PORT"

ensure_clients
rclone_remote "$WORK" bench ftp host=127.0.0.1 "port=$SERVER_PORT" "user=$SERVER_USER" "pass=$SERVER_PASS"

# The base tree: random bytes, a day old, so that every listing shows the
# time of day and both sides compare as the same. The changed files are an
# hour old: newer than the base by far more than the listing's minute.
make_trees() {
    local folder
    mkdir -p "$BASE" "$CHANGED"
    for ((folder = 0; folder < FOLDERS; folder++)); do
        mkdir "$BASE/folder $folder"
        head -c $((FILES_PER_FOLDER * FILE_BYTES)) /dev/urandom |
            (cd "$BASE/folder $folder" && split -b "$FILE_BYTES" -a 3 -d - "file ")
    done
    find "$BASE" -exec touch -d "1 day ago" {} +
    local i=0 file
    while IFS= read -r -d '' file; do
        if ((i++ % CHANGED_EVERY == 0)); then
            mkdir -p "$CHANGED/$(dirname "$file")"
            head -c "$FILE_BYTES" /dev/urandom >"$CHANGED/$file"
            touch -d "1 hour ago" "$CHANGED/$file"
        fi
    done < <(cd "$BASE" && find . -type f -print0 | sort -z)
}

# Both sides as the base holds them, then the changed files on the side
# synchronised from ("remote" for down, "local" for up).
reset_trees() {
    local source=$1
    rm -rf "$REMOTE" "$LOCAL"
    cp -a "$BASE" "$REMOTE"
    cp -a "$BASE" "$LOCAL"
    if [[ $source == remote ]]; then cp -a "$CHANGED/." "$REMOTE/"; else cp -a "$CHANGED/." "$LOCAL/"; fi
    chown -R "$SERVER_USER:$SERVER_USER" "$REMOTE"
    # Every run is a first synchronisation: what enginectl remembers of the run before (the
    # trees as they were left) would tell it that the reset files changed on both sides.
    rm -rf "$WORK/config" "$WORK/cache"
    sync
}

# After a run the two trees hold the same files.
check_trees() {
    diff -r "$LOCAL" "$REMOTE" >"$WORK/diff" || { echo "$1: the trees still differ:" >&2; head "$WORK/diff" >&2; exit 1; }
}

# enginectl_sync BINARY [OPTIONS...]
enginectl_sync() {
    local binary=$1
    shift
    OSTREL_EXTRA_CA_FILE=$OSTREL_TEST_CA XDG_CONFIG_HOME=$WORK/config XDG_CACHE_HOME=$WORK/cache \
        "$binary" "ftp://$AUTH@$SERVER/" sync "$LOCAL" "/$TREE" "$@" >"$WORK/out" 2>"$WORK/err" ||
        { echo "enginectl failed:" >&2; cat "$WORK/err" >&2; exit 1; }
}

lftp_mirror() {
    lftp -c "set ftp:ssl-allow no; ${BENCH_LFTP_SET:-} open -u '$LFTP_AUTH' ftp://$SERVER; $*"
}

# time_run NAME DIRECTION: one synchronisation from fresh trees; prints its seconds.
time_run() {
    local name=$1 direction=$2 start end
    if [[ $direction == down ]]; then reset_trees remote; else reset_trees local; fi
    start=$(now)
    case $name-$direction in
        enginectl-down) enginectl_sync "$ENGINECTL" ;;
        enginectl-up) enginectl_sync "$ENGINECTL" --direction up ;;
        before-down) enginectl_sync "$BEFORE" ;;
        before-up) enginectl_sync "$BEFORE" --direction up ;;
        lftp-down) lftp_mirror "mirror --only-newer '/$TREE' '$LOCAL'" ;;
        lftp-up) lftp_mirror "mirror -R --only-newer '$LOCAL' '/$TREE'" ;;
        rclone-down) rclone copy "bench:/$TREE" "$LOCAL" >"$WORK/out" 2>&1 || { cat "$WORK/out" >&2; exit 1; } ;;
        rclone-up) rclone copy "$LOCAL" "bench:/$TREE" >"$WORK/out" 2>&1 || { cat "$WORK/out" >&2; exit 1; } ;;
    esac
    end=$(now)
    check_trees "$name $direction"
    awk -v a="$start" -v b="$end" 'BEGIN { print b - a }'
}

make_trees
CLIENTS=(enginectl lftp rclone)
[[ -z $BEFORE ]] || CLIENTS+=(before)
readonly CLIENTS
for direction in down up; do
    for client in "${CLIENTS[@]}"; do : >"$WORK/$client-$direction"; done
done
for ((round = 1; round <= ROUNDS; round++)); do
    for direction in down up; do
        line=$(printf 'round %d %-4s' "$round" "$direction")
        # Each round starts with another client, so that none always runs first.
        for ((i = 0; i < ${#CLIENTS[@]}; i++)); do
            client=${CLIENTS[$(((round - 1 + i) % ${#CLIENTS[@]}))]}
            time_run "$client" "$direction" >>"$WORK/$client-$direction"
        done
        for client in "${CLIENTS[@]}"; do line+=$(printf '   %s %6.2f s' "$client" "$(tail -1 "$WORK/$client-$direction")"); done
        echo "$line"
    done
done

echo "median over $ROUNDS rounds with $BENCH_SERVER, $((FOLDERS * FILES_PER_FOLDER)) files in $FOLDERS folders, $((FOLDERS * FILES_PER_FOLDER / CHANGED_EVERY)) changed (wall time):"
for direction in down up; do
    e=$(median <"$WORK/enginectl-$direction")
    l=$(median <"$WORK/lftp-$direction")
    r=$(median <"$WORK/rclone-$direction")
    printf '  %-4s enginectl %.2f s   lftp %.2f s   rclone %.2f s   enginectl/lftp %s   enginectl/rclone %s' \
        "$direction" "$e" "$l" "$r" "$(ratio "$e" "$l")" "$(ratio "$e" "$r")"
    if [[ -n $BEFORE ]]; then
        b=$(median <"$WORK/before-$direction")
        printf '   before %.2f s   enginectl/before %s' "$b" "$(ratio "$e" "$b")"
    fi
    printf '\n'
done
echo "  load at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
