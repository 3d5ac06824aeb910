#!/usr/bin/env python3
"""`vork --history`, `--find` and `--changes` over the test lists and the
real ones, against the same made here from a plain reading of the lists:
every period of several addresses (gaps included), every change between
pairs of lists with the summary's counts, the weekly counts, and the finds.
`--history` and `--find` from a database loaded with the lists must give
the same output as from the lists.

    independent_history.py VORK TEST_LISTS_DIR [REAL_LISTS_DIR]
"""
import json
import pathlib
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "nodes"))
from independent_rows import expected_rows  # noqa: E402  (the rows as the standard reads them)

FIELDS = ["keyword", "name", "location", "sysop", "phone", "speed", "flags"]
MONTHS = ["January", "February", "March", "April", "May", "June", "July",
          "August", "September", "October", "November", "December"]
# The date stands after "Nodelist for"; the lists of the 1980s name no
# network and give the date before "--".
HEADER = re.compile(rb"^;A ?(.*?) ?Nodelist for [A-Za-z]+day, ([A-Za-z]+) (\d+), (\d{4})", re.I)
OLD_HEADER = re.compile(rb"^;A ()[A-Za-z]+day, ([A-Za-z]+) (\d+), (\d{4}) --")


class NodeList:
    def __init__(self, path):
        self.path = str(path)
        data = path.read_bytes()
        first = data.split(b"\n", 1)[0].rstrip(b"\r")
        match = HEADER.match(first) or OLD_HEADER.match(first)
        self.network, self.date = None, None
        if match:
            name = match.group(1).decode("latin-1").strip()
            self.network = name or None
            self.date = "%s-%02d-%02d" % (match.group(4).decode(),
                                          MONTHS.index(match.group(2).decode()) + 1,
                                          int(match.group(3)))
        self.rows = expected_rows(data)
        self.entries = len(self.rows)
        self.first = {}  # address -> its first row
        self.twice = set()
        for row in self.rows:
            if row["address"] is None:
                continue
            if row["address"] in self.first:
                self.twice.add(row["address"])
            else:
                self.first[row["address"]] = row

    @property
    def key(self):
        return (self.network or "").lower()


def fields(row):
    return {name: row[name] for name in FIELDS}


def dated(lists):
    """Dated lists in date order, the first of a network and date kept."""
    seen, kept = set(), []
    for nl in lists:
        if nl.date and (nl.key, nl.date) not in seen:
            seen.add((nl.key, nl.date))
            kept.append(nl)
    return sorted(kept, key=lambda nl: nl.date)


def expected_history(lists, address):
    kept = dated(lists)
    by_network = {}
    for nl in kept:
        holding, count = by_network.get(nl.key, (0, 0))
        by_network[nl.key] = (holding + (address in nl.first), count + 1)
    best = max(sorted(by_network), key=lambda k: by_network[k])
    if by_network[best][0] == 0:
        return None
    periods, missing_before, open_period = [], False, False
    for nl in (nl for nl in kept if nl.key == best):
        row = nl.first.get(address)
        if row is None:
            missing_before, open_period = True, False
            continue
        if open_period and fields(periods[-1]) == fields(row):
            periods[-1]["last"] = nl.date
            periods[-1]["lists"] += 1
            continue
        period = {"address": address, "first": nl.date, "last": nl.date, "lists": 1}
        period.update(fields(row))
        period["gap_before"] = missing_before
        periods.append(period)
        missing_before, open_period = False, True
    return periods


def number_key(address):
    zone, rest = address.split(":") if ":" in address else (None, address)
    net, node = rest.split("/")
    return (-1 if zone is None else int(zone), int(net), int(node))


