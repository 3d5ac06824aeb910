#!/usr/bin/env bash
# The progress line of --csv in a real terminal (tmux, 80x25): while a list
# is still arriving, standard error shows how many lists are done; at the
# end the line is gone, and the records went to the file alone.
#
#   progress_test.sh VORK SAMPLE
set -euo pipefail

vork=$(realpath "$1")
sample=$(realpath "$2")
command -v tmux >/dev/null || { echo "SKIP: tmux is not installed"; exit 77; }

work=$(mktemp -d)
socket="vork-progress-$$"
cleanup() {
  tmux -L "$socket" kill-server 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
mkfifo "$work/slow"

printf 'set -g status off\nset -g default-terminal screen\n' > "$work/tmux.conf"
command=$(printf '%q ' "$vork" --csv --jobs 2 "$sample" slow "$sample")
tmux -L "$socket" -f "$work/tmux.conf" new-session -d -x 80 -y 25 -c "$work" \
  "clear; $command > out.csv; echo \$? > status; tmux -L $socket wait-for -S finished; sleep 600"

# The second list is a pipe that holds back its end.
exec 3> "$work/slow"
head -c 2000 "$sample" >&3
seen=""
for _ in $(seq 50); do
  sleep 0.1
  seen=$(tmux -L "$socket" capture-pane -p -t 0)
  case $seen in *"of 3 lists"*) break ;; esac
done
tail -c +2001 "$sample" >&3
exec 3>&-
timeout 60 tmux -L "$socket" wait-for finished
after=$(tmux -L "$socket" capture-pane -p -t 0 | sed 's/ *$//' | grep -v '^$' || true)

fail() { echo "FAIL: $*"; exit 1; }
case $seen in
  *"vork:  1 of 3 lists, "*" MB/s"*) ;;
  *) fail "no progress line while the second list was arriving:"$'\n'"$seen" ;;
esac
[ -z "$after" ] || fail "the progress line was not cleared:"$'\n'"$after"
[ "$(cat "$work/status")" = 0 ] || fail "status $(cat "$work/status")"
[ "$(wc -l < "$work/out.csv")" = 4 ] || fail "not a header and three rows"
grep -q $'\e' "$work/out.csv" && fail "terminal codes in the records"
echo "progress shown while reading, cleared at the end"
