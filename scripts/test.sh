#!/usr/bin/env bash
# Installs what is missing, builds the whole tree in a clean build folder and
# runs the test suite with CTest, the real FTP servers of scripts/test-servers.sh
# started around it; before that runs the core, platform, engine, transfer, protocol and
# file-tool tests (the transfer rules over every protocol, and SFTP's own) under
# ThreadSanitizer and the core, platform, engine, transfer, protocol, address-book and file-tool
# tests under AddressSanitizer.
#
# --quick, for local work: no installing, an incremental build of everything in
# build-quick (kept between runs) and one run of the suite, the servers started
# around it. OSTREL_BUILD_JOBS limits the build's jobs (default: one per core).
set -euo pipefail
cd "$(dirname "$0")/.."
quick=false
case ${1:-} in
  --quick) quick=true ;;
  "") ;;
  *) echo "usage: test.sh [--quick]" >&2; exit 2 ;;
esac
$quick || ./scripts/install-deps.sh

jobs=${OSTREL_BUILD_JOBS:-$(nproc)}
# The compiler cache (when installed) keys files by paths relative to the checkout, so a fresh
# clone in another folder still finds what an earlier build compiled.
export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=true
# Most tests wait on servers and child processes rather than compute, so twice as many run as
# there are cores (at least eight): a two-core machine is not held up by a few slow waits.
test_jobs=$((jobs * 2 > 8 ? jobs * 2 : 8))
# The servers size their passive port ranges for this many jobs at once.
export OSTREL_TEST_JOBS=$test_jobs
run_suite() {  # build-dir, targets ("" = all), extra cmake args..., then "--" and ctest args
  local dir=$1 targets=$2; shift 2
  local cmake_args=()
  while (($#)) && [[ $1 != -- ]]; do cmake_args+=("$1"); shift; done
  shift || true
  rm -rf "$dir"
  # Warnings are errors in every build of the test run.
  cmake -S . -B "$dir" -G Ninja -DOSTREL_WERROR=ON "${cmake_args[@]}" >/dev/null
  # shellcheck disable=SC2086  # targets is a word list on purpose
  cmake --build "$dir" -j "$jobs" ${targets:+--target $targets}
  ctest --test-dir "$dir" --output-on-failure -j "$test_jobs" "$@"
}

# The full suite needs the real FTP servers; they are stopped by process id however the run ends.
servers_state=$(mktemp -d /tmp/ostrel-test-servers.XXXXXX)
stop_servers() {
  ./scripts/test-servers.sh stop "$servers_state" || echo "test.sh: stopping the test servers failed" >&2
  rm -rf "$servers_state"
}
trap stop_servers EXIT
trap 'exit 1' INT TERM HUP  # so the EXIT trap runs on these too
./scripts/test-servers.sh start "$servers_state"
export OSTREL_TEST_SERVERS_ENV=$servers_state/servers.env

export QT_QPA_PLATFORM=offscreen

if $quick; then
  cmake -S . -B build-quick -G Ninja -DCMAKE_BUILD_TYPE=Debug -DOSTREL_WERROR=ON >/dev/null
  cmake --build build-quick -j "$jobs"
  ctest --test-dir build-quick --output-on-failure -j "$test_jobs"
  exit
fi

# The sanitizer builds keep line tables only (-g1): their reports still name file and line, and
# they compile about a quarter faster than with full debugging information.
sanitizer_debug=(-DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1)
# A sanitizer's process start costs about a quarter of a second of processor time, more than most
# tests take: there each test suite runs in one process (the full suite below runs each test alone).
sanitizer_debug+=(-DOSTREL_TEST_GROUPS=ON)
# The runs of a test program again under another language and zone check dates, not memory or
# threads: the full suite runs them.
locale_reruns='\.(de_DE|Kathmandu)$'

# Threads, the channel, the engine's and the archives' workers (with the real servers and the
# scripted peers) under ThreadSanitizer; everything that reads
# untrusted bytes (records, replies, listings, the cache, Bonjour reports,
# dragged address-book entries, SFTP packets, archive listings and the engine messages a
# window reads) under AddressSanitizer.
run_suite build-tsan "test_core test_platform test_engine test_transfer test_transfer_local test_protocols test_protocols_sftp test_tools" \
  -DCMAKE_BUILD_TYPE=Debug "${sanitizer_debug[@]}" -DOSTREL_BUILD_APP=OFF -DOSTREL_BUILD_BENCH=OFF -DOSTREL_SANITIZE=thread \
  -- -R '^(core|platform|engine|transfer|protocols|tools)\.' -E "$locale_reruns"
# The window layer's own tests too (panes, tabs, drags, the command layer), where freed panes and
# views once went unseen; the font library's lifelong allocations are not ours to report.
export LSAN_OPTIONS="suppressions=$PWD/tests/sanitizers/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
run_suite build-asan "test_core test_platform test_engine test_transfer test_transfer_local test_addressbook test_addressbook_window test_protocols test_protocols_sftp test_wnd test_tools test_browser test_window test_app" \
  -DCMAKE_BUILD_TYPE=Debug "${sanitizer_debug[@]}" -DOSTREL_BUILD_BENCH=OFF -DOSTREL_SANITIZE=address \
  -- -R '^(core|platform|engine|transfer|addressbook|addressbook_window|protocols|wnd|tools|browser|window|app)\.' -E "$locale_reruns"

# The full suite last, so its summary closes the run.
run_suite build-test "" -DCMAKE_BUILD_TYPE=Release --
