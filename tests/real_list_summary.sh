#!/usr/bin/env bash
# Run by ctest after the tests (CTEST_CUSTOM_POST_TEST): says how many of the
# tests on real nodelists that ran were skipped, and why, so that the last
# line of a test log tells a run that checked the real lists from one that
# could not. ctest itself lists skipped tests by name only, under a summary
# that counts them as passed. Never fails: it only reports.
#
#   real_list_summary.sh BUILD_DIR NODELIST_FOLDER TEST_NAME...
build=$1
folder=$2
shift 2
# ctest writes the log of the run under a temporary name, which it gives its
# own only after this script.
log=$build/Testing/Temporary/LastTest.log.tmp
[ -f "$log" ] || log=${log%.tmp}
[ -f "$log" ] || exit 0
awk -v folder="$folder" -v names="$*" '
  BEGIN { count = split(names, list, " "); for (i = 1; i <= count; i++) real[list[i]] = 1 }
  # ctest logs each test as "N/M Testing: NAME", then its output; the test
  # scripts begin a skip with "SKIP: reason".
  / Testing: / && $2 == "Testing:" { name = $3; if (name in real) ran++; next }
  name in real && /^SKIP: / {
    if (!skipped++) reason = name ": " substr($0, 7)
    delete real[name]
  }
  END {
    if (ran == 0) exit
    if (skipped == 0) {
      printf "Tests on real nodelists: all %d ran (%s).\n", ran, folder
    } else {
      more = skipped > 1 ? ", and so on" : ""
      printf "Tests on real nodelists: %d of %d skipped (%s%s).\n", skipped, ran, reason, more
    }
  }' "$log"
exit 0
