#!/usr/bin/env python3
"""The --json, --csv and option faces of vork, run as a user runs them, on
real files in a scratch folder.

usage: cli_test.py VORK SAMPLE [REAL_NODELISTS_FOLDER]
"""

import csv
import io
import json
import os
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest
import zipfile

VORK = SAMPLE = None
REAL = []


def run(*args, stdin=None):
    return subprocess.run([VORK, *args], capture_output=True, stdin=stdin)


def records(output):
    # Strict UTF-8: the records must always be valid UTF-8.
    return [json.loads(line) for line in output.decode("utf-8").splitlines()]


class Options(unittest.TestCase):
    def test_help_version_and_usage_errors(self):
        rows = [
            (["--help"], 0, b"Usage: vork", b""),
            (["--version"], 0, b"vork 1.00\n", b""),
            (["--bogus"], 2, b"", b"unknown option --bogus"),
            (["--json"], 2, b"", b"no list named"),
            (["--jobs", "0", "--json", SAMPLE], 2, b"", b"--jobs"),
            (["--jobs=x", "--csv", SAMPLE], 2, b"", b"--jobs"),
            (["--json", "--csv", SAMPLE], 2, b"", b"choose one"),
            (["--chart"], 2, b"", b"--chart needs"),
        ]
        for args, status, out, err in rows:
            with self.subTest(args=args):
                result = run(*args)
                self.assertEqual(result.returncode, status)
                self.assertTrue(result.stdout.startswith(out), result.stdout)
                self.assertIn(err, result.stderr)
                if status == 2:
                    self.assertEqual(result.stdout, b"")

    def test_jobs_before_a_classic_run_changes_nothing(self):
        plain = run(SAMPLE)
        with_jobs = run("--jobs", "3", SAMPLE)
        self.assertEqual(plain.returncode, 0)
        self.assertEqual(with_jobs.stdout, plain.stdout)

    def test_a_file_named_with_two_dashes_is_read_as_dot_slash(self):
        with tempfile.TemporaryDirectory() as folder:
            name = os.path.join(folder, "--list")
            with open(SAMPLE, "rb") as source, open(name, "wb") as copy:
                copy.write(source.read())
            result = subprocess.run([VORK, "./--list"], capture_output=True,
                                    cwd=folder)
            self.assertEqual(result.stdout, run(SAMPLE).stdout)


