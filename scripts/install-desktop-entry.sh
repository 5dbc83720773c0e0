#!/usr/bin/env bash
# Makes this build the user's handler of ftp://, ftps://, sftp://, dav:// and
# davs:// URLs: the desktop entry goes to $XDG_DATA_HOME/applications with the
# program's absolute path (a bare "ostrel" is found only when it is on the
# PATH), its icon into the user's hicolor theme, and xdg-mime records it as the
# default for the schemes.
# Usage: scripts/install-desktop-entry.sh [path/to/ostrel]   (default: build/app/ostrel)
set -euo pipefail
cd "$(dirname "$0")/.."

readonly ENTRY_NAME=ostrel.desktop
readonly SCHEMES=(x-scheme-handler/ftp x-scheme-handler/ftps x-scheme-handler/sftp x-scheme-handler/dav
                 x-scheme-handler/davs)

program=${1:-build/app/ostrel}
if [[ ! -x "$program" ]]; then
  echo "install-desktop-entry: no program at $program; build it first (./scripts/run.sh)." >&2
  exit 1
fi
program=$(realpath "$program")
# The desktop entry quotes paths with spaces in double quotes.
exec_path=$program
if [[ "$exec_path" == *[[:space:]]* ]]; then exec_path="\"$exec_path\""; fi

folder="${XDG_DATA_HOME:-$HOME/.local/share}/applications"
mkdir -p "$folder"
sed "s|^Exec=ostrel |Exec=${exec_path//|/\\|} |" resources/$ENTRY_NAME >"$folder/$ENTRY_NAME.part"
mv "$folder/$ENTRY_NAME.part" "$folder/$ENTRY_NAME"
if command -v update-desktop-database >/dev/null; then update-desktop-database "$folder" || true; fi
# The entry's "Icon=ostrel", in every size the program ships.
icons="${XDG_DATA_HOME:-$HOME/.local/share}/icons/hicolor"
(cd resources/icons/hicolor && find . -name ostrel.png -o -name ostrel.svg) | while read -r icon; do
  mkdir -p "$icons/$(dirname "$icon")"
  cp "resources/icons/hicolor/$icon" "$icons/$icon"
done

for scheme in "${SCHEMES[@]}"; do xdg-mime default "$ENTRY_NAME" "$scheme"; done
echo "install-desktop-entry: $folder/$ENTRY_NAME runs $program for ${SCHEMES[*]}"
