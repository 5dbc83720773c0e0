#!/usr/bin/env bash
# Wall time of a copy out of an archive pane against the archive programs
# themselves: a zip and a gzip tar of one 64 MiB file and a folder of 100
# small files; the file alone ("one") and both ("tree") are copied into an
# empty folder by unzip or tar (the peer),
# by the archive object through the archive location, and by the archive
# object through the program's own extraction, interleaved over several
# rounds. Prints each run and the medians. The first round's copies are
# compared with the source.
#
#   bench/archivecopy.sh [BENCH_ARCHIVECOPY]   (default: build-rel/bench/bench_archivecopy)
#
# BENCH_ROUNDS (default 3), BENCH_FILES (100) and BENCH_BIG_MIB (64) change the run.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
readonly ROOT
BENCH=$(realpath "${1:-$ROOT/build-rel/bench/bench_archivecopy}")
readonly BENCH
readonly ROUNDS=${BENCH_ROUNDS:-3}
readonly FILES=${BENCH_FILES:-100}
readonly BIG_MIB=${BENCH_BIG_MIB:-64}

[[ -x $BENCH ]] || { echo "no bench_archivecopy at $BENCH (build it or pass its path)" >&2; exit 1; }
WORK=$(mktemp -d /var/tmp/bench-archivecopy.XXXXXX)
readonly WORK
trap 'rm -rf "$WORK"' EXIT

now() { date +%s.%N; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

mkdir -p "$WORK/src/dir"
head -c $((BIG_MIB << 20)) /dev/urandom > "$WORK/src/big.bin"
for ((i = 0; i < FILES; i++)); do head -c $((100 + i * 37)) /dev/urandom > "$WORK/src/dir/f$i.bin"; done
(cd "$WORK/src" && zip -q -r "$WORK/a.zip" big.bin dir && tar -czf "$WORK/a.tgz" big.bin dir)

declare -A times
echo "load: $(uptime)"
for ((round = 1; round <= ROUNDS; round++)); do
    for kind in zip tgz; do
        for what in one tree; do
            members=(big.bin); [[ $what == tree ]] && members=(big.bin dir/)
            for who in peer location program; do
                out="$WORK/out-$kind-$what-$who"
                rm -rf "$out" && mkdir -p "$out"
                start=$(now)
                case $who in
                    peer)
                        if [[ $kind == zip ]]; then
                            if [[ $what == tree ]]; then unzip -q -o "$WORK/a.zip" big.bin 'dir/*' -d "$out"
                            else unzip -q -o "$WORK/a.zip" big.bin -d "$out"; fi
                        else
                            tar -xzf "$WORK/a.tgz" -C "$out" "${members[@]%/}"
                        fi ;;
                    *) "$BENCH" "$who" "$WORK/a.$kind" "$out" "${members[@]}" >/dev/null ;;
                esac
                took=$(awk -v a="$start" -v b="$(now)" 'BEGIN { printf "%.3f", b - a }')
                echo "round $round $kind $what $who $took s"
                times[$kind-$what-$who]+="$took "
                if ((round == 1)); then
                    for item in "${members[@]%/}"; do
                        diff -r "$WORK/src/$item" "$out/$item" >/dev/null || { echo "$kind $what $who: $item differs" >&2; exit 1; }
                    done
                fi
            done
        done
    done
done
for kind in zip tgz; do
    for what in one tree; do
        for who in peer location program; do
            echo "median $kind $what $who $(tr ' ' '\n' <<<"${times[$kind-$what-$who]}" | grep . | median) s"
        done
    done
done
echo "load: $(uptime)"
