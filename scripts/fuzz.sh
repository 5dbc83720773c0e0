#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a short while
# (FUZZ_SECONDS, 60 by default), seeded with the committed fixtures.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
if ! command -v clang++ >/dev/null || ! dpkg-query -W -f='${Status}' libclang-rt-14-dev 2>/dev/null | grep -q "install ok installed"; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq clang libclang-rt-14-dev
fi
seconds=${FUZZ_SECONDS:-60}
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DOSTREL_FUZZ=ON -DOSTREL_BUILD_APP=OFF >/dev/null
cmake --build build-fuzz --target fuzz_serverinfo
corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
cp tests/data/serverinfo.bin "$corpus/"
./build-fuzz/tests/fuzz/fuzz_serverinfo -max_total_time="$seconds" "$corpus"