def expected_changes(old, new):
    records, counts = [], {"added": 0, "removed": 0, "changed": 0}
    by_zone, by_region = {}, {}
    for address in sorted(set(old.first) | set(new.first), key=number_key):
        a, b = old.first.get(address), new.first.get(address)
        if a is None:
            change, changed = "added", []
        elif b is None:
            change, changed = "removed", []
        else:
            changed = [name for name in FIELDS if a[name] != b[name]]
            if not changed:
                continue
            change = "changed"
        where = b if b is not None else a
        counts[change] += 1
        for table, key in ((by_zone, where["zone"]), (by_region, (where["zone"], where["region"]))):
            table.setdefault(key, {"added": 0, "removed": 0, "changed": 0})[change] += 1
        records.append({"address": address, "change": change, "fields": changed,
                        "old": fields(a) if a else None, "new": fields(b) if b else None})
    order = lambda k: tuple(-1 if v is None else v for v in (k if isinstance(k, tuple) else (k,)))
    summary = {"summary": True, **counts,
               "by_zone": [{"zone": z, **by_zone[z]} for z in sorted(by_zone, key=order)],
               "by_region": [{"zone": z, "region": r, **by_region[(z, r)]}
                             for z, r in sorted(by_region, key=order)],
               "listed_twice": {"old": len(old.twice), "new": len(new.twice)}}
    return [summary] + records


def expected_finds(lists, text):
    needle = text.lower().replace("_", " ")
    found = {}
    for nl in dated(lists):
        seen = set()
        for row in nl.rows:
            if row["address"] is None:
                continue
            for name in ("name", "location", "sysop"):
                value = row[name]
                folded = "".join(c.lower() if c.isascii() else c for c in value).replace("_", " ")
                key = (nl.key, number_key(row["address"]), FIELDS.index(name), value)
                if needle in folded and key not in seen:
                    seen.add(key)
                    hit = found.setdefault(key, {"address": row["address"], "field": name, "text": value,
                                                 "first": nl.date, "last": nl.date, "lists": 0})
                    hit["last"] = nl.date
                    hit["lists"] += 1
    return [found[key] for key in sorted(found)]


def run(vork, *args, status=0):
    done = subprocess.run([vork, *args], capture_output=True, check=False)
    if done.returncode != status:
        raise SystemExit(f"vork {' '.join(args)}: status {done.returncode}: {done.stderr!r}")
    return done.stdout


def json_lines(out):
    return [json.loads(line) for line in out.splitlines()]


def compare(what, got, expected):
    if got == expected:
        return 0
    print(f"{what}: FAILED")
    if len(got) != len(expected):
        print(f"  {len(got)} records, {len(expected)} expected")
    for mine, theirs in zip(expected, got):
        if mine != theirs:
            print(f"  expected {mine}\n  got      {theirs}")
            break
    return 1


