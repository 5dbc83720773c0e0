#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a short while
# (FUZZ_SECONDS, 60 by default), seeded with the committed fixtures, in the
# build folder FUZZ_BUILD_DIR (build-fuzz by default).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
if ! command -v clang++ >/dev/null || ! dpkg-query -W -f='${Status}' libclang-rt-14-dev 2>/dev/null | grep -q "install ok installed"; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq clang libclang-rt-14-dev
fi
seconds=${FUZZ_SECONDS:-60}
build=${FUZZ_BUILD_DIR:-build-fuzz}
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DOSTREL_FUZZ=ON -DOSTREL_BUILD_APP=OFF >/dev/null
cmake --build "$build" --target fuzz_serverinfo fuzz_listing
corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
mkdir -p "$corpus/serverinfo" "$corpus/listing"
cp tests/data/serverinfo.bin "$corpus/serverinfo/"
"./$build/tests/fuzz/fuzz_serverinfo" -max_total_time="$seconds" "$corpus/serverinfo"
# One target for the listing parsers; the first byte of an input picks the parser.
cp tests/fuzz/listing-seeds/* "$corpus/listing/"
"./$build/tests/fuzz/fuzz_listing" -max_total_time="$seconds" -max_len=4096 "$corpus/listing"
