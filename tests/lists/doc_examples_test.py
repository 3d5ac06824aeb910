#!/usr/bin/env python3
"""The examples of the README and of doc/ give the output they show: each
command block of one `build/vork ...` line followed by an output block is
run with the built program, in the repository (for the files it ships) or
in the folder of real nodelists (for theirs), and its output compared.

usage: doc_examples_test.py VORK REPOSITORY [REAL_NODELISTS_FOLDER]
"""

import os
import re
import shlex
import shutil
import subprocess
import sys
import unittest

VORK = REPOSITORY = REAL = None
EXAMPLE = re.compile(r"```sh\n(build/vork [^\n]*)\n```\n```\n(.*?)```\n", re.S)


def examples():
    pages = ["README.md"] + sorted(
        os.path.join("doc", name)
        for name in os.listdir(os.path.join(REPOSITORY, "doc"))
        if name.endswith(".md"))
    for page in pages:
        with open(os.path.join(REPOSITORY, page), encoding="utf-8") as source:
            for match in EXAMPLE.finditer(source.read()):
                yield page, match.group(1), match.group(2)


def folder_for(command):
    """Where the files the command names are, or None."""
    vork_part = command.split("|")[0]
    names = [word for word in shlex.split(vork_part)[1:]
             if not word.startswith("-")]
    for folder in (REPOSITORY, REAL):
        if folder and all(os.path.exists(os.path.join(folder, name))
                          for name in names):
            return folder
    return None


class DocExamples(unittest.TestCase):
    def test_every_example_gives_the_output_it_shows(self):
        ran = skipped = 0
        for page, command, shown in examples():
            with self.subTest(page=page, command=command):
                folder = folder_for(command)
                tools = [word for word in ("jq",) if f"| {word} " in command]
                if folder is None or any(not shutil.which(t) for t in tools):
                    skipped += 1
                    print(f"not run (its files or {tools} are missing): {command}")
                    continue
                run = command.replace("build/vork", shlex.quote(VORK), 1)
                result = subprocess.run(["bash", "-o", "pipefail", "-c", run],
                                        cwd=folder, capture_output=True)
                # A pipe cut short by head is no failure of the example.
                if "| head" not in command:
                    self.assertEqual(result.returncode, 0, result.stderr)
                got = result.stdout.decode("utf-8").replace("\r\n", "\n")
                self.assertEqual(got, shown)
                ran += 1
        print(f"{ran} examples ran, {skipped} not")
        self.assertGreater(ran, 0)


if __name__ == "__main__":
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    VORK = os.path.abspath(sys.argv[1])
    REPOSITORY = os.path.abspath(sys.argv[2])
    if len(sys.argv) == 4 and os.path.isdir(sys.argv[3]):
        REAL = os.path.abspath(sys.argv[3])
    unittest.main(argv=sys.argv[:1], verbosity=1)
