#!/usr/bin/env bash
# A server's file dragged out of the program onto a file manager's folder, on
# a real X server: the folder is our own direct-save drop target, the program
# is started with a URL of the test vsftpd. The drop is answered at once, the
# file then arrives whole in the target's folder by the pane's own download,
# no copy is left in a temporary folder, and the program goes on running.
#   drag-out.sh PROGRAM XDS-TARGET
set -euo pipefail
program=${1:?usage: drag-out.sh PROGRAM XDS-TARGET}
target=${2:?usage: drag-out.sh PROGRAM XDS-TARGET}
# How long the window, the drop's answer and the download may take.
readonly WAIT_SECONDS=${OSTREL_DRAG_OUT_SECONDS:-60}
readonly CHECK=drag-out
# shellcheck source=tests/program/xvfb-check.sh
source "$(dirname "${BASH_SOURCE[0]}")/xvfb-check.sh"
need_tools Xvfb xdotool
load_vsftpd

work=$(mktemp -d /tmp/ostrel-dragout.XXXXXX)
remote=$OSTREL_VSFTPD_ROOT/drag-out-$$
leftovers+=("$work" "$remote")

mkdir -p "$work/home" "$work/run" "$work/drop" "$work/tmp" "$remote"
chmod 700 "$work/run"
head -c 20000000 /dev/urandom >"$remote/big.bin"
chown -R "$OSTREL_VSFTPD_USER" "$remote"

start_display

wait_for() {  # wait_for SECONDS COMMAND...: until the command succeeds
  local tenths=$(($1 * 10)); shift
  for ((i = 0; i < tenths; ++i)); do "$@" && return 0; sleep 0.1; done
  return 1
}

url="ftp://$OSTREL_VSFTPD_USER:$OSTREL_VSFTPD_PASS@127.0.0.1:$OSTREL_VSFTPD_PORT/$(basename "$remote")/"
env -i PATH=/usr/bin:/bin HOME="$work/home" XDG_RUNTIME_DIR="$work/run" TMPDIR="$work/tmp" DISPLAY="$DISPLAY" \
  LANG=C.UTF-8 "$program" "$url" >"$work/program.log" 2>&1 &
app=$!
pids+=($app)
"$target" "$work/drop" 900 560 >"$work/target.log" 2>&1 &
pids+=($!)

window=
find_window() { window=$(xdotool search --name "127.0.0.1" 2>/dev/null | head -n 1); [[ -n $window ]]; }
wait_for "$WAIT_SECONDS" find_window || { echo "drag-out: no window"; cat "$work/program.log"; exit 1; }
# A known place and size, so the server pane's first row lies where the drag starts.
xdotool windowsize --sync "$window" 1100 680 windowmove --sync "$window" 0 0
# The target writes its window's id once it is mapped, which may come after the program's window.
drop=
target_window() { drop=$(awk '/^window/ {print $2}' "$work/target.log"); [[ -n $drop ]]; }
wait_for "$WAIT_SECONDS" target_window || { echo "drag-out: the target made no window"; cat "$work/target.log"; exit 1; }
xdotool windowmove --sync "$drop" 960 560 windowraise "$drop"
# The listing arrives after the title, later on a busy machine: a drag that
# began before the row was there never reaches the target, so it is made again
# until one does (a drag that reached it is never repeated).
drag_row() {
  xdotool mousemove --window "$window" 630 220 click 1
  sleep 0.3
  xdotool mousedown 1
  for step in "650 240" "700 300" "800 400" "900 500" "1000 620" "1100 680" "1110 690"; do
    # shellcheck disable=SC2086  # two coordinates
    xdotool mousemove $step
    sleep 0.15
  done
  xdotool mouseup 1
}
reached() { grep -q '^enter' "$work/target.log"; }
reached_target=0
for ((attempt = 0; attempt < WAIT_SECONDS / 3; ++attempt)); do
  drag_row
  if wait_for 3 reached; then reached_target=1; break; fi
done
((reached_target)) || { echo "drag-out: no drag reached the target"; cat "$work/program.log"; exit 1; }

answered() { grep -q '^answer S' "$work/target.log"; }
wait_for "$WAIT_SECONDS" answered || { echo "drag-out: the drop was not answered"; cat "$work/target.log"; exit 1; }
arrived() { [[ -f $work/drop/big.bin ]] && cmp -s "$work/drop/big.bin" "$remote/big.bin"; }
wait_for "$WAIT_SECONDS" arrived || { echo "drag-out: big.bin did not arrive whole"; ls -la "$work/drop"; exit 1; }
kill -0 "$app" || { echo "drag-out: the program ended"; cat "$work/program.log"; exit 1; }
leftovers=$(find "$work/tmp" -mindepth 1 -maxdepth 1 -name 'ostrel-drag-*' | wc -l)
((leftovers == 0)) || { echo "drag-out: $leftovers temporary copies left"; exit 1; }
echo "drag-out: big.bin arrived in the file manager's folder"
