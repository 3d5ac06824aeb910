#!/usr/bin/env bash
# Runs vork with standard output redirected on every nodelist listed in
# expected.tsv of a folder of real nodelists, and compares every byte of the
# output and the exit status with the expected ones.
#
#   golden_test.sh VORK NODELIST_FOLDER
set -uo pipefail

vork=$1
folder=$2
if [ ! -f "$folder/expected.tsv" ]; then
  echo "SKIP: no real nodelists at $folder (expected.tsv is missing)"
  exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
checked=0
while IFS=$'\t' read -r file status expected _screen; do
  [ "$file" = file ] && continue # the heading
  "$vork" "$folder/$file" > "$work/out"
  got=$?
  checked=$((checked + 1))
  if [ "$got" != "$status" ]; then
    echo "FAIL $file: exit status $got, expected $status"
    failures=$((failures + 1))
  elif ! cmp -s "$work/out" "$folder/$expected"; then
    echo "FAIL $file: output differs from $expected; first difference:"
    cmp "$work/out" "$folder/$expected" | head -n 1
    failures=$((failures + 1))
  else
    echo "ok   $file"
  fi
done < "$folder/expected.tsv"
[ "$checked" -gt 0 ] || { echo "FAIL: expected.tsv lists no nodelist"; exit 1; }
exit $((failures > 0))
