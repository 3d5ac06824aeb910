#!/usr/bin/env bash
# Runs vork --chart on nodelists and checks the picture: valid XML, a PNG
# rendering of 1200 by 800 that is not blank, the figures in its dots equal
# to vork --json of the same lists, the same chart for the lists in reverse
# order, and the lists it must leave out left out.
#
# The picture must stay under 300 KB however many lists it shows, and
# --network must show the shares of the network it names.
#
#   chart_test.sh VORK TESTS_FOLDER LIST...
#   chart_test.sh VORK TESTS_FOLDER --weekly COUNT
#
# The second form charts COUNT generated weekly lists (make_weekly_series.py).
# Exits 77 when none of the lists is there (the real lists are not shipped).
set -uo pipefail

vork=$1
tests=$2
shift 2
for tool in xmllint rsvg-convert python3; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing"; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL $*"
  failures=$((failures + 1))
}

lists=()
if [ "${1:-}" = --weekly ]; then
  python3 "$tests/make_weekly_series.py" "$work/weeks" "$2" ||
    { echo "FAIL: the weekly lists could not be made"; exit 1; }
  lists=("$work"/weeks/*)
else
  for list in "$@"; do
    [ -f "$list" ] && lists+=("$list")
  done
fi
if [ ${#lists[@]} -eq 0 ]; then
  echo "SKIP: none of the lists is there: $*"
  exit 77
fi

"$vork" --chart "$work/chart.svg" "${lists[@]}" 2>"$work/chart.err"
status=$?
[ "$status" = 0 ] || fail "exit status $status: $(cat "$work/chart.err")"
xmllint --noout "$work/chart.svg" || fail "the chart is not well-formed XML"
if rsvg-convert -o "$work/chart.png" "$work/chart.svg"; then
  read -r width height inked < <(python3 "$tests/png_ink.py" "$work/chart.png")
  [ "$width x $height" = "1200 x 800" ] || fail "rendered $width x $height"
  # Grid, text, lines and dots ink several percent of a real chart.
  [ "${inked:-0}" -gt 20000 ] || fail "only ${inked:-0} pixels inked"
  echo "ok   rendered $width x $height, $inked pixels inked"
else
  fail "rsvg-convert could not render the chart"
fi

size=$(wc -c <"$work/chart.svg")
# Decades of weekly lists must load quickly in a browser.
if [ "$size" -lt 300000 ]; then
  echo "ok   the chart of ${#lists[@]} lists is $size bytes"
else
  fail "the chart of ${#lists[@]} lists is $size bytes, not under 300,000"
fi

"$vork" --json "${lists[@]}" >"$work/records.jsonl" ||
  fail "vork --json failed on the same lists"
python3 "$tests/chart_check.py" "$work/chart.svg" "$work/records.jsonl" ||
  fail "the chart's figures differ from the records"

# Each network's shares on their own, named in another case than the
# headers' (a name typed by hand); a name of no list is refused.
python3 - "$work/records.jsonl" >"$work/networks" <<'NETWORKS'
import json, sys
names = {json.loads(line)["header"]["network"] for line in open(sys.argv[1])
         if json.loads(line)["header"]}
print("\n".join(sorted(name for name in names if name)))
NETWORKS
while read -r network; do
  "$vork" --chart "$work/network.svg" --network "${network^^}" "${lists[@]}" ||
    fail "--network ${network^^} failed"
  python3 "$tests/chart_check.py" "$work/network.svg" "$work/records.jsonl" ||
    fail "the chart of --network ${network^^} differs from the records"
  grep -q "data-network=\"$network\" font-size" "$work/network.svg" ||
    fail "the share panel of --network ${network^^} does not name $network"
done <"$work/networks"
"$vork" --chart "$work/nowhere.svg" --network No-such-net "${lists[@]}" \
  2>"$work/network.err"
status=$?
[ "$status" = 1 ] || fail "an unknown network gave exit status $status"
[ ! -e "$work/nowhere.svg" ] || fail "a chart of an unknown network was written"
grep -q "No dated list of the network No-such-net to chart" "$work/network.err" ||
  fail "no message for the unknown network: $(cat "$work/network.err")"

reversed=()
for ((i = ${#lists[@]} - 1; i >= 0; i--)); do
  reversed+=("${lists[i]}")
done
"$vork" --chart "$work/reversed.svg" "${reversed[@]}" 2>/dev/null
cmp -s "$work/chart.svg" "$work/reversed.svg" ||
  fail "the lists in reverse order give another chart"

# A list that cannot be read fails the run but not the chart; a file without
# a dated header is named and left out, and is no failure.
printf ';S no header here\n,1,Node,Place,Op,1-2-3,9600,CM\n' >"$work/undated.txt"
"$vork" --chart "$work/mixed.svg" "$work/undated.txt" "${lists[@]}" \
  "$work/no-such-list" 2>"$work/mixed.err"
status=$?
[ "$status" = 1 ] || fail "a missing list gave exit status $status, not 1"
grep -q "Error opening $work/no-such-list" "$work/mixed.err" ||
  fail "no message for the missing list: $(cat "$work/mixed.err")"
grep -q "undated.txt has no date in its header" "$work/mixed.err" ||
  fail "the undated list was not named: $(cat "$work/mixed.err")"
cmp -s "$work/chart.svg" "$work/mixed.svg" ||
  fail "the lists left out changed the chart"

"$vork" --chart "$work/undated.svg" "$work/undated.txt" 2>"$work/undated.err"
status=$?
[ "$status" = 0 ] || fail "an undated list alone gave exit status $status"
grep -q "No list to chart" "$work/undated.svg" ||
  fail "the chart of an undated list does not say it has nothing to chart"

"$vork" --chart "$work/no-such-folder/chart.svg" "${lists[@]}" 2>"$work/write.err"
status=$?
[ "$status" = 1 ] || fail "an unwritable chart gave exit status $status"
grep -q "Error writing $work/no-such-folder/chart.svg" "$work/write.err" ||
  fail "no message for the unwritable chart: $(cat "$work/write.err")"

[ "$failures" = 0 ] && echo "ok   --chart of ${#lists[@]} lists"
exit $((failures > 0))
