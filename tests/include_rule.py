#!/usr/bin/env python3
"""Holds src/ to the rule of its folders: each folder includes only the
folders it is allowed to, so the lower rooms stay free of the faces above
them and the faces stay free of each other.

    include_rule.py SRC_DIR

Prints every include that breaks the rule and exits 1 if there is one. A
folder not in the table is a failure too: a new room needs a line here.
"""
import pathlib
import re
import sys

# Each folder and the folders its files may include, besides its own.
LOWER = {"text", "output", "register", "count", "engine"}
ALLOWED = {
    "text": set(),
    "output": set(),
    "register": {"text"},
    "count": {"text", "register"},
    "engine": {"text", "register", "count"},
    "classic": LOWER,
    "input": LOWER | {"input/formats"},
    "input/formats": LOWER | {"input"},
    "records": LOWER,
    "diffs": LOWER | {"records"},
    "chains": LOWER | {"diffs", "records"},
    "chart": LOWER | {"records"},
    "nodes": LOWER | {"records"},
    "store": LOWER | {"records", "nodes"},
    "check": LOWER | {"records", "input"},
    "history": LOWER | {"records", "nodes", "store"},
    "batch": LOWER | {"input", "input/formats", "diffs", "chains", "records"},
    "app": LOWER | {"classic", "input", "input/formats", "diffs", "chains",
                    "records", "chart", "nodes", "store", "history", "batch",
                    "check"},
    ".": LOWER | {"classic", "input", "input/formats", "diffs", "chains",
                  "records", "chart", "nodes", "store", "history", "batch",
                  "check", "app"},
}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def folder_of(path, src):
    return str(path.parent.relative_to(src)) if path.parent != src else "."


def check(src):
    faults = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp"):
            continue
        here = folder_of(path, src)
        if here not in ALLOWED:
            faults.append(f"{path}: folder {here} has no line in the rule")
            continue
        for number, line in enumerate(path.read_text().splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            target = match.group(1)
            if "/" not in target:
                faults.append(f"{path}:{number}: include \"{target}\" names no folder")
                continue
            there = str(pathlib.PurePosixPath(target).parent)
            if there != here and there not in ALLOWED[here]:
                faults.append(f"{path}:{number}: {here}/ may not include {target}")
    return faults


def self_test():
    """The rule's own check: a tree that breaks it in each way is caught,
    and one that keeps it passes."""
    import tempfile
    cases = [
        ("count/a.cpp", '#include "engine/b.h"', True),
        ("text/a.cpp", '#include "count/b.h"', True),
        ("output/a.cpp", '#include "text/b.h"', True),
        ("classic/a.cpp", '#include "records/b.h"', True),
        ("records/a.cpp", '#include "classic/b.h"', True),
        ("chart/a.cpp", '#include "batch/b.h"', True),
        ("nowhere/a.cpp", '#include "text/b.h"', True),
        ("engine/a.cpp", '#include "b.h"', True),
        ("app/a.cpp", '#include "classic/b.h"', False),
        ("engine/a.cpp", '  #  include "count/b.h"', False),
        ("count/a.cpp", '#include <vector>', False),
    ]
    failed = 0
    for name, line, broken in cases:
        with tempfile.TemporaryDirectory() as root:
            path = pathlib.Path(root, name)
            path.parent.mkdir(parents=True)
            path.write_text(line + "\n")
            caught = bool(check(pathlib.Path(root).resolve()))
            if caught != broken:
                print(f"self-test: {name} with {line!r}: caught={caught}")
                failed += 1
    return failed


def main():
    if self_test():
        return 1
    src = pathlib.Path(sys.argv[1]).resolve()
    faults = check(src)
    for fault in faults:
        print(fault)
    if faults:
        return 1
    print(f"every include in {src.name}/ keeps the folders' rule")
    return 0


if __name__ == "__main__":
    sys.exit(main())
