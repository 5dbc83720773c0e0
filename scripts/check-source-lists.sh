#!/usr/bin/env bash
# Fails when a .cpp or .h file lies in a folder whose other files a target lists
# but is listed by none: a source a CMakeLists.txt forgot (a test that would
# never run, a header automoc would not see). LIST names the listed sources,
# one absolute path a line (written by cmake/Layering.cmake).
set -euo pipefail
list=${1:?usage: check-source-lists.sh LIST}
listed=$(grep -v '^$' "$list" | sort -u)
if [[ -z $listed ]]; then
  echo "check-source-lists: $list names no sources" >&2
  exit 1
fi
on_disk=$(xargs -d "\n" dirname -- <<<"$listed" | sort -u | while read -r folder; do
  find "$folder" -maxdepth 1 -type f \( -name '*.cpp' -o -name '*.h' \)
done | sort -u)
missing=$(comm -13 <(echo "$listed") <(echo "$on_disk"))
if [[ -n $missing ]]; then
  echo "check-source-lists: these files are in no CMakeLists.txt list:" >&2
  echo "$missing" >&2
  exit 1
fi
echo "check-source-lists: every source beside a listed one is listed"
