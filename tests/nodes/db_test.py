#!/usr/bin/env python3
"""`vork --db` against a real SQLite database (Python's sqlite3 module):
the questions of doc/nodes.md give the answers shown there, lists are added
and skipped, files that are not vork databases are left as they were, a bad
list costs only itself, and a load killed at any moment leaves every list
whole or absent.

    db_test.py VORK SAMPLE FIXTURES_DIR DOC [REAL_LISTS_DIR]
"""
import csv
import hashlib
import os
import pathlib
import random
import re
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time

FAILURES = []


def check(condition, message):
    if not condition:
        FAILURES.append(message)
        print("FAILED:", message)


def vork(binary, *args):
    return subprocess.run([binary, *map(str, args)], capture_output=True, check=False)


def rows(db, sql):
    with sqlite3.connect(db) as connection:
        return connection.execute(sql).fetchall()


def as_text(result):
    """As the sqlite3 shell prints rows by default."""
    return "\n".join("|".join("" if v is None else str(v) for v in row) for row in result)


def has_lists_table(connection):
    return connection.execute(
        "SELECT count(*) FROM sqlite_schema WHERE name = 'lists'").fetchone()[0] == 1


def whole_or_absent(db):
    """Every list in the database has all its rows; the reason if not."""
    with sqlite3.connect(db) as connection:
        if connection.execute("PRAGMA integrity_check").fetchone()[0] != "ok":
            return "integrity check failed"
        # A load killed before its schema went in leaves a database of no
        # tables, which holds no list.
        if not has_lists_table(connection):
            return None
        for list_id, entries, have in connection.execute(
                "SELECT id, entries, (SELECT count(*) FROM nodes WHERE list_id = lists.id) FROM lists"):
            if entries != have:
                return f"list {list_id} has {have} of its {entries} rows"
    return None


def test_recipes(binary, fixtures, doc, work):
    db = work / "recipes.sqlite"
    done = vork(binary, "--db", db, *sorted(fixtures.iterdir()))
    check(done.returncode == 0, f"loading the fixtures: {done.stderr!r}")
    text = doc.read_text()
    pairs = re.findall(r"```sql\n(.*?)```\s*```text\n(.*?)```", text, re.S)
    check(len(pairs) >= 4, f"{len(pairs)} questions with answers in {doc.name}")
    for sql, answer in pairs:
        got = as_text(rows(db, sql))
        check(got == answer.rstrip("\n"), f"the query\n{sql}gave\n{got}\nnot\n{answer}")


def test_add_and_skip(binary, sample, fixtures, work):
    db = work / "add.sqlite"
    lists = sorted(fixtures.iterdir())
    first = vork(binary, "--db", db, lists[0])
    check(first.returncode == 0 and first.stderr == b"", f"first load: {first.stderr!r}")
    again = vork(binary, "--db", db, lists[0], *lists[1:], sample)
    check(again.returncode == 0, f"second load: status {again.returncode}")
    check(f"{lists[0]} is in {db} already: skipped".encode() in again.stderr,
          f"the skip is not said: {again.stderr!r}")
    files = [r[0] for r in rows(db, "SELECT file FROM lists ORDER BY id")]
    check(files == [str(p) for p in lists] + [str(sample)], f"lists in the database: {files}")
    check(rows(db, "PRAGMA journal_mode") == [("wal",)], "not in WAL mode")
    # The rows are those --nodes gives.
    csv_rows = vork(binary, "--nodes", sample).stdout.count(b"\r\n") - 1
    stored = rows(db, f"SELECT count(*) FROM nodes JOIN lists ON lists.id = list_id WHERE file = '{sample}'")
    check(stored == [(csv_rows,)], f"{stored} rows stored for the sample, --nodes gives {csv_rows}")
    census = rows(db, "SELECT sum(count) FROM census JOIN lists ON lists.id = list_id "
                      f"WHERE file = '{sample}' AND kind = 'zone'")
    counted = rows(db, f"SELECT counted FROM lists WHERE file = '{sample}'")
    check(census == counted, f"zone census {census} is not the counted entries {counted}")


