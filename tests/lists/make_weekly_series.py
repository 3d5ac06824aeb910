#!/usr/bin/env python3
"""Writes a long series of small generated weekly nodelists, for the chart.

    make_weekly_series.py FOLDER COUNT [LARGEST]

writes COUNT lists, one a Friday from 6 June 1986 on, into FOLDER as
NLyyyy.ddd (year and day number, so that names never repeat). Each is a
small list shaped like a real one: a header whose first line states the
date, the day number and the CRC, a zone, hosts and their nodes. The network
grows to LARGEST entries (default 300) in the mid-1990s and shrinks after,
and what the systems run follows the decades: 2400 bps, then 9600 with HST
and PEP, v.32 and v.32bis, V.FC and V.34, and internet flags at last. The
same arguments give the same lists, byte for byte.
"""
import binascii
import datetime
import math
import os
import random
import sys

FIRST_FRIDAY = datetime.date(1986, 6, 6)


def years_since_start(date):
    return (date - FIRST_FRIDAY).days / 365.25


def hump(t, rise, peak, fall):
    """0 before `rise`, 1 at `peak`, back to 0 at `fall` (years from 1986)."""
    if t <= rise or t >= fall:
        return 0.0
    if t <= peak:
        return math.sin((t - rise) / (peak - rise) * math.pi / 2)
    return math.cos((t - peak) / (fall - peak) * math.pi / 2)


def ramp(t, start, full, top):
    """0 before `start`, rising to `top` at `full` and staying there."""
    return top * min(1.0, max(0.0, (t - start) / (full - start)))


def size_at(t, largest):
    """Entries in a week `t` years after the start: a rise, a long fall."""
    if t < 10:
        share = 0.1 + 0.9 * math.sin(t / 10 * math.pi / 2)
    else:
        share = 0.15 + 0.85 * math.exp(-(t - 10) / 9)
    return max(20, round(largest * share))


FLAG_CHANCES = [
    ("HST", lambda t: hump(t, 1.0, 5.0, 14.0) * 0.45),
    ("PEP", lambda t: hump(t, 0.5, 3.0, 9.0) * 0.12),
    ("V32", lambda t: ramp(t, 3.0, 8.0, 0.7)),
    ("V32B", lambda t: ramp(t, 4.5, 9.0, 0.6)),
    ("V42B", lambda t: ramp(t, 4.5, 9.5, 0.65)),
    ("VFC", lambda t: hump(t, 7.5, 9.0, 13.0) * 0.35),
    ("V34", lambda t: ramp(t, 8.5, 12.0, 0.55)),
    ("IBN", lambda t: ramp(t, 9.5, 22.0, 0.8)),
]


class Node:
    """A system that keeps its place in the lists and its habits from week
    to week: it takes up a technology when the share of the network that
    runs it passes the node's own threshold, so the shares move as smoothly
    as the lists of a real network do."""

    def __init__(self, number, seed):
        rng = random.Random(seed * 1_000_003 + number)
        self.net = 101 + number // 40
        self.node = 1 + number % 40
        self.private = rng.random() < 0.03
        self.mailer_flags = ["CM", "XA"] if rng.random() < 0.5 else ["XW"]
        self.thresholds = [rng.random() for _ in FLAG_CHANCES]
        self.speed_threshold = rng.random()

    def line(self, t):
        speed = "9600" if self.speed_threshold < ramp(t, 1.0, 9.0, 0.95) else "2400"
        flags = self.mailer_flags + [
            flag for (flag, chance), threshold in zip(FLAG_CHANCES, self.thresholds)
            if threshold < chance(t)]
        keyword = "Pvt" if self.private else ""
        phone = ("-Unpublished-" if self.private
                 else f"1-555-{self.net}-{self.node:04d}")
        return ",".join([keyword, str(self.node), f"Node_{self.net}_{self.node}",
                         "Town", "A_Sysop", phone, speed, *flags])


def list_text(date, largest, nodes):
    """The list of `date`: a window over the nodes that moves on as years
    pass, so that old systems leave and new ones join."""
    t = years_since_start(date)
    entries = size_at(t, largest)
    first_node = int(t * largest / 20)
    while len(nodes) < first_node + entries:
        nodes.append(Node(len(nodes), 1))
    lines = [";S A generated list for tests of the chart", ";S"]
    lines.append(",".join(["Zone", "1", "Test_Zone", "Somewhere", "Coordinator",
                           "1-555-100-0000", "9600", "CM", "XA"]))
    net = None
    for node in nodes[first_node:first_node + entries]:
        if node.net != net:
            net = node.net
            lines.append(",".join(["Host", str(net), f"Net_{net}", "Town",
                                   "Host_Sysop", f"1-555-{net}-0000", "9600",
                                   "CM"]))
        lines.append(node.line(t))
    body = "".join(line + "\r\n" for line in lines).encode("ascii")
    day = date.timetuple().tm_yday
    first = (f";A FidoNet Nodelist for {date:%A}, {date:%B} {date.day}, "
             f"{date.year} -- Day number {day:03d} : "
             f"{binascii.crc_hqx(body, 0):05d}\r\n")
    return first.encode("ascii") + body + b"\x1a"


def main():
    folder, count = sys.argv[1], int(sys.argv[2])
    largest = int(sys.argv[3]) if len(sys.argv) > 3 else 300
    os.makedirs(folder, exist_ok=True)
    nodes = []
    for week in range(count):
        date = FIRST_FRIDAY + datetime.timedelta(weeks=week)
        name = f"NL{date.year}.{date.timetuple().tm_yday:03d}"
        with open(os.path.join(folder, name), "wb") as file:
            file.write(list_text(date, largest, nodes))


if __name__ == "__main__":
    main()
