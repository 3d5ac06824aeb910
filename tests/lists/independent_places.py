#!/usr/bin/env python3
"""Checks the records' counts by keyword and place against a count made
here from each list's own bytes, the census rows of --census against the
JSON records' census, and the records of what is no list, of a list named
twice, of failures and of a list rebuilt from one inside an archive.

usage: independent_places.py VORK SAMPLE SAMPLE_DIFF [REAL_NODELISTS_FOLDER]
"""

import csv
import io
import json
import os
import random
import subprocess
import sys
import tempfile
import unittest
import zipfile

VORK = SAMPLE = SAMPLE_DIFF = REAL = None
KEYWORDS = [b"down", b"pvt", b"hold", b"hub", b"host", b"region", b"zone"]
INTERNET = {b"IBN", b"IFC", b"ITN", b"IVM", b"IFT", b"INA"}


def run(*args, stdin=None):
    return subprocess.run([VORK, *args], capture_output=True, stdin=stdin)


def records(output):
    return [json.loads(line) for line in output.decode("utf-8").splitlines()]


def lines_of(data):
    """The text up to byte 26, carriage returns gone, cut at line feeds."""
    text = data.split(b"\x1a", 1)[0].replace(b"\r", b"")
    pieces = text.split(b"\n")
    return pieces if pieces[-1] else pieces[:-1]


def figure(text):
    """Blanks, a sign, digits: the number, or None without a digit."""
    text = text.lstrip(b" \t\n\v\f\r")
    sign = -1 if text[:1] == b"-" else 1
    if text[:1] in (b"+", b"-"):
        text = text[1:]
    digits = len(text) - len(text.lstrip(b"0123456789"))
    if digits == 0:
        return None
    return max(min(sign * int(text[:digits]), 2**31 - 1), -(2**31))


def places(data):
    """Entries by keyword, the distinct zones, regions and nets, the nets'
    sizes, and the internet nodes among the entries with a new phone."""
    keywords = dict.fromkeys(["zone", "region", "host", "hub", "pvt", "hold",
                              "down", "node"], 0)
    zones, regions, nets = set(), set(), {}
    zone, net = 0, None
    phones, internet = {b""}, 0
    for line in lines_of(data):
        seen = line.split(b"\x00", 1)[0]
        if seen.startswith(b","):
            keyword, fields = "node", seen[1:].split(b",")
        else:
            found = [k for k in KEYWORDS if seen.lower().startswith(k)]
            if not found or b"," not in seen:
                continue
            keyword = found[0].decode()
            fields = seen.split(b",")[1:]
            if keyword in ("zone", "region", "host") and \
                    seen[len(found[0]):].startswith(b","):
                value = figure(fields[0])
                if value is not None:
                    if keyword == "zone":
                        zone = value
                        zones.add(zone)
                    if keyword == "region":
                        regions.add((zone, value))
                    net = (zone, value)
                    nets.setdefault(net, 0)
        keywords[keyword] += 1
        if net is not None:
            nets[net] += 1
        fields = [f[:39] for f in fields[:30]]
        phone = fields[4] if len(fields) > 4 else b""
        if not phone.lower().startswith(b"-unpublished-"):
            if phone in phones:
                continue
            phones.add(phone)
        flags = {f.split(b":", 1)[0].upper() for f in fields[6:]}
        internet += bool(flags & INTERNET)
    largest = sorted(nets.items(), key=lambda item: (-item[1], item[0]))[:10]
    return {"keywords": keywords, "distinct_zones": len(zones),
            "distinct_regions": len(regions), "distinct_nets": len(nets),
            "internet": internet,
            "largest_nets": [{"zone": z, "net": n, "entries": count}
                             for (z, n), count in largest]}


def real_lists():
    if not REAL or not os.path.isdir(REAL):
        return []
    return sorted(os.path.join(REAL, name) for name in os.listdir(REAL)
                  if name.lower().startswith(("nodelist", "tqwnet")))


class Places(unittest.TestCase):
    def test_the_counts_equal_a_count_made_here(self):
        lists = [SAMPLE] + real_lists()
        if len(lists) == 1:
            print("real nodelists absent: checking the sample alone")
        got = records(run("--json", *lists).stdout)
        self.assertEqual(len(got), len(lists))
        for path, record in zip(lists, got):
            with open(path, "rb") as source:
                expected = places(source.read())
            for key, value in expected.items():
                self.assertEqual(record[key], value, f"{path}: {key}")
            self.assertEqual(sum(record["keywords"].values()),
                             record["entries"], path)


