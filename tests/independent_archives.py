#!/usr/bin/env python3
"""Checks vork's reading of each archive format against Python's own
readers (gzip, bz2, lzma, zipfile, tarfile), on whole archives and on
damaged copies of them: cut short, a byte changed, bytes after the end.

For each file, vork's record must be the record of the text Python unpacks
from it; where Python finds the file damaged, vork must not call it a good
list. vork may find damage Python lets pass (a tar cut in its end blocks,
say): that is a failure of vork's, never a good list of the wrong text.

usage: independent_archives.py VORK SAMPLE [REAL_NODELISTS_FOLDER]
"""

import bz2
import csv
import gzip
import io
import lzma
import os
import subprocess
import sys
import tarfile
import tempfile
import zipfile
import zlib

MEMBER = "NODELIST.074"


def tar_bytes(text, compression=""):
    out = io.BytesIO()
    with tarfile.open(fileobj=out, mode="w:" + compression,
                      format=tarfile.USTAR_FORMAT) as archive:
        info = tarfile.TarInfo(MEMBER)
        info.size = len(text)
        info.mtime = 662342400
        archive.addfile(info, io.BytesIO(text))
    return out.getvalue()


def zip_bytes(text, method):
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", compression=method) as archive:
        archive.writestr(zipfile.ZipInfo(MEMBER, (1990, 12, 28, 0, 0, 0)),
                         text, compress_type=method)
    return out.getvalue()


def only_member(names):
    """The one member, whatever the damage made of its name."""
    if len(names) != 1:
        raise ValueError("%d members" % len(names))
    return names[0]


def untar(data):
    with tarfile.open(fileobj=io.BytesIO(data), mode="r:*") as archive:
        member = only_member(archive.getmembers())
        return archive.extractfile(member).read()


def unzip(data):
    with zipfile.ZipFile(io.BytesIO(data)) as archive:
        return archive.read(only_member(archive.namelist()))


# Each format: its file name ending, how Python writes it, how Python reads
# it back, and how many of its first bytes tell its kind (a tar's first
# header has a checksum). A copy damaged there is another kind of file,
# which vork reads as text.
FORMATS = [
    ("gz", lambda t: gzip.compress(t, mtime=0), gzip.decompress, 10),
    ("bz2", bz2.compress, bz2.decompress, 10),
    ("xz", lambda t: lzma.compress(t, format=lzma.FORMAT_XZ),
     lambda d: lzma.decompress(d, format=lzma.FORMAT_XZ), 6),
    ("lzma", lambda t: lzma.compress(t, format=lzma.FORMAT_ALONE),
     lambda d: lzma.decompress(d, format=lzma.FORMAT_ALONE), 14),
    ("zip", lambda t: zip_bytes(t, zipfile.ZIP_DEFLATED), unzip, 4),
    ("stored.zip", lambda t: zip_bytes(t, zipfile.ZIP_STORED), unzip, 4),
    ("tar", tar_bytes, untar, 512),
    ("tar.gz", lambda t: tar_bytes(t, "gz"), untar, 10),
    ("tar.bz2", lambda t: tar_bytes(t, "bz2"), untar, 10),
    ("tar.xz", lambda t: tar_bytes(t, "xz"), untar, 6),
]


def damaged_copies(data):
    """Named copies of `data`, each damaged in one way."""
    size = len(data)
    copies = []
    for cut in sorted({1, 4, 8, 20, size // 2, size - 14, size - 10}):
        if 0 < cut < size:
            copies.append(("cut to %d bytes" % (size - cut), data[:size - cut]))
    for place in sorted({size * k // 16 for k in range(16)} | {size - 1}):
        changed = bytearray(data)
        changed[place] ^= 0x21
        copies.append(("byte %d changed" % place, bytes(changed)))
    copies.append(("bytes after the end", data + b"junk\n"))
    copies.append(("zeros, then bytes", data + bytes(100) + b"data\n"))
    return copies


def python_reading(read, data):
    """The text Python unpacks from `data`, or None when it finds damage."""
    try:
        return read(data)
    except Exception:  # every reader has errors of its own
        return None


def record(vork, folder, name, data):
    """vork's CSV record for a file holding `data`: its fields from the
    status on (the file and member names differ), and the exit status."""
    path = os.path.join(folder, name)
    with open(path, "wb") as f:
        f.write(data)
    run = subprocess.run([vork, "--csv", path], capture_output=True,
                         timeout=120, check=False)
    rows = list(csv.reader(io.StringIO(run.stdout.decode("latin-1"))))
    fields = rows[1][3:] if len(rows) == 2 else ["(no record)"]
    return fields, run.returncode


def texts(sample, real_folder):
    with open(sample, "rb") as f:
        whole = f.read()
    found = [("a short list", whole[:whole.rindex(b"\n", 0, 400) + 1]),
             ("the sample", whole)]
    if real_folder and os.path.isdir(real_folder):
        for name in sorted(os.listdir(real_folder)):
            path = os.path.join(real_folder, name)
            if name.lower().startswith("nodelist.") and os.path.isfile(path):
                with open(path, "rb") as f:
                    found.append((name, f.read()))
                break
    else:
        print("(no real nodelists at %r: the sample lists only)" % real_folder)
    return found


def main():
    vork, sample = sys.argv[1], sys.argv[2]
    real_folder = sys.argv[3] if len(sys.argv) > 3 else ""
    failures = []
    checked = 0
    with tempfile.TemporaryDirectory() as folder:
        expected_cache = {}

        def expected(text):
            key = zlib.crc32(text), len(text)
            if key not in expected_cache:
                expected_cache[key] = record(vork, folder, "plain.nl", text)
            return expected_cache[key]

        for what, text in texts(sample, real_folder):
            for ending, write, read, kind_bytes in FORMATS:
                packed = write(text)
                cases = [("whole", packed)]
                if len(text) < 100000:
                    cases += damaged_copies(packed)
                for damage, data in cases:
                    if data[:kind_bytes] != packed[:kind_bytes]:
                        continue
                    checked += 1
                    fields, status = record(vork, folder, "list." + ending,
                                            data)
                    unpacked = python_reading(read, data)
                    where = "%s, %s, %s" % (what, ending, damage)
                    if unpacked is None:
                        if fields[0] == "ok" or status == 0:
                            failures.append("%s: Python finds damage, vork "
                                            "reads a good list" % where)
                        continue
                    if fields[0] != "ok":
                        if damage == "whole":
                            failures.append("%s: vork fails (%s)" %
                                            (where, fields[0]))
                        continue
                    if (fields, status) != expected(unpacked):
                        failures.append("%s: vork's record is not that of "
                                        "the text Python unpacks" % where)
    for failure in failures:
        print("FAIL", failure)
    print("%d files checked, %d failures" % (checked, len(failures)))
    return 1 if failures else 0


sys.exit(main())
