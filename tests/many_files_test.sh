#!/usr/bin/env bash
# Runs the built vork on many files at once, as a historian meets them:
# folders of lists beside files that are none, archives inside archives,
# and a list that comes through a pipe. The real nodelists are used where
# they are present, the sample otherwise.
#
#   many_files_test.sh VORK CASE SAMPLE REAL_NODELIST_FOLDER
#
# CASE: folders (a tree of lists, archives, junk and links, walked in name
# order and read by every face as the same files named one by one), nested
# (zip in zip in tgz, three deep and four), dash (vork - against the plain
# run).
set -uo pipefail

vork=$(realpath "$1")
case_name=$2
sample=$(realpath "$3")
real=$(realpath -m "$4")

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

# Copies list NAME (a real one, or the sample when they are absent) to DEST.
# The sample standing for a list gets a comment line naming it after its
# header, so that the lists it stands for are not one list read twice.
list() {
  if [ -f "$real/$1" ]; then
    cp "$real/$1" "$2"
  else
    { head -n 1 "$sample"; printf ';S standing for %s\r\n' "$1"; tail -n +2 "$sample"; } >"$2"
  fi
}
if [ ! -d "$real" ]; then
  echo "note: no real nodelists at $real: the sample stands for each"
fi

# The file and member of each CSV row (no name here holds a comma).
names() { cut -d, -f1,2 | tail -n +2; }

case $case_name in
  folders)
    mkdir -p tree/a tree/c/deeper
    list nodelist.txt tree/A.list
    list NODELIST.122 tree/a/NODELIST.122
    printf '# notes\n\nNot a list, 1, 2\n' >tree/a/notes.txt
    # Comments only: it looks like a list at first, but holds none.
    printf ';S a comment\r\n;S and another\r\n' >tree/a/comments.txt
    list nodelist.003 NODELIST.003
    python3 - <<'EOF'
import zipfile
with zipfile.ZipFile("tree/b.zip", "w", zipfile.ZIP_DEFLATED) as z:
    z.write("NODELIST.003")
with zipfile.ZipFile("tree/c/pics.zip", "w") as z:
    z.writestr("README", "# only a readme\n")
EOF
    list tqwnet.233 tree/c/deeper/tqwnet.233
    : >tree/c/empty
    head -c 4096 "$vork" >tree/c/junk.bin
    ln -s . tree/loop
    ln -s .. tree/up
    list nodelist.216 outside.216
    ln -s ../outside.216 tree/link.216
    # Name order, bytewise: capitals first, a subfolder where its name falls.
    files=(tree/A.list tree/a/NODELIST.122 tree/b.zip tree/c/deeper/tqwnet.233
      tree/link.216)
    expected_names='tree/A.list,
tree/a/NODELIST.122,
tree/b.zip,NODELIST.003
tree/c/deeper/tqwnet.233,
tree/link.216,'
    timeout 120 "$vork" --csv tree >walked.csv 2>walked.err
    status=$?
    [ "$status" = 0 ] || fail "the folder run ended with $status: $(cat walked.err)"
    [ "$(names <walked.csv)" = "$expected_names" ] ||
      fail "the folder's lists, in order: $(names <walked.csv)"
    [ "$(cat walked.err)" = "vork:  tree: 5 files read, 7 skipped" ] ||
      fail "the folder's line: $(cat walked.err)"
    # Each face reads the folder as the same files named one by one.
    for face in --json --csv --nodes "--nodes --json" "--chart -"; do
      # shellcheck disable=SC2086
      timeout 120 "$vork" $face tree/ >folder.out 2>/dev/null
      # shellcheck disable=SC2086
      timeout 120 "$vork" $face "${files[@]}" >named.out 2>/dev/null
      [ -s named.out ] || fail "$face gave nothing for the files named"
      cmp -s folder.out named.out || fail "$face reads the folder otherwise than its files"
    done
    if command -v sqlite3 >/dev/null; then
      timeout 120 "$vork" --db folder.sqlite tree 2>/dev/null || fail "--db of the folder failed"
      timeout 120 "$vork" --db named.sqlite "${files[@]}" 2>/dev/null || fail "--db of the files failed"
      sqlite3 folder.sqlite .dump >folder.sql
      sqlite3 named.sqlite .dump >named.sql
      [ -s named.sql ] && cmp -s folder.sql named.sql ||
        fail "--db stores the folder otherwise than its files"
    fi
    # A folder and a file side by side keep the order of the arguments.
    "$vork" --csv tree/c tree/A.list >mixed.csv 2>mixed.err
    [ "$(names <mixed.csv)" = "tree/c/deeper/tqwnet.233,
tree/A.list," ] || fail "a folder beside a file: $(names <mixed.csv)"
    [ "$(cat mixed.err)" = "vork:  tree/c: 1 file read, 3 skipped" ] ||
      fail "the line of tree/c: $(cat mixed.err)"
    ;;
  nested)
    need python3
    list nodelist.003 NODELIST.003
    list nodelist.216 NODELIST.216
    python3 - <<'EOF'
import io, tarfile, zipfile

def zipped(members):
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in members:
            z.writestr(name, data)
    return out.getvalue()

