#!/usr/bin/env bash
# Runs vork in a real terminal, tmux at 80 columns by 25 rows, and compares
# the screen it leaves, row by row, and the cursor with an expected screen
# file: 25 rows with trailing blanks stripped, then "cursor ROW COLUMN".
#
#   screen_test.sh VORK EXPECTED CASE [NODELIST]
#
# CASE: usage (no argument), missing (a name that does not exist), directory
# (a directory), file (NODELIST), wide (a generated list whose counts need
# more than four digits).
set -euo pipefail

vork=$(realpath "$1")
expected=$2
case_name=$3
nodelist=${4:-}

command -v tmux >/dev/null || { echo "SKIP: tmux is not installed"; exit 77; }
[ "$case_name" != file ] || [ -f "$nodelist" ] ||
  { echo "SKIP: $nodelist is not there"; exit 77; }

work=$(mktemp -d)
socket="vork-screen-$$"
cleanup() {
  tmux -L "$socket" kill-server 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

args=()
case $case_name in
  usage) ;;
  missing) args=("no such.nodelist") ;;
  directory) mkdir "$work/lists"; args=("lists") ;;
  file) args=("$(realpath "$nodelist")") ;;
  wide)
    # 12000 counted entries at 9600 with HST and V32B, then 10500 repeats.
    awk 'BEGIN {
      printf "Zone,12345,Wide_Zone,Here,Sysop,1-000-000-0000,9600,HST,V32B\n"
      for (i = 1; i < 12000; i++)
        printf ",%d,Node,Here,Sysop,1-555-%07d,9600,HST,V32B\n", i, i
      for (i = 1; i <= 10500; i++)
        printf ",%d,Again,Here,Sysop,1-555-%07d,2400\n", i, i
    }' > "$work/wide.nodelist"
    args=("wide.nodelist")
    ;;
  *) echo "unknown case $case_name" >&2; exit 2 ;;
esac

printf 'set -g status off\nset -g default-terminal screen\n' > "$work/tmux.conf"
quoted=$(printf '%q ' "$vork" "${args[@]}")
# The pane stays open after vork ends so that its screen can be read back.
tmux -L "$socket" -f "$work/tmux.conf" new-session -d -x 80 -y 25 -c "$work" \
  "$quoted; echo \$? > status; tmux -L $socket wait-for -S finished; sleep 600"
timeout 60 tmux -L "$socket" wait-for finished

{
  tmux -L "$socket" capture-pane -p -t 0 | sed 's/ *$//'
  tmux -L "$socket" display-message -p -t 0 'cursor #{e|+:#{cursor_y},1} #{e|+:#{cursor_x},1}'
} > "$work/screen"
rows=$(wc -l < "$work/screen")
if [ "$rows" -ne 26 ]; then
  echo "FAIL: the pane gave $rows lines, not 25 rows and the cursor"; cat "$work/screen"; exit 1
fi
if ! diff -u "$expected" "$work/screen"; then
  echo "FAIL: the screen differs from $expected (- expected, + seen)"
  exit 1
fi
echo "screen matches $expected (exit status $(cat "$work/status"))"
