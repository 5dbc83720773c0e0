#!/usr/bin/env bash
# Installs what is missing, builds the application and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOSTREL_BUILD_TESTS=OFF
# The program and its SSH password-prompt helper, which stands beside it.
cmake --build build --target ostrel PassFetch
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "No display found: starting under a virtual X server (xvfb-run)."
  exec xvfb-run -a ./build/app/ostrel "$@"
fi
exec ./build/app/ostrel "$@"
