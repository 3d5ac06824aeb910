#!/usr/bin/env bash
# Runs the built vork on archives and compressed files that the archivers
# make here, at test time, from the sample nodelist and the real ones: each
# must give, byte for byte and with the same exit status, what the plain
# file gives. Damaged archives must end with the read message and no
# report, and an archive without a nodelist with the open message.
#
#   archive_test.sh VORK CASE SAMPLE REAL_NODELIST_FOLDER SANITIZED
#
# CASE: a kind (zip, 7z, tar, tar.gz, tar.bz2, tar.xz, gz, bz2, xz, zst, Z,
# lzma, lzh, rar4, rar5, arc (crunched), arc-squashed, arc-stored: the round
# trip, then the damage that kind can show), or encrypted, several, none,
# byte26, by-content, pipe, bomb. No free program makes RAR archives:
# make_rar.py writes them, stored.
set -uo pipefail

vork=$(realpath "$1")
case_name=$2
sample=$(realpath "$3")
real=$4
sanitized=$5
make_rar=$(dirname "$(realpath "$0")")/make_rar.py

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failures=0

fail() {
  echo "FAIL $*"
  failures=$((failures + 1))
}

need() {
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
  done
}

seven_zip() {
  if command -v 7zz >/dev/null; then 7zz "$@"; else 7z "$@"; fi
}

# Makes ARCHIVE of KIND holding the files named after it.
make_archive() {
  local kind=$1 archive=$2
  shift 2
  rm -f "$archive"
  case $kind in
    zip) zip -q "$archive" "$@" ;;
    7z) seven_zip a -bd -y "$archive" "$@" >/dev/null ;;
    tar) tar cf "$archive" "$@" ;;
    tar.gz) tar czf "$archive" "$@" ;;
    tar.bz2) tar cjf "$archive" "$@" ;;
    tar.xz) tar cJf "$archive" "$@" ;;
    gz) gzip -c "$1" >"$archive" ;;
    bz2) bzip2 -c "$1" >"$archive" ;;
    xz) xz -c "$1" >"$archive" ;;
    lzma) xz --format=lzma -c "$1" >"$archive" ;;
    zst) zstd -q -c "$1" >"$archive" ;;
    Z) compress -f -c "$1" >"$archive" ;;
    lzh) lha a "$archive" "$@" >/dev/null 2>&1 ;;
    rar4) python3 "$make_rar" 4 "$archive" "$@" ;;
    # arc asks about names longer than DOS allows: it gets none, and no
    # terminal to ask on.
    arc) timeout 60 arc an "$archive" "$@" </dev/null >/dev/null ;;
    arc-squashed) timeout 60 arc anq "$archive" "$@" </dev/null >/dev/null ;;
    arc-stored) timeout 60 arc ans "$archive" "$@" </dev/null >/dev/null ;;
    rar5) python3 "$make_rar" 5 "$archive" "$@" ;;
  esac
}

tools_for() {
  case $1 in
    zip) echo zip ;;
    7z) command -v 7zz >/dev/null && echo 7zz || echo 7z ;;
    tar) echo tar ;;
    tar.gz | gz) echo tar gzip ;;
    tar.bz2 | bz2) echo tar bzip2 ;;
    tar.xz | xz | lzma) echo tar xz ;;
    zst) echo zstd ;;
    Z) echo compress ;;
    lzh) echo lha ;;
    rar4 | rar5) echo python3 ;;
    arc | arc-squashed | arc-stored) echo arc ;;
  esac
}

# vork's output and status on FILE, in OUT.
run() {
  "$vork" "$1" >"$2"
  echo $? >"$2.status"
}

# The archive must read as the plain file does.
same_as_plain() {
  local archive=$1 plain=$2
  run "$plain" plain.out
  run "$archive" archive.out
  if ! cmp -s plain.out archive.out || ! cmp -s plain.out.status archive.out.status; then
    fail "$archive: differs from the plain run of $plain"
    cmp plain.out archive.out | head -n 1
  fi
}