def main():
    vork, test_lists = sys.argv[1], pathlib.Path(sys.argv[2])
    paths = sorted(test_lists.iterdir())
    real = pathlib.Path(sys.argv[3]) if len(sys.argv) > 3 else None
    if real and (real / "nodelist.003").is_file():
        paths += [real / name for name in ("nodelist.216", "nodelist.003", "NODELIST.122",
                                           "nodelist.txt", "tqwnet.233")]
    else:
        print("the real lists are not there: checking the test lists alone")
    lists = [NodeList(path) for path in paths]
    args = [nl.path for nl in lists]
    failures = 0

    # Addresses: every one of the test lists, a spread of the real ones, and
    # those listed, missed and listed again.
    addresses = set()
    small = len(sorted(test_lists.iterdir()))
    for nl in lists[:small]:
        addresses |= set(nl.first)
    fido = lists[small:small + 3]
    if fido:
        old, mid, new = fido
        addresses |= set(sorted(old.first)[::700]) | set(sorted(mid.first)[::2000])
        addresses |= set(sorted(a for a in old.first if a in new.first and a not in mid.first)[:5])
        addresses |= {"1:1/0", "1337:1/0", "1:153/1"}
    with tempfile.TemporaryDirectory() as scratch:
        db = str(pathlib.Path(scratch) / "lists.sqlite")
        subprocess.run([vork, "--db", db, *args], capture_output=True, check=False)
        periods = 0
        for address in sorted(addresses):
            expected = expected_history(lists, address)
            status = 0 if expected else 1
            got = json_lines(run(vork, "--json", "--history", address, *args, status=status))
            failures += compare(f"--history {address}", got, expected or [])
            periods += len(expected or [])
            for face in (["--json"], []):
                from_lists = run(vork, *face, "--history", address, *args, status=status)
                from_db = run(vork, "--db", db, *face, "--history", address, status=status)
                if from_lists != from_db:
                    print(f"--history {address} {face}: the database gives other output: FAILED")
                    failures += 1
        print(f"--history: {len(addresses)} addresses, {periods} periods, "
              f"from lists and from the database")
        for text in ("bob satti", "St_Louis", "ANN", "BBS"):
            # A text found nowhere (the first, without the real lists) ends
            # with status 1.
            expected = expected_finds(lists, text)
            status = 0 if expected else 1
            got = json_lines(run(vork, "--json", "--find", text, *args, status=status))
            failures += compare(f"--find {text}", got, expected)
            if (run(vork, "--find", text, *args, status=status) !=
                    run(vork, "--db", db, "--find", text, status=status)):
                print(f"--find {text}: the database gives other output: FAILED")
                failures += 1
        print("--find: 4 texts, from lists and from the database")

    pairs = [(lists[0], lists[1]), (lists[1], lists[0])]
    if fido:
        pairs += [(old, mid), (mid, new), (new, old)]
    # Addresses listed twice and three times, their later entries other.
    repeats = tempfile.TemporaryDirectory()
    made = []
    for name, body in (("old.010", b",1,A,P,Op,1-1,9600,\r\n,2,B,P,Op,1-2,9600,\r\n,1,A2,P,Op,1-3,9600,\r\n"
                                   b",3,C,P,Op,1-4,9600,\r\n,3,C2,P,Op,1-5,9600,\r\n,3,C3,P,Op,1-6,9600,\r\n"),
                       ("new.017", b",1,A3,P,Op,1-1,9600,\r\n,1,A,P,Op,1-3,9600,\r\n,3,C,P,Op,1-4,9600,\r\n"
                                   b",4,D,P,Op,1-7,9600,\r\n,4,D,P,Op,1-7,9600,\r\n")):
        path = pathlib.Path(repeats.name) / name
        day = name.split(".")[1].lstrip("0")
        path.write_bytes(b";A Testnet Nodelist for Friday, January " + day.encode() +
                         b", 1997 -- Day number 0" + day.encode() + b" : 00000\r\n"
                         b"Zone,1,Z,P,Op,1-0,9600,\r\nHost,100,N,P,Op,1-9,9600,\r\n" + body)
        made.append(NodeList(path))
    pairs.append(tuple(made))
    for a, b in pairs:
        got = json_lines(run(vork, "--json", "--changes", a.path, b.path))
        expected = expected_changes(a, b)
        failures += compare(f"--changes {a.path} {b.path}", got, expected)
        print(f"--changes {pathlib.Path(a.path).name} {pathlib.Path(b.path).name}: "
              f"{len(expected) - 1} changes")

    # The weekly counts: consecutive dated lists of each network.
    kept = dated(lists)
    rows = []
    for key in sorted({nl.key for nl in kept}):
        same = [nl for nl in kept if nl.key == key]
        for a, b in zip(same, same[1:]):
            summary = expected_changes(a, b)[0]
            rows.append({"network": b.network or "", "date": b.date, "added": summary["added"],
                         "removed": summary["removed"], "changed": summary["changed"],
                         "entries": b.entries})
    got = json_lines(run(vork, "--json", "--changes", *args))
    failures += compare("--changes of every list", got, rows)
    csv_rows = run(vork, "--changes", *args).decode().split("\r\n")
    if csv_rows[0] != "network,date,added,removed,changed,entries" or len(csv_rows) != len(rows) + 2:
        print("--changes CSV: FAILED")
        failures += 1
    print(f"--changes of {len(args)} lists: {len(rows)} pairs")
    print("ok" if failures == 0 else f"{failures} FAILED")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
