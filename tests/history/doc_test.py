#!/usr/bin/env python3
"""The examples of doc/history.md against the program: each `$ vork ...`
line of a text block is run in a folder holding the real lists, and what it
prints (standard error first, as the examples show it) must be what the
block shows. A block with a line "..." shows a part of the output: its
other lines must all be in it, in order. Skips (status 77) without the real
lists.

    doc_test.py VORK DOC REAL_LISTS_DIR
"""
import pathlib
import re
import shlex
import subprocess
import sys
import tempfile

BLOCK = re.compile(r"```text\n(.*?)```", re.S)


def commands_and_output(block):
    """[(command, expected lines)] of a block."""
    runs = []
    for line in block.splitlines():
        if line.startswith("$ vork "):
            runs.append((line[2:], []))
        elif runs:
            runs[-1][1].append(line)
    return runs


def matches(shown, line):
    """A line of the doc against one of the output; "…" in the doc stands
    for a part left out of a long line."""
    if "…" not in shown:
        return shown == line
    head, tail = shown.split("…", 1)
    return line.startswith(head) and line.endswith(tail) and len(line) >= len(shown) - 1


def main():
    vork = str(pathlib.Path(sys.argv[1]).resolve())
    doc, real = pathlib.Path(sys.argv[2]), pathlib.Path(sys.argv[3])
    if not (real / "nodelist.003").is_file():
        print(f"the real lists are not at {real}: skipped")
        return 77
    failures = 0
    checked = 0
    with tempfile.TemporaryDirectory() as folder:
        for path in real.iterdir():
            (pathlib.Path(folder) / path.name).symlink_to(path.resolve())
        for block in BLOCK.findall(doc.read_text()):
            for command, expected in commands_and_output(block):
                words = shlex.split(command)
                done = subprocess.run([vork, *words[1:]], cwd=folder, capture_output=True, check=False)
                got = (done.stderr + done.stdout).decode().replace("\r", "").splitlines()
                if expected and expected[-1].startswith("(status "):
                    status = int(expected.pop()[len("(status "):-1])
                    if done.returncode != status:
                        print(f"{command}: status {done.returncode}, the doc says {status}")
                        failures += 1
                checked += 1
                if "..." in expected:
                    shown = [line for line in expected if line != "..."]
                    at = 0
                    for line in got:
                        if at < len(shown) and matches(shown[at], line):
                            at += 1
                    if at != len(shown):
                        print(f"{command}: the doc's line {shown[at]!r} is not in the output in its place")
                        failures += 1
                elif got != expected:
                    print(f"{command}: the output differs from the doc's")
                    for mine, theirs in zip(expected + ["(end)"], got + ["(end)"]):
                        if mine != theirs:
                            print(f"  doc: {mine!r}\n  got: {theirs!r}")
                            break
                    failures += 1
    print(f"{checked} examples, {failures} differ")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
