#!/usr/bin/env python3
"""The history faces on bad input, through the real binary: each case's
arguments, the status it must end with, and what standard error must say
(and standard output hold, where the other lists are still used).

    bad_input.py VORK TEST_LISTS_DIR
"""
import pathlib
import subprocess
import sys
import tempfile


def main():
    vork, lists = sys.argv[1], pathlib.Path(sys.argv[2])
    examples = pathlib.Path(__file__).resolve().parent.parent.parent / "examples"
    fido_1997, fido_1990, unnamed = (str(lists / name) for name in
                                     ("nodelist.003", "nodelist.005", "nodelist.276"))
    with tempfile.TemporaryDirectory() as scratch:
        scratch = pathlib.Path(scratch)
        missing = str(scratch / "missing.003")
        not_db = scratch / "plain.sqlite"
        not_db.write_text("not a database\n")
        other = scratch / "other.001"
        other.write_bytes(b";A Othernet Nodelist for Friday, January 3, 1997\r\n"
                          b"Zone,1,Other,Place,Op,1-2-3,9600,CM\r\n")
        empty_folder = scratch / "empty"
        empty_folder.mkdir()
        undated = scratch / "undated.001"
        undated.write_bytes(b";A FidoNet Nodelist, no date in it\r\n"
                            b"Zone,1,Z,P,O,1-1,9600,\r\nHost,100,N,P,O,1-2,9600,\r\n"
                            b",1,One,Place,Op,1-2-4,9600,\r\n")
        no_network_a = scratch / "a.txt"
        no_network_b = scratch / "b.txt"
        no_network_a.write_bytes(b"Host,100,Net,Place,Op,1-2-3,9600,\r\n,1,One,Place,Op,1-2-4,9600,\r\n")
        no_network_b.write_bytes(b"Host,100,Net,Place,Op,1-2-3,9600,\r\n,2,Two,Place,Op,1-2-5,9600,\r\n")
        db = str(scratch / "lists.sqlite")
        subprocess.run([vork, "--db", db, fido_1997, fido_1990], capture_output=True, check=True)
        usage = "(see vork --help)"
        form = "Z:N/F or N/F"
        # (arguments, status, a text standard error holds, one standard output holds)
        cases = [
            (["--history", "", fido_1997], 2, form, ""),
            (["--history", "1:100", fido_1997], 2, form, ""),
            (["--history", "100/", fido_1997], 2, form, ""),
            (["--history", "/1", fido_1997], 2, form, ""),
            (["--history", ":100/1", fido_1997], 2, form, ""),
            (["--history", "a:100/1", fido_1997], 2, form, ""),
            (["--history", "1:100/1/2", fido_1997], 2, form, ""),
            (["--history", "1:100/1.0", fido_1997], 2, form, ""),
            (["--history", " 1:100/1", fido_1997], 2, form, ""),
            (["--history", "1:-100/1", fido_1997], 2, form, ""),
            (["--history", "1:100/4294967296", fido_1997], 2, form, ""),
            (["--history"], 2, form, ""),
            (["--history", "1:100/1"], 2, "no list named", ""),
            (["--find", "", fido_1997], 2, "--find needs the text", ""),
            (["--find"], 2, "--find needs the text", ""),
            (["--network", "", "--history", "1:100/1", fido_1997], 2, "--network needs", ""),
            (["--network", "FidoNet", fido_1997], 2, "--network goes with", ""),
            (["--history", "1:100/1", "--changes", fido_1997], 2, "choose one of", ""),
            (["--history", "1:100/1", "--csv", fido_1997], 2, "go with --json and --db", ""),
            (["--db", db, "--history", "1:100/1", fido_1997], 2, "takes no list", ""),
            (["--db", db, "--json", "--changes", fido_1997], 2, "--changes goes with", ""),
            (["--changes"], 2, "no list named", ""),
            # A list that cannot be read is named, the others still used.
            (["--history", "1:100/1", missing, fido_1997], 1, "missing.003", "1997-01-03"),
            (["--find", "ann", fido_1997, missing], 1, "missing.003", "Ann_Able"),
            (["--changes", fido_1990, missing, fido_1997], 1, "missing.003", "FidoNet,1997-01-03"),
            (["--changes", fido_1990, missing], 1, "missing.003", ""),
            # Found nowhere, or nowhere of its network.
            (["--history", "1:999/1", fido_1997, fido_1990], 1, "1:999/1 is in none of the 2 lists", ""),
            (["--history", "100/1", fido_1997], 1, "100/1 is in none", ""),
            (["--network", "Othernet", "--history", "1:100/1", fido_1997], 1, "no dated list of network Othernet", ""),
            (["--find", "nobody at all", fido_1997], 1, "no name, location or sysop holds", ""),
            # An undated list is named and left out.
            (["--history", "1:100/1", str(undated), fido_1997], 0, "undated.001 has no date", "1997-01-03"),
            # Lists of two networks are not compared; two that name none are one.
            (["--changes", fido_1997, str(other)], 1, "changes are between lists of one network", ""),
            (["--changes", fido_1997, unnamed], 1, "one of no network", ""),
            (["--changes", str(no_network_a), str(no_network_b)], 0, "", "- 100/1"),
            (["--network", "othernet", "--history", "1:1/0", fido_1997, str(other)], 0,
             "", "1:1/0 in the Othernet lists"),
            # A weekly diff stands for the list it makes; an empty folder holds no list.
            (["--history", "1:250/1", str(examples / "sample.nodelist"),
              str(examples / "sample.nodediff")], 0, "", "1991-03-15 to 1991-03-22, 2 lists"),
            (["--history", "1:250/1", str(empty_folder)], 1, "no dated list among the lists", ""),
            # A database that is none, or missing.
            (["--db", str(not_db), "--history", "1:100/1"], 1, "not a vork database", ""),
            (["--db", missing, "--find", "ann"], 1, "no such file", ""),
        ]
        failures = 0
        for arguments, status, error, output in cases:
            done = subprocess.run([vork, *arguments], capture_output=True, check=False)
            err, out = done.stderr.decode(), done.stdout.decode()
            problems = []
            if done.returncode != status:
                problems.append(f"status {done.returncode}, expected {status}")
            if error not in err:
                problems.append(f"standard error {err!r} lacks {error!r}")
            if status == 2 and usage not in err:
                problems.append("no pointer to --help")
            if output not in out or (not output and status == 2 and out):
                problems.append(f"standard output {out[:200]!r} lacks {output!r}")
            if problems:
                failures += 1
                print(f"vork {' '.join(arguments)}: FAILED: {'; '.join(problems)}")
        if not pathlib.Path(missing).exists():
            print(f"{len(cases)} cases, {failures} failed")
        else:
            print("the database question made a file: FAILED")
            failures += 1
        return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
