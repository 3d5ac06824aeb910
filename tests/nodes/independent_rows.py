#!/usr/bin/env python3
"""Every row of `vork --nodes` (CSV and JSON Lines) over the sample and the
real lists, against rows made here independently from the nodelist
standard: keywords, addresses, fields, duplicates, and per list as many
rows as the list's record has entries.

    independent_rows.py VORK SAMPLE [REAL_LISTS_DIR]
"""
import csv
import io
import json
import pathlib
import subprocess
import sys

KEYWORDS = ["Zone", "Region", "Host", "Hub", "Pvt", "Hold", "Down"]
# The order the reader tries keywords in, as a prefix of the line.
PREFIX_ORDER = ["Down", "Pvt", "Hold", "Hub", "Host", "Region", "Zone"]


def lines_of(data):
    """Each line with whether its line feed ended it."""
    data = data.split(b"\x1a", 1)[0].replace(b"\r", b"")
    lines = [(line, True) for line in data.split(b"\n")]
    last, _ = lines.pop()
    if last:
        lines.append((last, False))
    return lines


def entry_of(line):
    """(keyword text, fields after the keyword) or None."""
    text = line.split(b"\0", 1)[0]
    if text.startswith(b","):
        return b"", text[1:]
    for keyword in PREFIX_ORDER:
        word = keyword.encode()
        if text[: len(word)].upper() == word.upper():
            if keyword in ("Zone", "Region", "Host") and text[len(word):len(word) + 1] == b",":
                return text[: len(word)], text[len(word) + 1:]
            if b"," not in text:
                return None
            head, rest = text.split(b",", 1)
            return head, rest
    return None


def spelled(keyword):
    for word in KEYWORDS:
        if keyword.decode("latin-1").upper() == word.upper():
            return word
    return keyword.decode("latin-1")


def number(field):
    field = field.strip(b" \t")
    if not field or not field.isdigit() or int(field) > 0xFFFFFFFF:
        return None
    return int(field)


def expected_rows(data):
    rows = []
    zone = region = net = None
    seen = {b""}
    for index, (line, line_feed) in enumerate(lines_of(data), 1):
        entry = entry_of(line)
        if entry is None:
            continue
        keyword, rest = entry
        fields = rest.split(b",", 6)
        fields += [b""] * (7 - len(fields))
        word = spelled(keyword)
        n = number(fields[0])
        node = n
        if word == "Zone":
            zone, region, net = n, None, n
            node = 0 if n is not None else None
        elif word == "Region":
            region, net = n, n
            node = 0 if n is not None else None
        elif word == "Host":
            net = n
            node = 0 if n is not None else None
        address = None
        if net is not None and node is not None:
            address = (f"{zone}:" if zone is not None else "") + f"{net}/{node}"
        # Duplicates as the counts tell them: the phone's first 39
        # characters, "-Unpublished-" never one.
        # The phone as the reader keeps it: with the line feed when it
        # ends the line, unless a zero byte ended what is examined first.
        parts = rest.split(b",")
        phone = parts[4] if len(parts) >= 5 else b""
        if len(parts) == 5 and line_feed and b"\0" not in line:
            phone += b"\n"
        compared = phone[:39]
        if compared[:13].upper() == b"-UNPUBLISHED-":
            duplicate = False
        else:
            duplicate = compared in seen
            seen.add(compared)
        rows.append({
            "line": index, "keyword": word if keyword else "",
            "zone": zone, "region": region, "net": net, "node": node,
            "address": address,
            "name": fields[1].decode("latin-1"),
            "location": fields[2].decode("latin-1"),
            "sysop": fields[3].decode("latin-1"),
            "phone": fields[4].decode("latin-1"),
            "speed": fields[5].decode("latin-1"),
            "flags": fields[6].decode("latin-1"),
            "duplicate": duplicate,
        })
    return rows


def run(vork, *args):
    done = subprocess.run([vork, *args], capture_output=True, check=False)
    if done.returncode != 0:
        raise SystemExit(f"vork {' '.join(args)}: status {done.returncode}: {done.stderr!r}")
    return done.stdout


def from_csv(text):
    table = list(csv.DictReader(io.StringIO(text.decode("utf-8"), newline="")))
    rows = []
    for row in table:
        converted = dict(row)
        for key in ("line", "zone", "region", "net", "node"):
            converted[key] = int(row[key]) if row[key] != "" else None
        converted["address"] = row["address"] or None
        converted["duplicate"] = {"true": True, "false": False}[row["duplicate"]]
        rows.append(converted)
    return rows


