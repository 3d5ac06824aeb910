#!/usr/bin/env python3
"""Writes a RAR archive whose members are stored, not compressed.

No free program makes RAR archives, so the tests make their own: RAR 4
(version 2.0 headers) or RAR 5, each member with its CRC-32.

    make_rar.py 4|5 ARCHIVE FILE...
"""

import os
import struct
import sys
import zlib


def crc32(data):
    return zlib.crc32(data) & 0xFFFFFFFF


def rar4_block(kind, flags, body):
    """A RAR 4 block: CRC-16 (the low half of the CRC-32), type, flags, size."""
    header = struct.pack("<BHH", kind, flags, 7 + len(body)) + body
    return struct.pack("<H", crc32(header) & 0xFFFF) + header


def rar4(members):
    out = b"Rar!\x1a\x07\x00"
    out += rar4_block(0x73, 0, b"\0" * 6)  # the archive header
    for name, data in members:
        dos_time = (10 << 25) | (12 << 21) | (28 << 16)  # 28 December 1990
        body = struct.pack("<IIBIIBBHI", len(data), len(data), 0, crc32(data),
                           dos_time, 20, 0x30, len(name), 0x20) + name
        out += rar4_block(0x74, 0x8000, body) + data  # 0x8000: data follows
    return out + rar4_block(0x7B, 0x4000, b"")


def vint(value):
    out = bytearray()
    while True:
        byte = value & 0x7F
        value >>= 7
        out.append(byte | (0x80 if value else 0))
        if not value:
            return bytes(out)


def rar5_header(fields):
    """A RAR 5 header: CRC-32 of what follows it, size, then the fields."""
    size = vint(len(fields))
    return struct.pack("<I", crc32(size + fields)) + size + fields


def rar5(members):
    out = b"Rar!\x1a\x07\x01\x00"
    out += rar5_header(vint(1) + vint(0) + vint(0))  # main header, no flags
    for name, data in members:
        # type 2 (file), flags 2 (a data area), the data's size; file flags 4
        # (a CRC-32), unpacked size, attributes, CRC, method 0 (stored), host
        # 1 (Unix), the name.
        fields = (vint(2) + vint(2) + vint(len(data)) + vint(4) +
                  vint(len(data)) + vint(0o100644) + struct.pack("<I", crc32(data)) +
                  vint(0) + vint(1) + vint(len(name)) + name)
        out += rar5_header(fields) + data
    return out + rar5_header(vint(5) + vint(0) + vint(0))  # end of archive


def main():
    version, archive, files = sys.argv[1], sys.argv[2], sys.argv[3:]
    members = []
    for path in files:
        with open(path, "rb") as f:
            members.append((os.path.basename(path).encode(), f.read()))
    with open(archive, "wb") as f:
        f.write(rar4(members) if version == "4" else rar5(members))


main()
