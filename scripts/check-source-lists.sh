#!/usr/bin/env bash
# Fails when a .cpp or .h file lies in a folder whose other files a target lists
# but is listed by none: a source a CMakeLists.txt forgot (a test that would
# never run, a header automoc would not see). LIST names the listed sources,
# one absolute path a line (written by cmake/Layering.cmake).
#
# Exit status: 0 every such file is listed, 1 some are not (they are named),
# 2 the check could not run (wrong arguments, LIST unreadable or empty).
set -euo pipefail

usage() {
  echo "usage: check-source-lists.sh LIST"
  echo "  LIST  the listed sources, one absolute path a line"
  echo "exit status: 0 all listed, 1 files in no list (named), 2 usage error or unreadable LIST"
}

if [[ $# -eq 1 && ( $1 == -h || $1 == --help ) ]]; then
  usage
  exit 0
fi
if [[ $# -ne 1 || -z $1 || $1 == -* ]]; then
  echo "check-source-lists: one LIST is needed, $# argument(s) given${1:+: $*}" >&2
  usage >&2
  exit 2
fi
list=$1
if [[ ! -f $list || ! -r $list ]]; then
  echo "check-source-lists: $list is no readable file" >&2
  exit 2
fi
listed=$(grep -v '^$' <"$list" | sort -u || true)
if [[ -z $listed ]]; then
  echo "check-source-lists: $list names no sources" >&2
  exit 2
fi
# A listed file that is gone leaves its folder to look at; a folder that is gone has nothing in it.
on_disk=$(xargs -d "\n" dirname -- <<<"$listed" | sort -u | while read -r folder; do
  if [[ -d $folder ]]; then find "$folder" -maxdepth 1 -type f \( -name '*.cpp' -o -name '*.h' \); fi
done | sort -u)
missing=$(comm -13 <(echo "$listed") <(echo "$on_disk") | grep -v '^$' || true)
if [[ -n $missing ]]; then
  echo "check-source-lists: these files are in no CMakeLists.txt list:" >&2
  echo "$missing" >&2
  exit 1
fi
echo "check-source-lists: every source beside a listed one is listed"
