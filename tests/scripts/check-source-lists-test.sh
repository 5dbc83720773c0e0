#!/usr/bin/env bash
# The source-list check against small trees of its own: how it is called,
# and the exit status that tells a finding (1) from a check that could not
# run (2). SCRIPT is the check.
set -uo pipefail
script=${1:?usage: check-source-lists-test.sh SCRIPT}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/lib"
touch "$work/lib/a.cpp" "$work/lib/a.h" "$work/lib/b.cpp" "$work/lib/notes.txt"
printf '%s\n' "$work/lib/a.cpp" "$work/lib/a.h" "$work/lib/b.cpp" >"$work/complete.txt"
printf '%s\n' "$work/lib/a.cpp" "" "$work/lib/a.h" >"$work/short.txt"
printf '%s\n' "$work/lib/a.cpp" "$work/lib/a.h" "$work/lib/b.cpp" "$work/nowhere/c.cpp" >"$work/stale.txt"
printf '\n\n' >"$work/empty.txt"

# name | expected status | text the output must hold | arguments...
cases=(
  "no arguments|2|usage: check-source-lists.sh LIST"
  "two lists|2|usage: check-source-lists.sh LIST|$work/complete.txt|$work/complete.txt"
  "an unknown option|2|usage: check-source-lists.sh LIST|--verbose"
  "an empty argument|2|usage: check-source-lists.sh LIST|"
  "help|0|exit status: 0 all listed|--help"
  "a list that is not there|2|is no readable file|$work/missing.txt"
  "a folder for a list|2|is no readable file|$work/lib"
  "a list of blank lines|2|names no sources|$work/empty.txt"
  "every source listed|0|every source beside a listed one is listed|$work/complete.txt"
  "a listed file whose folder is gone|0|every source beside a listed one is listed|$work/stale.txt"
  "a source left out|1|$work/lib/b.cpp|$work/short.txt"
)

failed=0
for entry in "${cases[@]}"; do
  IFS='|' read -r -a fields <<<"$entry"
  name=${fields[0]} want=${fields[1]} text=${fields[2]}
  args=("${fields[@]:3}")
  # "an empty argument" passes one empty string: read drops a trailing empty field.
  [[ $name == "an empty argument" ]] && args=("")
  out=$(bash "$script" "${args[@]}" 2>&1)
  got=$?
  if [[ $got != "$want" || $out != *"$text"* ]]; then
    echo "FAIL $name: status $got (wanted $want), output:" >&2
    echo "$out" >&2
    failed=1
  else
    echo "ok   $name"
  fi
done

# The text of a finding names each file left out and nothing that is listed.
out=$(bash "$script" "$work/short.txt" 2>&1)
if [[ $out == *"$work/lib/a.cpp"* || $out == *notes.txt* ]]; then
  echo "FAIL a finding names a listed file or a file of another kind:" >&2
  echo "$out" >&2
  failed=1
fi
exit $failed
