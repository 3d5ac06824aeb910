#!/usr/bin/env python3
"""Writes ARC archives of the methods no program at hand writes: 1 (stored,
with the short header of the first ARC), 5 (crunched, 12-bit codes), 6
(runs packed, then crunched) and 7 (the same with the later hash).

    make_arc_seeds.py LIST FOLDER

The crunching follows the same account of the format as vork's reader: it
shows the fuzzer the reader's paths, not what ARC 4 wrote byte for byte.
"""

import os
import struct
import sys

NONE = 0xFFFF


class OldCrunch:
    def __init__(self, product_hash):
        self.product_hash = product_hash
        self.used = [False] * 4096
        self.next = [0] * 4096
        self.pred = [0] * 4096
        self.foll = [0] * 4096
        self.entries = 0
        for c in range(256):
            self.add(NONE, c)

    def hash(self, pred, foll):
        total = (pred + foll) & 0xFFFF
        if self.product_hash:
            return (total * 15073) & 0xFFF
        key = total | 0x800
        return ((key * key) >> 6) & 0xFFF

    def find(self, pred, foll):
        place = self.hash(pred, foll)
        while True:
            if self.used[place] and self.pred[place] == pred and self.foll[place] == foll:
                return place
            if self.next[place] == 0:
                return None
            place = self.next[place]

    def add(self, pred, foll):
        place = self.hash(pred, foll)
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
        self.pred[place] = pred
        self.foll[place] = foll
        self.entries += 1

    def pack(self, text):
        codes = []
        if text:
            string = self.find(NONE, text[0])
            for c in text[1:]:
                longer = self.find(string, c)
                if longer is not None:
                    string = longer
                    continue
                codes.append(string)
                if self.entries < 4096:
                    self.add(string, c)
                string = self.find(NONE, c)
            codes.append(string)
        out = bytearray()
        for i in range(0, len(codes), 2):
            out.append(codes[i] >> 4)
            second = codes[i + 1] if i + 1 < len(codes) else 0
            out.append(((codes[i] & 0xF) << 4) | (second >> 8))
            if i + 1 < len(codes):
                out.append(second & 0xFF)
        return bytes(out)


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


def arc_crc(data):
    crc = 0
    for byte in data:
        crc ^= byte
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc


def member(method, name, packed, text):
    header = b"\x1a" + bytes([method]) + name + b"\0" * (13 - len(name))
    header += struct.pack("<IHHH", len(packed), 0x1596, 0, arc_crc(text))
    if method != 1:
        header += struct.pack("<I", len(text))
    return header + packed


def main():
    source, folder = sys.argv[1], sys.argv[2]
    with open(source, "rb") as f:
        text = f.read()
    name = os.path.basename(source).encode()
    archives = {
        "arc-made-method1.arc": member(1, name, text, text),
        "arc-made-method5.arc": member(5, name, OldCrunch(False).pack(text), text),
        "arc-made-method6.arc": member(6, name, OldCrunch(False).pack(pack_runs(text)), text),
        "arc-made-method7.arc": member(7, name, OldCrunch(True).pack(pack_runs(text)), text),
    }
    for file, data in archives.items():
        with open(os.path.join(folder, file), "wb") as f:
            f.write(data + b"\x1a\x00")


if __name__ == "__main__":
    main()
