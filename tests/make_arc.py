#!/usr/bin/env python3
"""Writes ARC archives packed by methods that no program at hand writes.

Debian's arc writes methods 2, 3, 4, 8 and 9 only. This writes stored
members with the oldest header (1), stored (2), runs (3), the early
crunched methods (5 to 7: 12-bit LZW into a hashed table, 6 and 7 after
runs) and, for damage, raw method 8 data as given:

    make_arc.py METHOD ARCHIVE FILE        one member packed by METHOD
    make_arc.py wide-codes ARCHIVE         method 8 with a code width of 9
                                           and codes past the table

The archive fuzzer's ARC seeds (fuzz/corpus-archive/arc-method*.arc) hold
the first lines of examples/sample.nodelist: methods 1, 3, 5, 6 and 7 and
the wide codes made by this, 2, 8 and 9 by arc (as, a, aq), and 4 by arc
from letters of skewed frequency, which it squeezes.
"""

import os
import struct
import sys

END = b"\x1a\x00"


def arc_crc(data):
    crc = 0
    for byte in data:
        crc ^= byte
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc


def member(method, name, packed, text):
    """A member header (the oldest lacks the unpacked size) and its data."""
    header = b"\x1a" + bytes([method]) + name.ljust(13, b"\0")[:13]
    header += struct.pack("<IHHH", len(packed), 0x1596, 0, arc_crc(text))
    if method != 1:
        header += struct.pack("<I", len(text))
    return header + packed


def pack_runs(text):
    """Runs of three or more of a byte as the byte, 0x90 and the count."""
    out = bytearray()
    i = 0
    while i < len(text):
        c = text[i]
        run = 1
        while i + run < len(text) and text[i + run] == c and run < 255:
            run += 1
        if c == 0x90:
            out += b"\x90\x00"
            i += 1
        elif run >= 3:
            out += bytes([c, 0x90, run])
            i += run
        else:
            out.append(c)
            i += 1
    return bytes(out)


class HashedTable:
    """The 4096 strings of methods 5 to 7, placed by a hash of each."""

    NONE = 0xFFFF

    def __init__(self, product_hash):
        self.product_hash = product_hash
        self.used = [False] * 4096
        self.next = [0] * 4096
        self.predecessor = [0] * 4096
        self.follower = [0] * 4096
        self.entries = 0
        for c in range(256):
            self.add(self.NONE, c)

    def hash(self, predecessor, follower):
        total = (predecessor + follower) & 0xFFFF
        if self.product_hash:
            return (total * 15073) & 0xFFF
        key = total | 0x800
        return ((key * key) >> 6) & 0xFFF

    def find(self, predecessor, follower):
        place = self.hash(predecessor, follower)
        while True:
            if (self.used[place] and self.predecessor[place] == predecessor
                    and self.follower[place] == follower):
                return place
            if self.next[place] == 0:
                return None
            place = self.next[place]

    def add(self, predecessor, follower):
        place = self.hash(predecessor, follower)
        if self.used[place]:
            while self.next[place] != 0:
                place = self.next[place]
            free = (place + 101) & 0xFFF
            while self.used[free]:
                free = (free + 1) & 0xFFF
            self.next[place] = free
            place = free
        self.used[place] = True
        self.next[place] = 0
        self.predecessor[place] = predecessor
        self.follower[place] = follower
        self.entries += 1


def hashed_lzw(data, product_hash):
    table = HashedTable(product_hash)
    codes = []
    if data:
        string = table.find(table.NONE, data[0])
        for c in data[1:]:
            longer = table.find(string, c)
            if longer is not None:
                string = longer
                continue
            codes.append(string)
            if table.entries < 4096:
                table.add(string, c)
            string = table.find(table.NONE, c)
        codes.append(string)
    out = bytearray()
    for i in range(0, len(codes), 2):
        second = codes[i + 1] if i + 1 < len(codes) else 0
        out.append(codes[i] >> 4)
        out.append(((codes[i] & 0xF) << 4) | (second >> 8))
        if i + 1 < len(codes):
            out.append(second & 0xFF)
    return bytes(out)


def pack(method, text):
    if method in (1, 2):
        return text
    if method == 3:
        return pack_runs(text)
    if method == 5:
        return hashed_lzw(text, False)
    if method in (6, 7):
        return hashed_lzw(pack_runs(text), method == 7)
    raise SystemExit("method %d is written by arc, not here" % method)


def low_bits_first(codes, width):
    """Codes of `width` bits packed lowest bit first."""
    value = 0
    count = 0
    for code in codes:
        value |= code << count
        count += width
    return value.to_bytes((count + 7) // 8, "little")


def wide_codes():
    """Method 8 that says its codes are at most 9 bits wide, then fills the
    512 strings and goes on with 10-bit codes naming strings past them."""
    data = b"\x09" + low_bits_first([0x41] * 256, 9)
    data += low_bits_first([512, 512], 10)
    return member(8, b"NODELIST.001", data, b"A" * 256)


def main():
    if sys.argv[1] == "wide-codes":
        archive = wide_codes()
        path = sys.argv[2]
    else:
        method, path, source = int(sys.argv[1]), sys.argv[2], sys.argv[3]
        with open(source, "rb") as f:
            text = f.read()
        name = os.path.basename(source).upper().encode()
        archive = member(method, name, pack(method, text), text)
    with open(path, "wb") as f:
        f.write(archive + END)


main()
