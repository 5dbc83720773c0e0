#!/usr/bin/env bash
# Installs the Debian packages the build, the application and the tests need.
# Idempotent: when everything is present it only asks dpkg and returns.
set -euo pipefail

packages=(
  libs3-dev
  build-essential cmake ninja-build pkg-config git ccache
  libgtest-dev libgmock-dev
  libssl-dev libsqlite3-dev libplist-dev sqlite3 libicu-dev
  libcurl4-openssl-dev libxml2-dev
  libavahi-client-dev avahi-daemon avahi-utils dbus iproute2
  libpam0g-dev libcrypt-dev
  # the privileged helper's way to the system's rights; the update check's test server
  pkexec python3 openssl
  qt6-base-dev libgl-dev libxkbcommon-dev libxcb1-dev
  xvfb xauth xdg-utils xdotool xclip x11-apps imagemagick
  fonts-dejavu-core adwaita-icon-theme
  openssh-server openssh-client openssh-sftp-server
  locales-all
  attr
  # the clients the benchmarks in bench/ compare with
  lftp curl time rclone
  # the archive and compare programs the file tools run
  zip unzip bzip2 tar diffutils
  # the desktop's own trash, which the Trash tests hold ours against (gvfs restores from it)
  libglib2.0-bin gvfs gvfs-daemons dbus
  # the disc burner's recording program
  xorriso
  # the sounds the program plays by name
  sound-theme-freedesktop
  # the window manager and tray host that checks of the running program use
  openbox trayer
  # the preview's reader of a sound's or movie's duration and frame (ffprobe)
  ffmpeg
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  # The tests run their own Avahi daemon inside a network namespace; the packaged one must
  # never start and announce this machine on the real network.
  if [[ -d /run/systemd/system ]]; then
    systemctl mask --now avahi-daemon.service avahi-daemon.socket >/dev/null 2>&1 || true
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