class Census(unittest.TestCase):
    def test_the_rows_sum_to_the_json_census(self):
        lists = [SAMPLE] + real_lists()
        got = records(run("--json", *lists).stdout)
        table = run("--census", *lists)
        self.assertEqual(table.returncode, 0)
        rows = list(csv.DictReader(io.StringIO(table.stdout.decode("utf-8"),
                                               newline="")))
        as_json = records(run("--census", "--json", *lists).stdout)
        self.assertEqual(len(as_json), len(rows))
        for row, line in zip(rows, as_json):
            self.assertEqual(line["file"], row["file"])
            self.assertEqual((line["kind"], line["key"], str(line["count"])),
                             (row["kind"], row["key"], row["count"]))
        kinds = {"speed": "speeds", "flag": "flags", "zone": "zones"}
        for path, record in zip(lists, got):
            mine = [row for row in rows if row["file"] == path]
            for kind, field in kinds.items():
                keys = [row["key"] for row in mine if row["kind"] == kind]
                # The same keys in the same order as the record's census.
                self.assertEqual(keys, list(record[field]), (path, kind))
                self.assertEqual(
                    sum(int(row["count"]) for row in mine
                        if row["kind"] == kind),
                    sum(record[field].values()), (path, kind))
            # Every counted entry has one speed text and one zone.
            self.assertEqual(sum(record["zones"].values()), record["counted"])
            self.assertEqual(sum(record["speeds"].values()), record["counted"])
            numbers = [int(k) for k in record["speeds"] if k.isdigit()]
            self.assertEqual(numbers, sorted(numbers), path)
            self.assertTrue(all(k == k.strip(" \t") for k in record["flags"]))

    def test_a_list_not_read_has_no_rows(self):
        result = run("--census", SAMPLE, "/nonexistent.nl")
        self.assertEqual(result.returncode, 1)
        files = {row.split(",")[0] for row in
                 result.stdout.decode().splitlines()[1:]}
        self.assertEqual(files, {SAMPLE})
        self.assertIn("vork:  Error opening /nonexistent.nl",
                      result.stderr.decode())


PNG = (b"\x89PNG\r\n\x1a\n\x00\x00\x00\rIHDR\x00\x00\x00\x01\x00\x00\x00\x01"
       b"\x08\x06\x00\x00\x00\x1f\x15\xc4\x89\x00\x00\x00\rIDATx\x9cc\xf8\xff"
       b"\xff?\x00\x05\xfe\x02\xfe\xa7\x35\x81\x84\x00\x00\x00\x00IEND\xaeB`\x82")


class NotAList(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)
        self.files = {}
        # Bytes above 127 alone: no line feed, no comma, no keyword.
        noise = bytes(random.Random(17).randrange(128, 256)
                      for _ in range(4096))
        for name, data in (("empty", b""), ("random", noise),
                           ("picture.png", PNG),
                           ("README", b"How to read these lists.\n\n"
                                      b"Unpack them first.\n")):
            self.files[name] = self.put(name, data)
        zipped = os.path.join(self.folder.name, "nolist.zip")
        with zipfile.ZipFile(zipped, "w") as archive:
            archive.writestr("README.TXT", "no list in here\n")
        self.files["nolist.zip"] = zipped

    def put(self, name, data):
        path = os.path.join(self.folder.name, name)
        with open(path, "wb") as out:
            out.write(data)
        return path

    def test_each_is_a_failure_with_its_reason(self):
        for name, path in self.files.items():
            result = run("--json", SAMPLE, path)
            self.assertEqual(result.returncode, 1, name)
            record = records(result.stdout)[1]
            self.assertEqual(record["status"], "not_a_list", name)
            self.assertIsNone(record["entries"], name)
            message = result.stderr.decode()
            self.assertIn(" is not a nodelist: ", message, name)
            self.assertEqual("vork:  " + record["error"] + "\n", message, name)
            self.assertEqual(run("--csv", path).returncode, 1, name)
            self.assertEqual(run("--census", path).returncode, 1, name)

    def test_the_node_faces_fail_on_it_too(self):
        path = self.files["README"]
        nodes = run("--nodes", SAMPLE, path)
        self.assertEqual(nodes.returncode, 1)
        self.assertIn("is not a nodelist", nodes.stderr.decode())
        self.assertGreater(nodes.stdout.count(b"\n"), 200)
        database = os.path.join(self.folder.name, "lists.sqlite")
        loaded = run("--db", database, path, SAMPLE)
        self.assertEqual(loaded.returncode, 1)
        self.assertIn("is not a nodelist", loaded.stderr.decode())

    def test_a_list_without_a_header_is_a_list(self):
        path = self.put("headless", b";S a comment\n,1,a,b,c,1-2-3,9600\n")
        result = run("--json", path)
        self.assertEqual(result.returncode, 0)
        self.assertEqual(records(result.stdout)[0]["status"], "ok")
        path = self.put("header only", b";A FidoNet Nodelist for Friday, "
                        b"March 15, 1991 -- Day number 074 : 00000\r\n")
        self.assertEqual(run("--json", path).returncode, 0)


