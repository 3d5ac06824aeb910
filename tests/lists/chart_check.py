#!/usr/bin/env python3
"""Checks a chart of vork --chart against vork --json of the same lists.

    chart_check.py CHART.svg RECORDS.jsonl

Every list that read whole and has a header date must stand in the chart:
a counted dot, and a dot on every share line when it counted entries and is
of the network whose shares the chart shows. A line of more than a few
dozen lists must instead say how many it joins and keep a few key markers.
Every dot's data attributes must be the figures of the list's record.
Prints what differs and exits 1, or prints how many dots it checked.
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


# A line of more points than this is thin, with a few key markers only.
MARKED_POINTS = 40
KEY_MARKERS = 6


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
    elements = list(ElementTree.parse(chart).iter())
    dots = [element for element in elements if element.get("class") == "dot"]
    lines = {(line.get("data-series"), line.get("data-network")):
             int(line.get("data-points"))
             for line in elements if line.get("class") == "line"}
    headings = [element.get("data-network") for element in elements
                if element.get("class") == "share-network"]
    problems = []
    charted = [record for record in records if record["status"] == "ok"
               and record["header"] and record["header"]["date"]]
    charted = [record for record in charted
               if record is first_of_its_list(record, charted)]
    seen = set()
    if charted and len(headings) != 1:
        problems.append(f"{len(headings)} headings name the share network")
    shown = headings[0] if headings else None
    # The dots each line must have, a list twice when it was given twice.
    wanted = {}
    for record in charted:
        network = record["header"]["network"] or ""
        series = SERIES if record["counted"] > 0 and network == shown \
            else ["counted"]
        for name in series:
            wanted.setdefault((name, network), []).append(record)
    drawn = {}
    for dot in dots:
        key = (dot.get("data-series"), dot.get("data-network"))
        drawn.setdefault(key, []).append(dot)
    for key, lists in wanted.items():
        mine = drawn.pop(key, [])
        by_list = {}
        for record in lists:
            by_list.setdefault(
                (record["file"], record["member"], record["header"]["date"]),
                []).append(record)
        if len(lists) > MARKED_POINTS:
            if lines.get(key) != len(lists):
                problems.append(f"{key}: a line of {lines.get(key)} points, "
                                f"not {len(lists)}")
            if not 0 < len(mine) <= KEY_MARKERS:
                problems.append(f"{key}: {len(mine)} key markers")
        elif len(mine) != len(lists):
            problems.append(f"{key}: {len(mine)} dots, not {len(lists)}")
        elif len(lists) > 1 and lines.get(key) != len(lists):
            problems.append(f"{key}: a line of {lines.get(key)} points")
        for dot in mine:
            list_key = (dot.get("data-file"), dot.get("data-member"),
                        dot.get("data-date"))
            if list_key not in by_list:
                problems.append(f"{key}: a dot of no such list: {list_key}")
                continue
            check_dot(dot, by_list[list_key][0], problems)
    for key in drawn:
        problems.append(f"dots that no list should have: {key}")
    for problem in problems:
        print("FAIL", problem)
    if problems:
        sys.exit(1)
    print(f"ok   {len(dots)} dots and {len(lines)} lines of {len(charted)} "
          f"lists agree with the records")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
