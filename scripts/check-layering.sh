#!/usr/bin/env bash
# Fails when an engine or model source includes a Qt header or a header of the
# window layer. LIST names the sources, one absolute path a line (written by
# cmake/Layering.cmake).
set -euo pipefail
list=${1:?usage: check-layering.sh LIST}
window_folders='app|seams|window|browser|queue|addressbook|controls|services/ui|core/qt|platform/qt'
pattern="^[[:space:]]*#[[:space:]]*include[[:space:]]*[<\"](Q[A-Za-z0-9_]*[/>\"]|($window_folders)/)"
mapfile -t sources < <(grep -v '^$' "$list")
if ((${#sources[@]} == 0)); then
  echo "check-layering: $list names no sources" >&2
  exit 1
fi
if grep -nHE "$pattern" "${sources[@]}"; then
  echo "check-layering: engine and model code includes no Qt and no window-layer header" >&2
  exit 1
fi
echo "check-layering: ${#sources[@]} engine and model sources include neither Qt nor the window layer"