def check_charsets(vork):
    """Every byte above 127 in each character set, against Python's codecs."""
    import tempfile
    high = bytes(range(0x80, 0x100))
    cases = [("latin1", high, high.decode("latin-1")),
             ("cp437", high, high.decode("cp437")),
             ("utf8", "Zoë ☎ €".encode() + b"\xff", "Zoë ☎ €\ufffd")]
    problems = 0
    with tempfile.NamedTemporaryFile(suffix=".nl") as list_file:
        for charset, name, expected in cases:
            list_file.seek(0)
            list_file.truncate()
            list_file.write(b";A Net Nodelist for Friday, January 3, 1997\r\n,1," + name +
                            b",Place," + name + b",1-2-3,9600," + name + b"\r\n")
            list_file.flush()
            for args in (["--nodes", "--json"], ["--nodes"]):
                out = run(vork, "--charset", charset, *args, list_file.name)
                row = json.loads(out) if "--json" in args else from_csv(out)[0]
                for key in ("name", "sysop", "flags"):
                    if row[key] != expected:
                        print(f"--charset {charset} {' '.join(args)}: {key} is {row[key]!r}, expected {expected!r}")
                        problems += 1
    print(f"character sets: {'ok' if problems == 0 else 'FAILED'}")
    return problems


# Rows whose fields need quoting, escaping or converting, beside plain ones
# (which the rows copy as they stand), and a line longer than the blocks
# rows are written in.
AWKWARD_LIST = (b";A Awkward Nodelist for Friday, January 3, 1997\r\n"
                b"Zone,2,Zone_Two,Here,Op,1-1-1,9600,CM\r\n"
                b',1,Say_"Hi",Quote"Town,Op,1-1-2,2400,XA,"V32"\r\n'
                b",2,Back\\slash,Tab\tTown,Op,1-1-3,2400,CM,XA\r\n"
                b",3,Bell\x07Box,Esc\x1bTown,Op,1-1-4,2400\r\n"
                b",4,Caf\xe9,K\xf6ln,J\xfcrgen,1-1-5,9600,CM\r\n"
                b",5,Plain,Town,Op,1-1-6,9600,CM,XA,V32B,V42B\r\n"
                b"hUB,6,Hub,Town,Op,1-1-7,9600,\r\n"
                b",7,Long," + b"x" * (1 << 20) + b",Op,1-1-8,9600,CM\r\n"
                b",8,Stray\rReturn,Town,Op,1-1-9,9600\r\n"
                b",9,Zero,Town\0,Op,1-1-10\r\n"
                b",10,Last,Town,Op,1-1-11,9600,CM")


def main():
    csv.field_size_limit(1 << 24)
    import tempfile
    vork, sample = sys.argv[1], sys.argv[2]
    awkward = tempfile.NamedTemporaryFile(suffix=".nl")
    awkward.write(AWKWARD_LIST)
    awkward.flush()
    lists = [pathlib.Path(sample), pathlib.Path(awkward.name)]
    if len(sys.argv) > 3 and pathlib.Path(sys.argv[3]).is_dir():
        real = pathlib.Path(sys.argv[3])
        lists += sorted(p for p in real.iterdir() if p.is_file()
                        and p.suffix not in (".md", ".tsv"))
    else:
        print("the real lists are not there: checking the sample alone")
    failures = check_charsets(vork)
    for path in lists:
        data = path.read_bytes()
        expected = expected_rows(data)
        record = json.loads(run(vork, "--json", str(path)))
        as_csv = from_csv(run(vork, "--nodes", str(path)))
        as_json = [json.loads(line) for line in run(vork, "--nodes", "--json", str(path)).splitlines()]
        problems = []
        if len(expected) != record["entries"]:
            problems.append(f"{len(expected)} rows made here, the record has {record['entries']} entries")
        if sum(1 for r in expected if r["duplicate"]) != record["duplicates"]:
            problems.append("duplicates differ from the record's")
        for name, got in (("CSV", as_csv), ("JSON", as_json)):
            if len(got) != len(expected):
                problems.append(f"{name}: {len(got)} rows, {len(expected)} expected")
                continue
            for mine, theirs in zip(expected, got):
                for key, value in mine.items():
                    if theirs[key] != value:
                        problems.append(f"{name} line {mine['line']}: {key} is {theirs[key]!r}, expected {value!r}")
                        break
                if len(problems) > 5:
                    break
                if theirs["file"] != str(path):
                    problems.append(f"{name}: file {theirs['file']!r}")
                    break
        status = "ok" if not problems else "FAILED"
        print(f"{path.name}: {len(expected)} rows, {record['duplicates']} duplicates: {status}")
        for problem in problems[:6]:
            print("   ", problem)
        failures += bool(problems)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
