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
readonly CHECK=window-picture
# shellcheck source=tests/program/xvfb-check.sh
source "$(dirname "${BASH_SOURCE[0]}")/xvfb-check.sh"
need_tools Xvfb xdotool import
load_vsftpd

work=$(mktemp -d /tmp/ostrel-picture.XXXXXX)
remote=$OSTREL_VSFTPD_ROOT/window-picture-$$
leftovers+=("$work" "$remote")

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

start_display

# A returning user's window: no welcome and no tutorial tips over it.
mkdir -p "$home/.config/Ostrel"
cat >"$home/.config/Ostrel/Defaults.plist" <<'PLIST'
<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>ostrelLaunchedAlready</key><true/><key>showDemo</key><false/></dict></plist>
PLIST
chmod 600 "$home/.config/Ostrel/Defaults.plist"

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
