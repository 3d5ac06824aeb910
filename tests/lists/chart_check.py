#!/usr/bin/env python3
"""Checks a chart of vork --chart against vork --json of the same lists.

    chart_check.py CHART.svg RECORDS.jsonl

Every list that read whole and has a header date must stand in the chart
with one dot a series (only the counted dot when it counted no entry), and
every dot's data attributes must be the figures of the list's record. Prints
what differs and exits 1, or prints how many dots it checked.
"""
import json
import sys
import xml.etree.ElementTree as ElementTree

REPORT_SERIES = ["s2400", "s9600", "hst", "pep", "v32", "v32bis", "v42bis"]
FLAG_SERIES = {"vfc": "VFC", "v34": "V34"}
INTERNET_FLAGS = ["IBN", "IFC", "ITN", "IVM", "IFT", "INA"]
SERIES = ["counted"] + REPORT_SERIES + list(FLAG_SERIES) + ["internet"]


def expected_count(series, record):
    if series == "counted":
        return record["counted"]
    if series in REPORT_SERIES:
        return record["report"][series]
    if series in FLAG_SERIES:
        return record["flags"].get(FLAG_SERIES[series], 0)
    return None  # internet: the records carry no count of entries


def check_dot(dot, record, problems):
    series = dot.get("data-series")
    where = f"{record['file']} {series}"
    count = int(dot.get("data-count"))
    counted = record["counted"]
    expected = expected_count(series, record)
    if series == "internet":
        flags = [record["flags"].get(flag, 0) for flag in INTERNET_FLAGS]
        expected = record.get("internet_entries")
        if expected is None and not max(flags) <= count <= sum(flags):
            problems.append(f"{where}: {count} outside {max(flags)}..{sum(flags)}")
    if expected is not None and count != expected:
        problems.append(f"{where}: count {count}, record {expected}")
    if int(dot.get("data-base")) != counted:
        problems.append(f"{where}: base {dot.get('data-base')}, counted {counted}")
    value = (str(counted) if series == "counted"
             else "%.5f" % (100.0 * count / counted))
    if dot.get("data-value") != value:
        problems.append(f"{where}: value {dot.get('data-value')}, expected {value}")
    header = record["header"]
    for attribute, wanted in (("data-date", header["date"]),
                              ("data-network", header["network"] or "")):
        if dot.get(attribute) != wanted:
            problems.append(f"{where}: {attribute} {dot.get(attribute)!r}, "
                            f"record {wanted!r}")


def name_of(record):
    member = record["member"]
    return record["file"] + (":" + member if member else "")


def first_of_its_list(record, records):
    """Of the records that hold the same list (same_as names the first of
    them), the one the chart draws: the one whose name sorts first."""
    first = record["same_as"] or name_of(record)
    same = [other for other in records
            if name_of(other) == first or other["same_as"] == first]
    return min(same, key=lambda other: name_of(other).encode())


def main(chart, records_file):
    with open(records_file, encoding="utf-8") as file:
        records = [json.loads(line) for line in file if line.strip()]
    dots = [element for element in ElementTree.parse(chart).iter()
            if element.get("class") == "dot"]
    problems = []
    by_list = {}
    for dot in dots:
        key = (dot.get("data-file"), dot.get("data-member"), dot.get("data-date"))
        by_list.setdefault(key, []).append(dot)
    charted = [record for record in records if record["status"] == "ok"
               and record["header"] and record["header"]["date"]]
    charted = [record for record in charted
               if record is first_of_its_list(record, charted)]
    seen = set()
    for record in charted:
        key = (record["file"], record["member"], record["header"]["date"])
        if key in seen:
            continue  # the same list twice: the same dots twice
        seen.add(key)
        copies = sum(1 for other in charted if
                     (other["file"], other["member"], other["header"]["date"]) == key)
        mine = by_list.pop(key, [])
        wanted = SERIES if record["counted"] > 0 else ["counted"]
        got = sorted(dot.get("data-series") for dot in mine)
        if got != sorted(wanted * copies):
            problems.append(f"{record['file']}: series {got}, expected {wanted}")
        for dot in mine:
            check_dot(dot, record, problems)
    for key in by_list:
        problems.append(f"dots of a list that has no dated record: {key}")
    for problem in problems:
        print("FAIL", problem)
    if problems:
        sys.exit(1)
    print(f"ok   {len(dots)} dots of {len(seen)} lists agree with the records")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
