#!/usr/bin/env python3
"""Prints the size of a PNG picture and how many of its pixels are inked.

    png_ink.py FILE.png

prints "WIDTH HEIGHT INKED": a pixel is inked when it is opaque enough to see
and not white. Only the standard library is used, so any machine with
python3 can tell a blank rendering from a drawn one.
"""
import struct
import sys
import zlib


def paeth(left, up, up_left):
    estimate = left + up - up_left
    near_left, near_up = abs(estimate - left), abs(estimate - up)
    near_up_left = abs(estimate - up_left)
    if near_left <= near_up and near_left <= near_up_left:
        return left
    return up if near_up <= near_up_left else up_left


def rows(data, width, height, channels):
    stride = width * channels
    previous = bytearray(stride)
    at = 0
    for _ in range(height):
        kind = data[at]
        row = bytearray(data[at + 1 : at + 1 + stride])
        at += 1 + stride
        for i in range(stride):
            left = row[i - channels] if i >= channels else 0
            up = previous[i]
            up_left = previous[i - channels] if i >= channels else 0
            if kind == 1:
                row[i] = (row[i] + left) & 0xFF
            elif kind == 2:
                row[i] = (row[i] + up) & 0xFF
            elif kind == 3:
                row[i] = (row[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                row[i] = (row[i] + paeth(left, up, up_left)) & 0xFF
        yield row
        previous = row


def main(path):
    with open(path, "rb") as file:
        png = file.read()
    if png[:8] != b"\x89PNG\r\n\x1a\n":
        sys.exit(f"{path}: not a PNG file")
    at, idat, header = 8, b"", None
    while at < len(png):
        length, kind = struct.unpack(">I4s", png[at : at + 8])
        body = png[at + 8 : at + 8 + length]
        at += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
    width, height, depth, colour, _, _, interlace = header
    channels = {2: 3, 6: 4}.get(colour)
    if depth != 8 or channels is None or interlace != 0:
        sys.exit(f"{path}: only 8-bit RGB or RGBA pictures are read")
    inked = 0
    for row in rows(zlib.decompress(idat), width, height, channels):
        for x in range(width):
            pixel = row[x * channels : (x + 1) * channels]
            opaque = channels == 3 or pixel[3] >= 128
            if opaque and min(pixel[:3]) < 235:
                inked += 1
    print(width, height, inked)


if __name__ == "__main__":
    main(sys.argv[1])
