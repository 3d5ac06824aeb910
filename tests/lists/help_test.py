#!/usr/bin/env python3
"""vork's help, its bash completion and its manual tell the same faces and
options: the help is read from the built program, the completion script is
driven by bash as bash drives it, and the manual is read as written.

usage: help_test.py VORK COMPLETION_SCRIPT MANUAL
"""

import os
import re
import subprocess
import sys
import tempfile
import unittest

VORK = COMPLETION = MANUAL = None


def run(*args):
    return subprocess.run([VORK, *args], capture_output=True)


def help_of(*face):
    result = run(*face, "--help")
    return result.returncode, result.stdout.decode("utf-8"), result.stderr


def faces():
    """The face options the overview names, one line each."""
    _, text, _ = help_of()
    return [match.group(1) for match in
            re.finditer(r"^(?:Usage:|      ) vork (--[a-z-]+) ", text, re.M)
            if match.group(1) != "--help"]


def options_section(text):
    """The options a help's Options: section describes."""
    section = re.search(r"^Options:\n((?:  .*\n)+)", text, re.M)
    if section is None:
        return []
    return re.findall(r"^  (--[a-z-]+)", section.group(1), re.M)


def complete(words, cwd):
    """What the completion offers for the last of `words`, the words of a
    command line as bash splits them (so --chart=x is "--chart", "=", "x")."""
    quoted = " ".join("'" + word.replace("'", "'\\''") + "'" for word in words)
    script = (f". '{COMPLETION}'\n"
              f"COMP_WORDS=({quoted}); COMP_CWORD=$((${{#COMP_WORDS[@]}} - 1))\n"
              "COMP_LINE=\"${COMP_WORDS[*]}\"; COMP_POINT=${#COMP_LINE}\n"
              "_vork\n"
              "printf '%s\\0' \"${COMPREPLY[@]}\"\n")
    result = subprocess.run(["bash", "--norc", "-c", script], cwd=cwd,
                            capture_output=True, check=True)
    return sorted(item for item in result.stdout.decode().split("\0") if item)


class Help(unittest.TestCase):
    def test_the_overview_names_every_face_in_a_line_each(self):
        status, text, err = help_of()
        self.assertEqual((status, err), (0, b""))
        self.assertEqual(faces(), ["--json", "--csv", "--census", "--chart",
                                   "--rebuild", "--nodes", "--db",
                                   "--make-diff", "--check", "--history",
                                   "--find", "--changes"])
        self.assertIn("vork NODELIST", text)
        for option in ("--jobs", "--help", "--version"):
            self.assertIn(option, options_section(text))

    def test_every_face_has_its_own_help_with_its_options_and_an_example(self):
        overview = help_of()[1]
        for face in faces():
            with self.subTest(face=face):
                status, text, err = help_of(face)
                self.assertEqual((status, err), (0, b""))
                self.assertNotEqual(text, overview)
                usage = text.splitlines()[0]
                self.assertTrue(usage.startswith(f"Usage: vork {face}"), usage)
                # Every option of the usage line is described below it.
                named = set(re.findall(r"--[a-z-]+", usage)) - {face}
                described = set(options_section(text))
                self.assertLessEqual(named, described, text)
                self.assertRegex(text, rf"\nExample:\n  vork {face} ")

    def test_help_after_an_option_that_takes_a_value(self):
        for args in (["--chart", "--help"], ["--chart", "x.svg", "--help"],
                     ["--jobs", "2", "--chart=x.svg", "--help"]):
            with self.subTest(args=args):
                result = run(*args)
                self.assertEqual(result.returncode, 0)
                self.assertTrue(result.stdout.startswith(b"Usage: vork --chart"))
        self.assertEqual(run("--jobs", "--help").stdout, run("--help").stdout)


class Completion(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)
        for name in ("trend.svg", "old chart.SVG", "NODELIST.074",
                     "nodediff.081"):
            open(os.path.join(self.folder.name, name), "w").close()
        os.mkdir(os.path.join(self.folder.name, "lists"))

    def offered(self, *words):
        return complete(["vork", *words], self.folder.name)

    def test_the_first_word_offers_every_face_and_option(self):
        overview = help_of()[1]
        expected = sorted(faces() + options_section(overview))
        self.assertEqual(self.offered("--"), expected)
        self.assertEqual(self.offered("--c"),
                         ["--census", "--changes", "--charset", "--chart",
                          "--check", "--csv"])
        self.assertEqual(self.offered("--re"), ["--rebuild"])

    def test_after_a_face_its_own_options_from_its_help(self):
        for face in faces():
            with self.subTest(face=face):
                values = {"--chart": "x.svg", "--db": "x.sqlite",
                          "--history": "1:1/1", "--find": "x"}
                words = [face, values[face]] if face in values else [face]
                own = set(options_section(help_of(face)[1])) - {face}
                self.assertEqual(self.offered(*words, "--"),
                                 sorted(own | {"--help"}))

    def test_lists_are_files_and_end_the_options(self):
        everything = ["NODELIST.074", "lists", "nodediff.081",
                      "old chart.SVG", "trend.svg"]
        self.assertEqual(self.offered(""), everything)
        self.assertEqual(self.offered("--json", "--jobs", "2", ""), everything)
        self.assertEqual(self.offered("--csv", "NOD"), ["NODELIST.074"])
        self.assertEqual(self.offered("--json", "NODELIST.074", "--"), [])
        self.assertEqual(self.offered("--json", "--", "--"), [])

    def test_the_chart_offers_pictures_and_folders(self):
        pictures = ["lists", "old chart.SVG", "trend.svg"]
        self.assertEqual(self.offered("--chart", ""), pictures)
        self.assertEqual(self.offered("--chart", "=", ""), pictures)
        self.assertEqual(self.offered("--chart", "="), pictures)
        self.assertEqual(self.offered("--chart", "=", "t"), ["trend.svg"])
        self.assertEqual(self.offered("--chart", "--h"), ["--help"])
        # The picture named, the lists follow: every file again.
        self.assertIn("NODELIST.074",
                      self.offered("--chart=trend.svg".split("=")[0], "=",
                                   "trend.svg", ""))

    def test_a_network_is_a_name_not_a_file(self):
        self.assertEqual(self.offered("--chart", "x.svg", "--network", ""), [])
        self.assertEqual(self.offered("--chart", "x.svg", "--network", "--h"),
                         ["--help"])
        self.assertIn("NODELIST.074", self.offered(
            "--chart", "x.svg", "--network", "FidoNet", ""))

    def test_jobs_offers_numbers(self):
        offered = self.offered("--jobs", "")
        self.assertIn("1", offered)
        self.assertTrue(all(item.isdigit() for item in offered), offered)

    def test_the_script_registers_itself_for_vork(self):
        result = subprocess.run(
            ["bash", "--norc", "-c", f". '{COMPLETION}'; complete -p vork"],
            capture_output=True, check=True)
        self.assertEqual(result.stdout.strip(), b"complete -F _vork vork")


class Manual(unittest.TestCase):
    def test_the_manual_names_every_face_and_how_to_load_the_completion(self):
        with open(MANUAL, encoding="utf-8") as source:
            text = source.read()
        synopsis = text[text.index(".Sh SYNOPSIS"):text.index(".Sh DESCRIPTION")]
        for face in faces():
            self.assertIn("\\" + face[1:], synopsis)
        self.assertIn("bash-completion/completions/vork", text)


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    VORK, COMPLETION, MANUAL = map(os.path.abspath, sys.argv[1:4])
    unittest.main(argv=sys.argv[:1], verbosity=1)