# The archive must end in the read message, with status 1 and no report.
read_failure() {
  local archive=$1 what=$2
  run "$archive" damaged.out
  local expected=$'\nvork:  Error reading '"$archive"$'!\n'
  if [ "$(cat damaged.out.status)" != 1 ] ||
    [ "$(tail -c ${#expected} damaged.out; echo .)" != "$expected." ] ||
    grep -q 'Duplicate nodelist entries' damaged.out; then
    fail "$archive ($what): not a read failure: status $(cat damaged.out.status), ends $(tail -c 60 damaged.out | od -c | head -n 3)"
  fi
}

open_failure() {
  local archive=$1
  run "$archive" unopened.out
  if [ "$(cat unopened.out.status)" != 1 ] ||
    [ "$(tail -n 1 unopened.out)" != "vork:  Error opening $archive!" ]; then
    fail "$archive: not an open failure: $(tail -n 1 unopened.out)"
  fi
}

# Flips four bytes in the middle of a file: inside the packed data of its
# one member.
corrupt() {
  python3 - "$1" "$2" <<'EOF'
import sys
data = bytearray(open(sys.argv[1], 'rb').read())
middle = len(data) // 2
for i in range(middle, middle + 4):
    data[i] ^= 0x55
open(sys.argv[2], 'wb').write(data)
EOF
}

# The sample and every real nodelist there is, each under its own name.
lists=(sample.nodelist)
cp "$sample" sample.nodelist
if [ -f "$real/expected.tsv" ]; then
  while IFS=$'\t' read -r file _; do
    [ "$file" = file ] && continue
    cp "$real/$file" "$file"
    lists+=("$file")
  done <"$real/expected.tsv"
else
  echo "note: no real nodelists at $real; the sample alone"
fi

round_trip_and_damage() {
  local kind=$1
  # shellcheck disable=SC2046
  need $(tools_for "$kind")
  # arc wants DOS names, and its archives' to end in .arc.
  local number=0 member archive suffix=$kind
  [[ $kind == arc* ]] && suffix=arc
  for list in "${lists[@]}"; do
    member=$list
    archive=$list.$suffix
    if [[ $kind == arc* ]]; then
      number=$((number + 1))
      member=LIST$number.NL
      archive=LIST$number.arc
      cp "$list" "$member"
    fi
    make_archive "$kind" "$archive" "$member"
    same_as_plain "$archive" "$list"
  done
  member=sample.nodelist
  [[ $kind == arc* ]] && member=LIST1.NL
  make_archive "$kind" "whole.$suffix" "$member"
  local size
  size=$(stat -c %s "whole.$suffix")
  # compress has no end mark and tar no check of its data: there, what is
  # cut or flipped cannot be told from what was meant. Nor can a tar that
  # only lacks some of the zero padding after its members.
  if [ "$kind" != Z ]; then
    head -c $((size / 2)) "whole.$suffix" >"cut.$kind"
    read_failure "cut.$kind" "cut in half"
  fi
  if [ "$kind" != Z ] && [ "$kind" != tar ]; then
    head -c $((size - 1)) "whole.$suffix" >"short.$kind"
    read_failure "short.$kind" "its last byte missing"
  fi
  case $kind in
    tar | Z | lzma) ;;
    *)
      corrupt "whole.$suffix" "flipped.$kind"
      read_failure "flipped.$kind" "bytes flipped"
      ;;
  esac
}

