# The shared part of the checks that run the program on a real X server,
# sourced with CHECK set to the check's name: what they need (a missing tool
# or test server skips them), the test vsftpd's settings, a display of their
# own with a window manager, and everything they started stopped at the end.
readonly SKIP=77  # ctest's skip code
pids=()
leftovers=()
finish() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  for path in "${leftovers[@]}"; do rm -rf "$path"; done
}
trap finish EXIT

need_tools() {  # need_tools TOOL...
  for tool; do
    command -v "$tool" >/dev/null || { echo "$CHECK: no $tool"; exit $SKIP; }
  done
}

load_vsftpd() {  # the OSTREL_VSFTPD_* settings of the test servers
  local env_file=${OSTREL_TEST_SERVERS_ENV:-}
  [[ -n $env_file && -f $env_file ]] || { echo "$CHECK: no test servers"; exit $SKIP; }
  # shellcheck disable=SC1090  # written by scripts/test-servers.sh
  source "$env_file"
  [[ -n ${OSTREL_VSFTPD_PORT:-} ]] || { echo "$CHECK: no vsftpd"; exit $SKIP; }
}

start_display() {  # exports DISPLAY: whichever number is free, 1280x800
  exec 3< <(exec Xvfb -displayfd 1 -screen 0 1280x800x24 -nolisten tcp 2>/dev/null)
  pids+=($!)
  local display
  read -r -t 30 display <&3 || { echo "$CHECK: Xvfb did not start"; exit 1; }
  export DISPLAY=:$display
  if command -v openbox >/dev/null; then
    openbox >/dev/null 2>&1 &
    pids+=($!)
  fi
}
