#!/usr/bin/env bash
# Fails when a source includes a header of a floor above its own, or when an
# engine or model source (floor 5 and below) includes a Qt header. LIST names
# the sources, one absolute path a line (written by cmake/Layering.cmake);
# sources outside the folders below (the tests, the benchmarks) are not checked.
#
# The floors, from the bottom: a folder may include its own floor and those
# below it. The longest folder that holds a path gives its floor.
set -euo pipefail
list=${1:?usage: check-layering.sh LIST}
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
floors='
platform 0
core 1
services 2
engine 3
transfer 4
protocols 4
tools 5
platform/qt 6
core/qt 6
seams 6
transcript 7
services/ui 7
controls 7
browser 8
addressbook 8
addressbook/ui 9
addressbook/window 9
tools/ui 9
window 10
queue 11
queue/ui 12
app 13
'
model_top=5
mapfile -t sources < <(grep -v '^$' "$list")
if ((${#sources[@]} == 0)); then
  echo "check-layering: $list names no sources" >&2
  exit 1
fi
# Every include line of the sources as "file:line:text".
includes=$(grep -nHE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]' "${sources[@]}" || true)
faults=$(awk -v root="$root/" -v floors="$floors" -v modelTop="$model_top" '
  BEGIN {
    n = split(floors, lines, "\n")
    for (i = 1; i <= n; ++i) if (split(lines[i], f, " ") == 2) floor[f[1]] = f[2]
  }
  # The floor of the folder that holds `path` (relative to the root); -1 for none.
  function floorOf(path,    best, folder) {
    best = ""
    for (folder in floor)
      if (index(path, folder "/") == 1 && length(folder) > length(best)) best = folder
    return best == "" ? -1 : floor[best]
  }
  {
    line = $0
    file = line
    sub(/:[0-9]+:.*/, "", file)
    if (index(file, root) == 1) file = substr(file, length(root) + 1)
    own = floorOf(file)
    if (own < 0) next
    header = line
    sub(/^[^#]*#[[:space:]]*include[[:space:]]*[<"]/, "", header)
    sub(/[>"].*$/, "", header)
    if (own <= modelTop && header ~ /^Q[A-Za-z0-9_]*(\/|$)/) {
      print line "  (Qt in an engine or model source)"
      next
    }
    theirs = floorOf(header)
    if (theirs > own) print line "  (floor " own " includes floor " theirs ")"
  }' <<<"$includes")
if [[ -n $faults ]]; then
  echo "$faults"
  echo "check-layering: no source includes a header of a floor above its own, nor Qt below the interface" >&2
  exit 1
fi
echo "check-layering: ${#sources[@]} sources include nothing of a floor above their own"
