#!/usr/bin/env python3
"""Checks vork's records against figures worked out here, from the raw bytes
of each list, by a second and much plainer reading of the nodelist format.

usage: independent_records.py VORK SAMPLE [REAL_NODELISTS_FOLDER]
"""

import json
import os
import re
import subprocess
import sys

KEYWORDS = [b"down", b"pvt", b"hold", b"hub", b"host", b"region", b"zone"]
FIGURES = {b"host": "host", b"region": "region", b"zone": "zone"}


def lines_of(data):
    """The text up to byte 26, carriage returns gone, cut at line feeds."""
    text = data.split(b"\x1a", 1)[0].replace(b"\r", b"")
    pieces = text.split(b"\n")
    lines = [piece + b"\n" for piece in pieces[:-1]]
    if pieces[-1]:
        lines.append(pieces[-1])
    return lines


def figure_of(text):
    """A location figure: blanks, a sign, digits; None without a digit."""
    text = text.lstrip(b" \t\n\v\f\r")
    sign = 1
    if text[:1] in (b"+", b"-"):
        sign = -1 if text[:1] == b"-" else 1
        text = text[1:]
    digits = b""
    for byte in text:
        if not 48 <= byte <= 57:
            break
        digits += bytes([byte])
    if not digits:
        return None
    return max(min(sign * int(digits), 2**31 - 1), -(2**31))


def entry_fields(line):
    """(figure kind or None, fields) of an entry; None for other lines."""
    examined = line.split(b"\x00", 1)[0]
    if examined.startswith(b","):
        rest, kind = examined[1:], None
    else:
        lower = examined.lower()
        keyword = next((k for k in KEYWORDS if lower.startswith(k)), None)
        if keyword is None:
            return None
        after = examined[len(keyword):]
        if keyword in FIGURES and after.startswith(b","):
            rest, kind = after[1:], FIGURES[keyword]
        elif b"," in examined:
            rest, kind = examined.split(b",", 1)[1], None
        else:
            return None
    raw = rest.split(b",", 29)
    if len(raw) == 30:
        raw[29] = raw[29].split(b",", 1)[0]
    # A field keeps its first 39 characters, the line feed among them.
    return kind, raw


def analyse(data):
    lines = lines_of(data)
    record = {"lines": len(lines), "entries": 0, "duplicates": 0}
    counts = {k: 0 for k in ("s300", "s1200", "s2400", "s4800", "s9600",
                             "s14400", "hst", "pep", "v32", "v32bis", "v42",
                             "v42bis", "mnp", "old_usr_ds", "new_usr_ds",
                             "only_v32", "only_hst", "v32_v32bis", "v32_pep",
                             "only_pep", "c_errors")}
    speeds, flags, zones = {}, {}, {}
    seen = {b""}
    zone = 0
    for line in lines:
        entry = entry_fields(line)
        if entry is None:
            continue
        kind, raw = entry
        record["entries"] += 1
        if kind == "zone":
            # The figure is read from the field's whole text.
            value = figure_of(raw[0])
            if value is not None:
                zone = value
        fields = [None] + [f[:39] for f in raw]
        phone = fields[5] if len(fields) > 5 else b""
        if not phone.lower().startswith(b"-unpublished-"):
            if phone in seen:
                record["duplicates"] += 1
                continue
            seen.add(phone)
        zones[zone] = zones.get(zone, 0) + 1
        speed = (fields[6] if len(fields) > 6 else b"").rstrip(b"\n")
        speeds[speed] = speeds.get(speed, 0) + 1
        entry_flags = set()
        for field in fields[7:]:
            text = field.rstrip(b"\n").split(b":", 1)[0].upper()
            if text:
                entry_flags.add(text)
        for flag in entry_flags:
            flags[flag] = flags.get(flag, 0) + 1
        mask = 0
        for field in fields[6:]:
            upper = field.upper()
            for literal, key in ((b"300", "s300"), (b"1200", "s1200"),
                                 (b"2400", "s2400"), (b"4800", "s4800"),
                                 (b"9600", "s9600")):
                counts[key] += field.startswith(literal)
            counts["mnp"] += upper.startswith(b"MNP")
            counts["v42"] += upper.startswith(b"V42")
            counts["v42bis"] += upper.startswith(b"V42B")
            mask |= (upper.startswith(b"HST") and 1) | \
                (upper.startswith(b"PEP") and 2) | \
                (upper.startswith(b"V32") and 4) | \
                (upper.startswith(b"V32B") and 8)
        counts["hst"] += bool(mask & 1)
        counts["pep"] += bool(mask & 2)
        counts["v32"] += bool(mask & 4)
        counts["v32bis"] += bool(mask & 8)
        kinds = {1: "only_hst", 2: "only_pep", 4: "only_v32", 5: "old_usr_ds",
                 6: "v32_pep", 12: "v32_v32bis", 13: "new_usr_ds",
                 3: "c_errors", 7: "c_errors", 14: "c_errors", 15: "c_errors"}
        if mask in kinds:
            counts[kinds[mask]] += 1
    record["counted"] = record["entries"] - record["duplicates"]
    record["total"] = sum(counts[k] for k in
                          ("s300", "s1200", "s2400", "s4800", "s9600"))
    record["report"] = counts
    # Keys are given trimmed of blanks; those that are then the same are
    # one.
    def trimmed(counts):
        merged = {}
        for key, count in counts.items():
            key = key.strip(b" \t").decode("latin-1")
            merged[key] = merged.get(key, 0) + count
        return merged
    record["speeds"] = trimmed(speeds)
    record["flags"] = trimmed(flags)
    record["zones"] = {str(k): v for k, v in zones.items()}
    # Real lists have a few hundred distinct texts, far below what is kept.
    record["census_truncated"] = False
    return record