def test_bad_list(binary, sample, work):
    db = work / "bad.sqlite"
    done = vork(binary, "--db", db, work / "no-such-list", sample)
    check(done.returncode == 1, f"a missing list: status {done.returncode}")
    check(b"no-such-list" in done.stderr, f"no message for the missing list: {done.stderr!r}")
    check(rows(db, "SELECT count(*) FROM lists") == [(1,)], "the good list was not loaded")


def test_refusals(binary, sample, work):
    text = work / "not-a-database.txt"
    text.write_bytes(sample.read_bytes())
    other = work / "other.sqlite"
    with sqlite3.connect(other) as connection:
        connection.execute("CREATE TABLE notes (text TEXT)")
        connection.execute("INSERT INTO notes VALUES ('mine')")
    later = work / "later.sqlite"
    assert vork(binary, "--db", later, sample).returncode == 0
    with sqlite3.connect(later) as connection:
        connection.execute("PRAGMA user_version = 3")
    marked = work / "marked.sqlite"
    with sqlite3.connect(marked) as connection:
        connection.execute("PRAGMA application_id = 12345")
    def content(path):
        # A database in WAL mode is compared by what it holds, since SQLite
        # may fold its log into the file when a reader closes; the others
        # byte for byte, with the files beside them.
        if path == later:
            with sqlite3.connect(path) as connection:
                return "\n".join(connection.iterdump()) + str(
                    connection.execute("PRAGMA user_version").fetchone())
        return (hashlib.sha256(path.read_bytes()).hexdigest(),
                sorted(p.name for p in work.iterdir()))

    for path, words in ((text, b"not a vork database"), (other, b"not a vork database"),
                        (later, b"later schema"), (marked, b"not a vork database")):
        before = content(path)
        done = vork(binary, "--db", path, sample)
        check(done.returncode == 1, f"{path.name}: status {done.returncode}")
        check(words in done.stderr, f"{path.name}: message {done.stderr!r}")
        check(content(path) == before, f"{path.name} was changed")


# The columns schema 2 added to `lists`, and the record's fields they hold.
PLACES = {f"{k}_entries": k for k in ("zone", "region", "host", "hub", "pvt", "hold", "down", "node")}
PLACES.update({k: k for k in ("distinct_zones", "distinct_regions", "distinct_nets", "internet")})


def test_upgrade(binary, sample, fixtures, work):
    """A database of schema 1 (made here from one of schema 2 by taking the
    added columns away) is read as it is, and brought up to schema 2 by the
    next load: its lists keep their rows, with null for the figures they
    never had, and the lists loaded after have them as their records do."""
    db = work / "schema1.sqlite"
    first, second = sorted(fixtures.iterdir())[:2]
    assert vork(binary, "--db", db, first).returncode == 0
    with sqlite3.connect(db) as connection:
        for column in PLACES:
            connection.execute(f"ALTER TABLE lists DROP COLUMN {column}")
        connection.execute("UPDATE vork_schema SET version = 1")
        connection.execute("PRAGMA user_version = 1")
    address = "1:100/1"
    history = vork(binary, "--db", db, "--history", address)
    check(history.returncode in (0, 1) and b"schema" not in history.stderr,
          f"schema 1 not read: {history.stderr!r}")
    done = vork(binary, "--db", db, second)
    check(done.returncode == 0, f"upgrade: status {done.returncode} {done.stderr!r}")
    check(rows(db, "PRAGMA user_version") == [(2,)], "not schema 2 after the load")
    check(rows(db, "SELECT version FROM vork_schema") == [(2,)], "vork_schema not 2")
    check(rows(db, "PRAGMA integrity_check") == [("ok",)], "integrity after the upgrade")
    names = ", ".join(PLACES)
    old, new = rows(db, f"SELECT file, {names} FROM lists ORDER BY id")
    check(old[0] == str(first) and all(value is None for value in old[1:]),
          f"the list of schema 1: {old}")
    record = next(csv.DictReader(vork(binary, "--csv", second).stdout.decode().splitlines()))
    check(new[0] == str(second) and
          list(new[1:]) == [int(record[field]) for field in PLACES.values()],
          f"the list loaded after: {new} against {record}")
    check(rows(db, "SELECT count(*) FROM nodes") ==
          rows(db, "SELECT sum(entries) FROM lists"), "rows lost in the upgrade")