case $case_name in
  zip | 7z | tar | tar.gz | tar.bz2 | tar.xz | gz | bz2 | xz | zst | Z | lzma | lzh | rar4 | rar5 | \
    arc | arc-squashed | arc-stored)
    round_trip_and_damage "$case_name"
    ;;
  encrypted)
    need zip $(tools_for 7z)
    cp sample.nodelist NODELIST.123
    zip -q -P secret locked.zip NODELIST.123
    read_failure locked.zip "zip with a password"
    seven_zip a -bd -y -psecret locked.7z NODELIST.123 >/dev/null
    read_failure locked.7z "7z with a password"
    seven_zip a -bd -y -psecret -mhe=on hidden.7z NODELIST.123 >/dev/null
    read_failure hidden.7z "7z with its names encrypted"
    ;;
  several)
    need zip tar
    head -n 60 sample.nodelist >NODELIST.124
    cp sample.nodelist NODELIST.123
    echo "not a list" >README
    zip -q several.zip README NODELIST.124 NODELIST.123
    same_as_plain several.zip NODELIST.124
    tar cf several.tar NODELIST.123 README NODELIST.124
    same_as_plain several.tar NODELIST.123
    python3 "$make_rar" 5 several.rar README NODELIST.124 NODELIST.123
    same_as_plain several.rar NODELIST.124
    if command -v arc >/dev/null; then
      # arc keeps its members in the order of their names.
      timeout 60 arc an several.arc NODELIST.124 README NODELIST.123 </dev/null >/dev/null
      same_as_plain several.arc NODELIST.123
    fi
    ;;
  none)
    need zip tar
    echo "not a list" >README
    cp sample.nodelist nodes.txt
    zip -q none.zip README nodes.txt
    open_failure none.zip
    mkdir -p empty/folder
    tar cf folders.tar empty
    open_failure folders.tar
    printf 'PK\5\6\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0' >empty.zip
    open_failure empty.zip
    ;;
  byte26)
    # Byte 26 ends the text: whatever follows it, the file is an empty list.
    : >empty.nl
    printf '\032' >eot.nl
    { printf '\032'; cat sample.nodelist; } >eot-list.nl
    printf '\032\032\032\032\032\032\032\032\032\032\032\032\032\032\032\032\032\032\032\032\032\032\032\032\032\032\032\032\032\032' >eots.nl
    printf '\032\000' >arc-end.nl
    printf '\032\010NODE LIST\000' >nearly-arc.nl
    for file in eot.nl eot-list.nl eots.nl arc-end.nl nearly-arc.nl; do
      same_as_plain "$file" empty.nl
    done
    ;;
  by-content)
    need zip gzip
    cp sample.nodelist NODELIST.123
    zip -q NODELIST.TXT NODELIST.123
    same_as_plain NODELIST.TXT NODELIST.123
    gzip -c NODELIST.123 >NODELIST.124
    same_as_plain NODELIST.124 NODELIST.123
    cp NODELIST.123 LIST.ZIP
    run LIST.ZIP named.out
    run NODELIST.123 plain.out
    cmp -s named.out plain.out || fail "a plain list named LIST.ZIP is not read as plain"
    ;;
  pipe)
    need zip
    cp sample.nodelist NODELIST.123
    zip -q piped.zip NODELIST.123
    mkfifo fifo
    cat piped.zip >fifo &
    run fifo piped.out
    wait
    run NODELIST.123 plain.out
    cmp -s piped.out plain.out || fail "a zip through a pipe differs from the plain run"
    ;;
  bomb)
    # 470 MB of text packed into a few hundred KB must be read through the
    # same buffers as the small sample.
    need zstd /usr/bin/time
    awk 'BEGIN { for (i = 0; i < 1000; i++) printf ",%d,Node,Place,Sysop,1-555-%04d,9600,HST,V32B\n", i, i }' >block.nl
    yes "$(cat block.nl)" | head -n 10000000 | zstd -q -3 -c >bomb.zst
    zstd -q -c sample.nodelist >sample.zst
    /usr/bin/time -f %M -o small.kib "$vork" sample.zst >small.out
    /usr/bin/time -f %M -o bomb.kib "$vork" bomb.zst >bomb.out
    grep -q '9600: 1000 (100.00000%)' bomb.out || fail "the bomb was not counted: $(tail -n 3 bomb.out)"
    grep -q 'Duplicate nodelist entries: 9999000 (Not counted)' bomb.out ||
      fail "the bomb's repeats were not counted: $(tail -n 1 bomb.out)"
    echo "[ figures ] peak resident memory: sample $(cat small.kib) KiB, 470 MB unpacked $(cat bomb.kib) KiB"
    if [ "$sanitized" != 1 ] && [ "$(cat bomb.kib)" -gt $(($(cat small.kib) + 4096)) ]; then
      fail "470 MB unpacked took $(cat bomb.kib) KiB, the sample $(cat small.kib) KiB"
    fi
    ;;
  *)
    echo "unknown case $case_name"
    exit 2
    ;;
esac

[ "$failures" -eq 0 ] && echo "ok   $case_name"
exit $((failures > 0))
