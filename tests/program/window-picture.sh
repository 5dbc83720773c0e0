#!/usr/bin/env bash
# The picture of the window the README shows, taken from the real program on a
# real X server: Xvfb at 1280x800, the program started with a URL of the test
# vsftpd, a local pane on a small home folder and a server pane on a folder of
# its own, and the window grabbed once both panes have listed. The picture goes
# to SCREENSHOTS/window.png; docs/window.png is a copy of it.
#   window-picture.sh PROGRAM SCREENSHOTS
set -euo pipefail
program=${1:?usage: window-picture.sh PROGRAM SCREENSHOTS}
shots=${2:?usage: window-picture.sh PROGRAM SCREENSHOTS}
# How long the program may take to show its window with both panes listed.
readonly SHOW_SECONDS=${OSTREL_PICTURE_SECONDS:-60}
readonly SKIP=77  # ctest's skip code: no X server or no test server here

for tool in Xvfb xdotool import; do
  command -v "$tool" >/dev/null || { echo "window-picture: no $tool"; exit $SKIP; }
done
env_file=${OSTREL_TEST_SERVERS_ENV:-}
[[ -n $env_file && -f $env_file ]] || { echo "window-picture: no test servers"; exit $SKIP; }
# shellcheck disable=SC1090  # written by scripts/test-servers.sh
source "$env_file"
[[ -n ${OSTREL_VSFTPD_PORT:-} ]] || { echo "window-picture: no vsftpd"; exit $SKIP; }

work=$(mktemp -d /tmp/ostrel-picture.XXXXXX)
remote=$OSTREL_VSFTPD_ROOT/window-picture-$$
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work" "$remote"
}
trap cleanup EXIT

# What the panes show: a few ordinary files and folders on both sides.
home=$work/home
mkdir -p "$home"/{Documents,Music,Pictures,Projects} "$work/run" "$remote"/{blog,css,images}
chmod 700 "$work/run"
printf 'Notes\n' >"$home/notes.txt"
head -c 2400000 /dev/zero >"$home/photo.jpg"
printf '%%PDF-1.4\n' >"$home/report.pdf"
printf '<html></html>\n' >"$remote/index.html"
printf 'User-agent: *\n' >"$remote/robots.txt"
head -c 1200 /dev/zero >"$remote/favicon.ico"
head -c 5242880 /dev/zero >"$remote/backup.tar.gz"
chown -R "$OSTREL_VSFTPD_USER" "$remote"

# A display of its own, whichever number is free.
exec 3< <(exec Xvfb -displayfd 1 -screen 0 1280x800x24 -nolisten tcp 2>/dev/null)
pids+=($!)
read -r -t 30 display <&3 || { echo "window-picture: Xvfb did not start"; exit 1; }
export DISPLAY=:$display
if command -v openbox >/dev/null; then
  openbox >/dev/null 2>&1 &
  pids+=($!)
fi

url="ftp://$OSTREL_VSFTPD_USER:$OSTREL_VSFTPD_PASS@127.0.0.1:$OSTREL_VSFTPD_PORT/$(basename "$remote")/"
env -i PATH=/usr/bin:/bin HOME="$home" XDG_RUNTIME_DIR="$work/run" DISPLAY="$DISPLAY" \
  LANG=C.UTF-8 "$program" "$url" >"$work/program.log" 2>&1 &
pids+=($!)

# The title names the server once it is connected; the server's folder is then listed.
window=
for ((i = 0; i < SHOW_SECONDS * 10; ++i)); do
  window=$(xdotool search --name "127.0.0.1" 2>/dev/null | head -n 1 || true)
  [[ -n $window ]] && break
  sleep 0.1
done
[[ -n $window ]] || { echo "window-picture: no window"; cat "$work/program.log"; exit 1; }
xdotool windowactivate --sync "$window" 2>/dev/null || true
# The listing arrives after the title: a moment for both panes to draw their rows.
sleep 2
mkdir -p "$shots"
import -window "$window" "$shots/window.png"
size=$(identify -format '%w %h' "$shots/window.png")
read -r width height <<<"$size"
((width >= 1000 && height >= 600)) || { echo "window-picture: the picture is $size"; exit 1; }
echo "window-picture: $shots/window.png ($size)"