def tgz(path, members):
    with tarfile.open(path, "w:gz") as t:
        for name, data in members:
            info = tarfile.TarInfo(name)
            info.size = len(data)
            t.addfile(info, io.BytesIO(data))

l003 = open("NODELIST.003", "rb").read()
l216 = open("NODELIST.216", "rb").read()
year = zipped([("NODELIST.Z03", zipped([("NODELIST.003", l003)])),
               ("README.TXT", b"The weekly lists of a year\n"),
               ("NODELIST.Z16", zipped([("NODELIST.216", l216)]))])
open("1997.zip", "wb").write(year)
open("only.zip", "wb").write(zipped([("NODELIST.Z16",
                                      zipped([("NODELIST.216", l216)]))]))
tgz("three.tgz", [("1997.zip", year)])
tgz("four.tgz", [("outer.zip", zipped([("1997.zip", year)]))])
EOF
    # The records but their file and member.
    body() { sed 's/^{"file":"[^"]*","member":\("[^"]*"\|null\),//'; }
    "$vork" --json NODELIST.003 NODELIST.216 | body >plain.jsonl
    for archive in 1997.zip three.tgz; do
      prefix=1997.zip,
      [ "$archive" = three.tgz ] && prefix=three.tgz,1997.zip:
      "$vork" --csv "$archive" >nested.csv 2>nested.err || fail "$archive: $(cat nested.err)"
      [ "$(names <nested.csv)" = "${prefix}NODELIST.Z03:NODELIST.003
${prefix}NODELIST.Z16:NODELIST.216" ] || fail "$archive's lists: $(names <nested.csv)"
      "$vork" --json "$archive" | body >nested.jsonl
      cmp -s nested.jsonl plain.jsonl || fail "$archive's lists read otherwise than the plain ones"
    done
    "$vork" --csv four.tgz >four.csv 2>four.err
    status=$?
    [ "$status" = 1 ] || fail "four deep ended with $status"
    [ "$(names <four.csv)" = "four.tgz,outer.zip:1997.zip:NODELIST.Z03
four.tgz,outer.zip:1997.zip:NODELIST.Z16" ] || fail "four deep: $(names <four.csv)"
    grep -q 'read_failed' four.csv || fail "four deep is no read failure"
    grep -q '^vork:  Error reading four.tgz (outer.zip:1997.zip:NODELIST.Z03): .*more than 3 deep' four.err ||
      fail "four deep says: $(cat four.err)"
    # Forty yearly zips of eight weekly zips each: the weekly zips wait in one
    # file beside each year's, not in a file each, so that a small limit of
    # open files reads them all.
    python3 - "$sample" <<'EOF'
import io, os, sys, zipfile

def zipped(members):
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in members:
            z.writestr(name, data)
    return out.getvalue()

text = open(sys.argv[1], "rb").read()
os.mkdir("years")
for year in range(40):
    weeks = [("NODELIST.Z%02d" % (7 * week + 1),
              zipped([("NODELIST.%03d" % (7 * week + 1), text)]))
             for week in range(8)]
    open("years/%d.zip" % (1986 + year), "wb").write(zipped(weeks))
EOF
    (ulimit -n 96 && "$vork" --csv --jobs 4 years >years.csv 2>years.err)
    status=$?
    [ "$status" = 0 ] || fail "forty years with 96 open files ended with $status: $(head -n 3 years.err)"
    [ "$(grep -c ',ok,' years.csv)" = 320 ] || fail "forty years gave $(grep -c ',ok,' years.csv) good lists of 320"
    # The classic run opens a zip whose only file is a zip as that one's list.
    "$vork" only.zip >only.out
    "$vork" NODELIST.216 >plain.out
    cmp -s only.out plain.out || fail "a zip in a zip differs from the plain run"
    ;;
  dash)
    need zip unzip
    lists=(NODELIST.122 nodelist.003 nodelist.216 nodelist.txt tqwnet.233)
    [ -d "$real" ] || lists=(sample)
    for name in "${lists[@]}"; do
      list "$name" "$name"
      "$vork" "$name" >plain.out
      plain_status=$?
      rm -f packed.zip
      zip -q packed.zip "$name"
      unzip -p packed.zip | "$vork" - >piped.out
      status=$?
      [ "$status" = "$plain_status" ] || fail "$name: unzip -p | vork - ended with $status"
      cmp -s piped.out plain.out || fail "$name: unzip -p | vork - differs from the plain run"
      "$vork" - <"$name" >redirected.out
      cmp -s redirected.out plain.out || fail "$name: vork - < list differs from the plain run"
      "$vork" - <packed.zip >zipped.out
      cmp -s zipped.out plain.out || fail "$name: vork - < list.zip differs from the plain run"
    done
    # A file named "-" is ./- to the classic run.
    cp "${lists[0]}" ./-
    "$vork" "${lists[0]}" >plain.out
    "$vork" ./- >dotted.out </dev/null
    cmp -s dotted.out plain.out || fail "./- is not the file named -"
    ;;
  *)
    echo "unknown case $case_name"
    exit 2
    ;;
esac

if [ "$failures" -gt 0 ]; then
  exit 1
fi
echo "ok: $case_name"
