#!/usr/bin/env bash
# Fails when a source of a window folder (everything below the program's top,
# app/) includes a header of app/. LIST names the sources, one absolute path a
# line (written by cmake/Layering.cmake).
set -euo pipefail
list=${1:?usage: check-window-layering.sh LIST}
pattern='^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]app/'
mapfile -t sources < <(grep -v '^$' "$list")
if ((${#sources[@]} == 0)); then
  echo "check-window-layering: $list names no sources" >&2
  exit 1
fi
if grep -nHE "$pattern" "${sources[@]}"; then
  echo "check-window-layering: the window folders never include app/, the program's top" >&2
  exit 1
fi
echo "check-window-layering: ${#sources[@]} window-layer sources include nothing of app/"