class Records(unittest.TestCase):
    def test_every_job_count_gives_the_same_output(self):
        lists = ([SAMPLE] + REAL) * 6
        for mode in ("--json", "--csv"):
            one = run(mode, "--jobs", "1", *lists)
            eight = run(mode, "--jobs", "8", *lists)
            self.assertEqual(one.returncode, 0)
            self.assertEqual(one.stdout, eight.stdout, mode)
            self.assertEqual(run(mode, *lists).stdout, one.stdout, mode)

    def test_failures_stand_among_good_rows(self):
        with tempfile.TemporaryDirectory() as folder:
            missing = os.path.join(folder, "missing.nl")
            # A link to itself: a name that can never be opened.
            looped = os.path.join(folder, "looped.nl")
            os.symlink("looped.nl", looped)
            lists = [SAMPLE, missing, looped, SAMPLE]
            result = run("--json", *lists)
            self.assertEqual(result.returncode, 1)
            got = records(result.stdout)
            self.assertEqual([r["status"] for r in got],
                             ["ok", "open_failed", "open_failed", "ok"])
            self.assertEqual([r["file"] for r in got], lists)
            self.assertIsNone(got[1]["entries"])
            # The same list twice: the second names the first.
            self.assertEqual(got[3].pop("same_as"), SAMPLE)
            got[0].pop("same_as")
            self.assertEqual(got[0], got[3])
            err = result.stderr.decode()
            self.assertIn(f"vork:  Error opening {missing}: No such file", err)
            self.assertIn(f"vork:  Error opening {looped}: Too many levels", err)

            table = list(csv.reader(io.StringIO(
                run("--csv", *lists).stdout.decode("utf-8"), newline="")))
            self.assertEqual(len(table), 5)
            status = table[0].index("status")
            self.assertEqual([row[status] for row in table[1:]],
                             ["ok", "open_failed", "open_failed", "ok"])

    def test_standard_input_is_a_list(self):
        with open(SAMPLE, "rb") as source:
            piped = records(run("--json", "-", stdin=source).stdout)[0]
        named = records(run("--json", SAMPLE).stdout)[0]
        self.assertEqual(piped["file"], "-")
        piped["file"] = named["file"]
        self.assertEqual(piped, named)

    def test_the_crc_checks_copies_and_catches_damage(self):
        with open(SAMPLE, "rb") as source:
            text = source.read()
        damaged = bytearray(text)
        at = text.index(b",9600,")
        damaged[at + 1] = ord("1")
        rows = [("as shipped", text, True),
                ("line feeds only", text.replace(b"\r\n", b"\n"), True),
                ("without byte 26", text.rstrip(b"\x1a"), True),
                ("one entry edited", bytes(damaged), False)]
        with tempfile.TemporaryDirectory() as folder:
            for what, data, ok in rows:
                path = os.path.join(folder, "copy.nl")
                with open(path, "wb") as copy:
                    copy.write(data)
                header = records(run("--json", path).stdout)[0]["header"]
                self.assertEqual(header["crc_ok"], ok, what)
                self.assertEqual(header["crc_stated"], 15517, what)
        for real in REAL:
            header = records(run("--json", real).stdout)[0]["header"]
            self.assertTrue(header["crc_ok"], real)

    def test_archives_give_a_record_for_each_nodelist(self):
        for tool in ("zip", "gzip"):
            if shutil.which(tool) is None:
                self.skipTest(f"{tool} is not installed")
        with tempfile.TemporaryDirectory() as folder:
            with open(SAMPLE, "rb") as source:
                text = source.read()
            for name in ("NODELIST.074", "NODELIST.081", "README"):
                with open(os.path.join(folder, name), "wb") as member:
                    member.write(text)
            subprocess.run(["zip", "-q", "lists.zip", "NODELIST.074",
                            "README", "NODELIST.081"], cwd=folder, check=True)
            subprocess.run(["gzip", "-k", "NODELIST.074"], cwd=folder,
                           check=True)
            with open(os.path.join(folder, "lists.zip"), "rb") as whole:
                zipped = whole.read()
            cut = os.path.join(folder, "cut.zip")
            with open(cut, "wb") as part:
                part.write(zipped[:len(zipped) // 2])
            plain = records(run("--json", SAMPLE).stdout)[0]
            names = [os.path.join(folder, n)
                     for n in ("lists.zip", "NODELIST.074.gz", "cut.zip")]
            result = run("--json", *names)
            self.assertEqual(result.returncode, 1)
            got = records(result.stdout)
            self.assertEqual([(r["member"], r["status"]) for r in got],
                             [("NODELIST.074", "ok"), ("NODELIST.081", "ok"),
                              (None, "ok"), (None, "read_failed")])
            first = os.path.join(folder, "lists.zip") + ":NODELIST.074"
            self.assertEqual([r["same_as"] for r in got],
                             [None, first, first, None])
            for record in got[:3]:
                self.assertEqual({k: v for k, v in record.items()
                                  if k not in ("file", "member", "same_as")},
                                 {k: v for k, v in plain.items()
                                  if k not in ("file", "member", "same_as")})
            self.assertIn("vork:  Error reading " + cut, result.stderr.decode())

    def test_odd_file_names_stay_whole_in_json_and_csv(self):
        names = [b"comma,name.nl", b'quote"name.nl', b"line\nfeed.nl",
                 "caf\u00e9.nl".encode(), b"latin\xe9\xff.nl"]
        shown = ["comma,name.nl", 'quote"name.nl', "line\nfeed.nl",
                 "caf\u00e9.nl", "latin\ufffd\ufffd.nl"]
        with tempfile.TemporaryDirectory() as folder:
            paths = []
            with open(SAMPLE, "rb") as source:
                text = source.read()
            for name in names:
                path = os.path.join(folder.encode(), name)
                with open(path, "wb") as copy:
                    copy.write(text)
                paths.append(path)
            got = records(run("--json", *paths).stdout)
            prefix = folder + "/"
            self.assertEqual([r["file"] for r in got],
                             [prefix + s for s in shown])
            table = list(csv.reader(io.StringIO(
                run("--csv", *paths).stdout.decode("utf-8"), newline="")))
            self.assertEqual([row[0] for row in table[1:]],
                             [prefix + s for s in shown])

    def test_csv_columns(self):
        """The columns are the same for any lists, and hold what the JSON
        records hold."""
        tables = {}
        for name, lists in (("all", [SAMPLE] + REAL), ("one", [SAMPLE]),
                            ("none read", ["/nonexistent.nl"])):
            out = run("--csv", *lists).stdout
            self.assertTrue(out.endswith(b"\r\n"))
            tables[name] = list(csv.reader(io.StringIO(out.decode("utf-8"),
                                                       newline="")))
        header = tables["all"][0]
        for name, table in tables.items():
            self.assertEqual(table[0], header, name)
            self.assertTrue(all(len(row) == len(header) for row in table))
        self.assertEqual(header, CSV_COLUMNS)
        lists = [SAMPLE] + REAL
        from_json = records(run("--json", *lists).stdout)
        for row, record in zip(tables["all"][1:], from_json):
            cells = dict(zip(header, row))
            for key in ("counted", "distinct_zones", "distinct_regions",
                        "distinct_nets", "internet"):
                self.assertEqual(int(cells[key]), record[key], key)
            for key, count in record["keywords"].items():
                self.assertEqual(int(cells[key]), count, key)
            for key, count in record["report"].items():
                self.assertEqual(int(cells[key]), count, key)
            self.assertEqual(cells["same_as"], record["same_as"] or "")


# The CSV's columns, as the manual and doc/records.md give them.
CSV_COLUMNS = (
    "file member rebuilt_from status network date day crc_stated "
    "crc_computed crc_ok lines entries counted duplicates total s300 s1200 "
    "s2400 s4800 s9600 s14400 hst pep v32 v32bis v42 v42bis mnp old_usr_ds "
    "new_usr_ds only_v32 only_hst v32_v32bis v32_pep only_pep c_errors "
    "zone region host hub pvt hold down node distinct_zones "
    "distinct_regions distinct_nets internet same_as error").split()


HOSTILE = b"nope\x1b]0;TITLE\x07\x1b[31mred"
HOSTILE_SHOWN = b"nope\\e]0;TITLE\\a\\e[31mred"


class ControlCodesInNames(unittest.TestCase):
    """A name from outside reaches the terminal with its control codes
    written out; the records keep it as it is."""

    def assertNoControlCodes(self, text):
        for code in (b"\x1b", b"\x07", b"\x9b"):
            self.assertNotIn(code, text)

    def test_a_missing_file(self):
        with tempfile.TemporaryDirectory() as folder:
            for mode in ("--csv", "--json"):
                with self.subTest(mode=mode):
                    result = subprocess.run([VORK, mode, HOSTILE],
                                            capture_output=True, cwd=folder)
                    self.assertEqual(result.returncode, 1)
                    self.assertEqual(
                        result.stderr, b"vork:  Error opening " +
                        HOSTILE_SHOWN + b": No such file or directory\n")
                    if mode == "--json":
                        got = records(result.stdout)[0]["file"]
                    else:
                        got = list(csv.reader(io.StringIO(
                            result.stdout.decode("utf-8"), newline="")))[1][0]
                    self.assertEqual(got.encode(), HOSTILE)

    def test_a_member_that_cannot_be_read(self):
        member = "\x1b[31mNODELIST.001"
        with open(SAMPLE, "rb") as source:
            text = source.read()
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "lists.zip")
            with zipfile.ZipFile(path, "w", zipfile.ZIP_STORED) as archive:
                archive.writestr(member, text)
            with open(path, "r+b") as damaged:
                data = damaged.read()
                at = data.index(text[:40]) + 20
                damaged.seek(at)
                damaged.write(bytes([data[at] ^ 1]))
            result = run("--csv", path)
            self.assertEqual(result.returncode, 1)
            self.assertIn(b"vork:  Error reading " + path.encode() +
                          b" (\\e[31mNODELIST.001): ", result.stderr)
            self.assertNoControlCodes(result.stderr)

    def test_an_option(self):
        result = run("--" + HOSTILE.decode())
        self.assertEqual(result.returncode, 2)
        self.assertIn(b"unknown option --" + HOSTILE_SHOWN, result.stderr)
        self.assertNoControlCodes(result.stderr)


class ChartTarget(unittest.TestCase):
    """--chart FILE LIST...: a list is never written over, and a chart is
    replaced only by a whole one."""

    def setUp(self):
        self.folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.folder, True)
        with open(SAMPLE, "rb") as source:
            self.list_text = source.read()
        self.list = self.path("nodelist.003")
        self.write(self.list, self.list_text)
        self.old_svg = (b'<?xml version="1.0" encoding="UTF-8"?>\n'
                        b'<svg xmlns="http://www.w3.org/2000/svg"/>\n')
        self.chart = self.run_chart("-", SAMPLE).stdout
        self.assertTrue(self.chart.startswith(b"<?xml"), self.chart[:80])

    def path(self, *names):
        return os.path.join(self.folder, *names)

    def write(self, path, data):
        with open(path, "wb") as out:
            out.write(data)

    def read(self, path):
        with open(path, "rb") as source:
            return source.read()

    def run_chart(self, target, *lists, stdin=None, preexec_fn=None):
        return subprocess.run([VORK, "--chart", target, *lists],
                              capture_output=True, cwd=self.folder,
                              stdin=stdin, preexec_fn=preexec_fn)

    def test_what_is_refused_is_left_as_it_was(self):
        self.write(self.path("notes.txt"), b"keep me\n")
        os.symlink("nodelist.003", self.path("link.003"))
        os.mkdir(self.path("charts"))
        rows = [
            ("a list read", "nodelist.003", ["nodelist.003"],
             b"one of the lists read"),
            ("a list read, named another way", "./nodelist.003",
             [self.list], b"one of the lists read"),
            ("a link to a list read", "link.003", ["nodelist.003"],
             b"one of the lists read"),
            ("the output name forgotten", "nodelist.003", [SAMPLE],
             b"which is not an SVG"),
            ("a text file", "notes.txt", [SAMPLE], b"which is not an SVG"),
            ("a folder", "charts", [SAMPLE], b"a folder"),
        ]
        for what, target, lists, why in rows:
            with self.subTest(what):
                before = sorted(os.listdir(self.folder))
                result = self.run_chart(target, *lists)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertIn(why, result.stderr)
                self.assertIn(b"(see vork --help)", result.stderr)
                self.assertEqual(result.stdout, b"")
                self.assertEqual(sorted(os.listdir(self.folder)), before)
        self.assertEqual(self.read(self.list), self.list_text)
        self.assertEqual(self.read(self.path("notes.txt")), b"keep me\n")

    def test_standard_input_read_from_the_target_is_refused(self):
        with open(self.list, "rb") as stdin:
            result = self.run_chart("nodelist.003", "-", stdin=stdin)
        self.assertEqual(result.returncode, 2)
        self.assertIn(b"one of the lists read", result.stderr)
        self.assertEqual(self.read(self.list), self.list_text)

    def test_an_old_chart_is_replaced_and_keeps_its_permissions(self):
        target = self.path("trend.svg")
        self.write(target, self.old_svg)
        os.chmod(target, 0o640)
        os.symlink("trend.svg", self.path("latest.svg"))
        for name in ("trend.svg", "latest.svg"):
            with self.subTest(name):
                self.write(target, self.old_svg)
                result = self.run_chart(name, SAMPLE)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(self.read(target), self.chart)
                self.assertEqual(os.stat(target).st_mode & 0o777, 0o640)
                self.assertTrue(os.path.islink(self.path("latest.svg")))
        self.assertEqual(sorted(os.listdir(self.folder)),
                         ["latest.svg", "nodelist.003", "trend.svg"])

    def test_a_new_or_empty_file_is_written(self):
        self.write(self.path("empty.svg"), b"")
        for name in ("new.svg", "empty.svg"):
            with self.subTest(name):
                result = self.run_chart(name, SAMPLE)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(self.read(self.path(name)), self.chart)
        mask = os.umask(0)
        os.umask(mask)
        self.assertEqual(os.stat(self.path("new.svg")).st_mode & 0o777,
                         0o666 & ~mask)

    def test_a_dash_is_standard_output(self):
        result = self.run_chart("-", SAMPLE)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, self.chart)
        self.assertFalse(os.path.exists(self.path("-")))
        if os.path.exists("/dev/full"):
            with open("/dev/full", "wb") as full:
                result = subprocess.run([VORK, "--chart", "-", SAMPLE],
                                        stdout=full, stderr=subprocess.PIPE,
                                        cwd=self.folder)
            self.assertEqual(result.returncode, 1)
            self.assertIn(b"vork:  Error writing the chart: No space left",
                          result.stderr)

    def test_a_place_that_cannot_be_written_is_a_failure(self):
        self.write(self.path("trend.svg"), self.old_svg)
        os.mkdir(self.path("locked"))
        os.chmod(self.path("locked"), 0o555)
        self.addCleanup(os.chmod, self.path("locked"), 0o755)
        rows = [("a path through a file", "nodelist.003/trend.svg",
                 b"Not a directory")]
        if os.geteuid() != 0:
            rows.append(("a folder that cannot be written",
                         "locked/trend.svg", b"Permission denied"))
        else:
            print("running as root: a locked folder does not stop writing")
        for what, target, why in rows:
            with self.subTest(what):
                result = self.run_chart(target, SAMPLE)
                self.assertEqual(result.returncode, 1)
                self.assertIn(b"vork:  Error writing " + target.encode() +
                              b": " + why, result.stderr)
        self.assertEqual(os.listdir(self.path("locked")), [])

    def test_a_failing_write_leaves_the_old_chart_untouched(self):
        target = self.path("trend.svg")
        self.write(target, self.old_svg)

        def small_files():
            # Writes past 1000 bytes fail with EFBIG instead of a signal.
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (1000, 1000))

        result = self.run_chart("trend.svg", SAMPLE, preexec_fn=small_files)
        self.assertEqual(result.returncode, 1)
        self.assertIn(b"vork:  Error writing trend.svg: File too large",
                      result.stderr)
        self.assertEqual(self.read(target), self.old_svg)
        self.assertEqual(sorted(os.listdir(self.folder)),
                         ["nodelist.003", "trend.svg"])


def real_lists(folder):
    """The real lists of a folder with an expected.tsv, where it exists."""
    table = os.path.join(folder, "expected.tsv")
    if not os.path.exists(table):
        return []
    with open(table) as rows:
        names = [line.split("\t")[0] for line in rows][1:]
    return [os.path.join(folder, name) for name in names if name]


def main():
    global VORK, SAMPLE, REAL
    VORK, SAMPLE = sys.argv[1], sys.argv[2]
    REAL = real_lists(sys.argv[3]) if len(sys.argv) > 3 else []
    if not REAL:
        print("real nodelists absent: these tests use the sample alone")
    unittest.main(argv=[sys.argv[0], "-v"])


if __name__ == "__main__":
    main()