def crc16(data):
    crc = 0
    for byte in data:
        crc ^= byte << 8
        for _ in range(8):
            crc = ((crc << 1) ^ 0x1021) if crc & 0x8000 else crc << 1
            crc &= 0xFFFF
    return crc


def header_crc(data):
    text = data.split(b"\x1a", 1)[0]
    if b"\n" not in text:
        return 0
    body = text.split(b"\n", 1)[1]
    lines = body.split(b"\n")
    if lines[-1] == b"":
        lines.pop()
    return crc16(b"".join(l.rstrip(b"\r") + b"\r\n" for l in lines))


LABELS = {"300": "s300", "1200": "s1200", "2400": "s2400", "4800": "s4800",
          "9600": "s9600", "14400": "s14400", "HST": "hst", "PEP": "pep",
          "v.32": "v32", "v.32bis": "v32bis", "v.42": "v42",
          "v.42bis": "v42bis", "MNP": "mnp", "Old USR DS": "old_usr_ds",
          "New USR DS": "new_usr_ds", "Only v.32": "only_v32",
          "Only HST": "only_hst", "v.32 & v.32bis": "v32_v32bis",
          "v.32 & PEP": "v32_pep", "Only PEP": "only_pep",
          "*C Errors": "c_errors"}


def classic_figures(path):
    """The counts a classic report shows, read back from its text."""
    text = open(path, encoding="latin-1").read()
    text = text[text.index("Modem Speed breakdown"):]
    found = {}
    for label, key in LABELS.items():
        match = re.search(r"(?:^|  | )" + re.escape(label) +
                          r": +(-?\d+) \(", text, re.M)
        found[key] = int(match.group(1))
    match = re.search(r"Duplicate nodelist entries: +(\d+)", text)
    return found, int(match.group(1))


def real_lists(folder):
    """The real lists of a folder with an expected.tsv, where it exists."""
    table = os.path.join(folder, "expected.tsv")
    if not folder or not os.path.exists(table):
        return []
    with open(table) as rows:
        names = [line.split("\t")[0] for line in rows][1:]
    return [os.path.join(folder, name) for name in names if name]


def main():
    vork, sample = sys.argv[1], sys.argv[2]
    folder = sys.argv[3] if len(sys.argv) > 3 else ""
    lists = [sample] + real_lists(folder)
    if len(lists) == 1:
        print("real nodelists absent: checking the sample alone")
    expected_dir = os.path.join(folder, "expected")
    out = subprocess.run([vork, "--json", "--jobs", "3", *lists],
                         capture_output=True, check=True).stdout
    records = [json.loads(line) for line in out.decode("utf-8").splitlines()]
    assert len(records) == len(lists), (len(records), len(lists))
    failures = 0
    for path, record in zip(lists, records):
        with open(path, "rb") as f:
            data = f.read()
        expected = analyse(data)
        for key, value in expected.items():
            if record[key] != value:
                failures += 1
                print(f"{path}: {key}: vork {record[key]!r}, here {value!r}"
                      [:2000])
        shown = expected_dir and os.path.join(
            expected_dir, os.path.basename(path) + ".out")
        if shown and os.path.exists(shown):
            report, duplicates = classic_figures(shown)
            if report != record["report"] or \
                    duplicates != record["duplicates"]:
                failures += 1
                print(f"{path}: the record differs from the classic report")
        first = data.split(b"\n", 1)[0].rstrip(b"\r")
        stated = first.rsplit(b":", 1)[-1].strip()
        if first.startswith(b";A"):
            header = record["header"]
            checks = {"crc_computed": header_crc(data),
                      "crc_stated": int(stated) if stated.isdigit() else None}
            for key, value in checks.items():
                if header[key] != value:
                    failures += 1
                    print(f"{path}: header {key}: vork {header[key]}, "
                          f"here {value}")
        else:
            if record["header"] is not None:
                failures += 1
                print(f"{path}: a header where the first line has none")
        print(f"{path}: {record['entries']} entries, {record['counted']} "
              f"counted, {len(record['flags'])} flags checked")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