def distinct_lists(sample, real, work, count):
    """`count` lists, each made distinct by a comment line of its own."""
    sources = [sample] + ([p for p in sorted(real.iterdir()) if p.is_file()
                           and p.suffix not in (".md", ".tsv")] if real else [])
    folder = work / "lists"
    folder.mkdir()
    made = []
    for i in range(count):
        data = sources[i % len(sources)].read_bytes()
        first, _, rest = data.partition(b"\n")
        path = folder / f"list{i:03}"
        path.write_bytes(first + b"\n;S copy " + str(i).encode() + b"\r\n" + rest)
        made.append(path)
    return made


def test_kills(binary, sample, real, work):
    lists = distinct_lists(sample, real, work, 24)
    db = work / "killed.sqlite"
    rng = random.Random(1987)
    # How long a whole load takes, to kill within it.
    start = time.monotonic()
    full = vork(binary, "--jobs", "2", "--db", work / "timing.sqlite", *lists)
    whole = time.monotonic() - start
    check(full.returncode == 0, f"the timing load: {full.stderr!r}")
    kills = 0
    for attempt in range(80):
        if kills >= 20:
            break
        process = subprocess.Popen([binary, "--jobs", "2", "--db", db, *lists],
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(rng.uniform(0, whole * 0.7))
        if process.poll() is None:
            process.send_signal(signal.SIGKILL)
            kills += 1
        process.wait()
        if db.exists():
            problem = whole_or_absent(db)
            check(problem is None, f"after kill {attempt}: {problem}")
            # A load that got to its end starts again from nothing, so that
            # every attempt kills a load under way.
            with sqlite3.connect(db) as connection:
                complete = has_lists_table(connection) and connection.execute(
                    "SELECT count(*) FROM lists").fetchone()[0] == len(lists)
            if complete:
                for leftover in work.glob(db.name + "*"):
                    leftover.unlink()
    check(kills >= 20, f"only {kills} loads were killed before they ended")
    done = vork(binary, "--db", db, *lists)
    check(done.returncode == 0, f"completing the load: {done.stderr!r}")
    check(whole_or_absent(db) is None, "the completed load is not whole")
    check(rows(db, "SELECT count(*), count(DISTINCT file) FROM lists") == [(len(lists), len(lists))],
          "the completed load does not hold every list once")
    print(f"killed {kills} loads of {len(lists)} lists (a whole load takes {whole:.2f} s)")


def main():
    binary = sys.argv[1]
    sample = pathlib.Path(sys.argv[2])
    fixtures = pathlib.Path(sys.argv[3])
    doc = pathlib.Path(sys.argv[4])
    real = pathlib.Path(sys.argv[5]) if len(sys.argv) > 5 and pathlib.Path(sys.argv[5]).is_dir() else None
    if real is None:
        print("the real lists are not there: the kill test loads copies of the sample")
    with tempfile.TemporaryDirectory() as scratch:
        work = pathlib.Path(scratch)
        for test in (lambda: test_recipes(binary, fixtures, doc, work),
                     lambda: test_add_and_skip(binary, sample, fixtures, work),
                     lambda: test_bad_list(binary, sample, work),
                     lambda: test_refusals(binary, sample, work),
                     lambda: test_upgrade(binary, sample, fixtures, work),
                     lambda: test_kills(binary, sample, real, work)):
            test()
    print(f"{len(FAILURES)} failures" if FAILURES else "all checks passed")
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