class SameList(unittest.TestCase):
    def test_the_shared_list_under_two_names_is_one_list(self):
        real = real_lists()
        names = [os.path.join(REAL, n) for n in ("NODELIST.122",
                                                 "nodelist.txt")]
        if not all(name in real for name in names):
            self.skipTest("real nodelists absent")
        with open(names[0], "rb") as a, open(names[1], "rb") as b:
            self.assertNotEqual(a.read(), b.read())  # not the same bytes
        got = records(run("--json", names[0], SAMPLE, names[1]).stdout)
        self.assertEqual([r["same_as"] for r in got], [None, None, names[0]])
        got = records(run("--json", names[1], names[0]).stdout)
        self.assertEqual([r["same_as"] for r in got], [None, names[1]])
        table = list(csv.DictReader(io.StringIO(
            run("--csv", *names).stdout.decode(), newline="")))
        self.assertEqual([r["same_as"] for r in table], ["", names[0]])

    def test_another_list_is_not_the_same(self):
        with tempfile.TemporaryDirectory() as folder:
            with open(SAMPLE, "rb") as source:
                text = source.read()
            # One entry less, the CRC stated as it was: another list.
            cut = text.replace(b"\r\n", b"\n").split(b"\n")
            entry = next(i for i, line in enumerate(cut)
                         if line.startswith(b","))
            del cut[entry]
            other = os.path.join(folder, "other.nl")
            with open(other, "wb") as out:
                out.write(b"\n".join(cut))
            copy = os.path.join(folder, "copy.nl")
            with open(copy, "wb") as out:
                out.write(text.replace(b"\r\n", b"\n"))
            got = records(run("--json", SAMPLE, other, copy).stdout)
            self.assertEqual([r["same_as"] for r in got],
                             [None, None, SAMPLE])


class RebuiltFrom(unittest.TestCase):
    def test_a_list_inside_an_archive_is_named_with_its_member(self):
        with tempfile.TemporaryDirectory() as folder:
            both = os.path.join(folder, "both.zip")
            with zipfile.ZipFile(both, "w") as archive:
                archive.write(SAMPLE, "NODELIST.074")
            result = run("--json", both, SAMPLE_DIFF)
            self.assertEqual(result.returncode, 0, result.stderr)
            got = records(result.stdout)
            self.assertEqual(got[1]["rebuilt_from"], both + ":NODELIST.074")
            self.assertTrue(got[1]["header"]["crc_ok"])


class Errors(unittest.TestCase):
    def test_every_failed_record_says_why_as_standard_error_does(self):
        with tempfile.TemporaryDirectory() as folder:
            cut = os.path.join(folder, "cut.zip")
            with zipfile.ZipFile(os.path.join(folder, "whole.zip"), "w",
                                 zipfile.ZIP_DEFLATED) as archive:
                archive.write(SAMPLE, "NODELIST.074")
            with open(os.path.join(folder, "whole.zip"), "rb") as whole:
                data = whole.read()
            with open(cut, "wb") as out:
                out.write(data[:len(data) // 2])
            # A link to itself cannot be opened (a folder would be walked).
            loop = os.path.join(folder, "loop")
            os.symlink("loop", loop)
            lists = [SAMPLE, os.path.join(folder, "missing.nl"), loop, cut,
                     SAMPLE_DIFF + "x"]
            result = run("--json", *lists)
            self.assertEqual(result.returncode, 1)
            got = records(result.stdout)
            failed = [r for r in got if r["status"] != "ok"]
            self.assertEqual(len(failed), 4)
            self.assertIsNone(got[0]["error"])
            messages = result.stderr.decode().splitlines()
            self.assertEqual(["vork:  " + r["error"] for r in failed], messages)


if __name__ == "__main__":
    VORK, SAMPLE, SAMPLE_DIFF = sys.argv[1:4]
    REAL = sys.argv[4] if len(sys.argv) > 4 else None
    unittest.main(argv=sys.argv[:1], verbosity=2)
