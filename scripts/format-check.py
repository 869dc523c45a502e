#!/usr/bin/env python3
"""The layout check of the test command (make format-check), cheap enough to run every time.

Two checks over the files git tracks:
- the editor basics of .editorconfig in every source, script and document: LF line ends, a
  final newline, no trailing white space (documents may keep it: it is a line break in
  Markdown) and no tab characters (Makefiles indent with them);
- the layout of .clang-format (clang-format --dry-run --Werror) in every C and C++ file,
  except the files named in scripts/format-pending.txt: the tree was not written to the
  layout and is not reformatted wholesale. That list only shrinks: a file leaves it when it
  is formatted, and a new file is formatted from the start.

Usage: scripts/format-check.py [--pending]
  --pending  also reports which listed files the layout already holds (they can leave the
             list); slower, since it formats them all.
Exits 1 on any finding, with the files and what to do about them.
"""

import os
import shutil
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
PENDING_LIST = Path("scripts/format-pending.txt")
CXX_SUFFIXES = (".cpp", ".h", ".c")
# Sources, build files, scripts and documents; test data keep whatever bytes they need.
TEXT_SUFFIXES = CXX_SUFFIXES + (".S", ".inc", ".in", ".cmake", ".py", ".sh", ".mjs", ".js", ".md")
TEXT_NAMES = ("CMakeLists.txt", "Makefile", ".clang-format", ".clang-tidy", ".editorconfig", ".gitignore")
# clang-format runs on files in batches, several batches at once.
BATCH = 40


def tracked_files():
    out = subprocess.run(["git", "ls-files", "-z"], cwd=ROOT, check=True, capture_output=True).stdout
    return [name for name in out.decode().split("\0") if name]


def is_text_source(name):
    base = os.path.basename(name)
    return base in TEXT_NAMES or name.endswith(TEXT_SUFFIXES)


def basics_findings(name):
    """What the file breaks of the editor basics, one text per kind of fault."""
    data = (ROOT / name).read_bytes()
    if not data:
        return []
    found = []
    if b"\r" in data:
        found.append("carriage return (lines end in LF)")
    if not data.endswith(b"\n"):
        found.append("no final newline")
    lines = data.split(b"\n")
    if not name.endswith(".md"):
        trailing = [i + 1 for i, line in enumerate(lines) if line.rstrip(b" \t\r") != line.rstrip(b"\r")]
        if trailing:
            found.append(f"trailing white space on line {trailing[0]}" + (f" and {len(trailing) - 1} more" if len(trailing) > 1 else ""))
    if os.path.basename(name) != "Makefile":
        tabs = [i + 1 for i, line in enumerate(lines) if b"\t" in line]
        if tabs:
            found.append(f"tab on line {tabs[0]}" + (f" and {len(tabs) - 1} more" if len(tabs) > 1 else ""))
    return found


def read_pending():
    names = []
    for line in (ROOT / PENDING_LIST).read_text().splitlines():
        line = line.split("#", 1)[0].strip()
        if line:
            names.append(line)
    return names


def unformatted(clang_format, names, jobs):
    """The files of names that clang-format would change."""

    def run(batch):
        result = subprocess.run([clang_format, "--dry-run", "--Werror", *batch], cwd=ROOT, capture_output=True,
                                text=True)
        if result.returncode == 0:
            return set()
        # Findings read "<file>:<line>:<column>: error: code should be clang-formatted".
        bad = {line.split(":", 1)[0] for line in result.stderr.splitlines() if "error:" in line}
        if not bad & set(batch):
            raise RuntimeError(f"clang-format failed: {result.stderr.strip()}")
        return bad & set(batch)

    batches = [names[i:i + BATCH] for i in range(0, len(names), BATCH)]
    with ThreadPoolExecutor(max_workers=jobs) as pool:
        return sorted(set().union(*pool.map(run, batches))) if batches else []


def main():
    report_pending = "--pending" in sys.argv[1:]
    clang_format = shutil.which("clang-format")
    if not clang_format:
        print("format-check: clang-format is missing (make deps installs it)", file=sys.stderr)
        return 1
    jobs = int(os.environ.get("JOBS") or len(os.sched_getaffinity(0)))
    files = tracked_files()
    status = 0

    basics = {name: found for name in files if is_text_source(name) and (found := basics_findings(name))}
    for name, found in sorted(basics.items()):
        print(f"{name}: {'; '.join(found)}")
    if basics:
        print(f"format-check: {len(basics)} file(s) break the editor basics of .editorconfig (above)",
              file=sys.stderr)
        status = 1

    pending = set(read_pending())
    tracked = set(files)
    cxx = [name for name in files if name.endswith(CXX_SUFFIXES)]
    checked = [name for name in cxx if name not in pending]
    bad = unformatted(clang_format, checked, jobs)
    for name in bad:
        print(f"{name}: differs from .clang-format's layout")
    if bad:
        print(f"format-check: {len(bad)} file(s) differ from .clang-format's layout (above): format them with "
              "'clang-format -i <file>'. A file moved or renamed unchanged may keep its layout: replace its old "
              f"name in {PENDING_LIST} with the new one.", file=sys.stderr)
        status = 1

    gone = sorted(pending - tracked)
    if gone:
        print(f"format-check: note: {PENDING_LIST} names {len(gone)} file(s) no longer in the tree "
              f"(first {gone[0]}); take them off the list")
    if report_pending:
        done = unformatted(clang_format, sorted(pending & tracked), jobs)
        ready = sorted((pending & tracked) - set(done))
        for name in ready:
            print(f"{name}: formatted; can leave {PENDING_LIST}")
        print(f"format-check: {len(ready)} of {len(pending & tracked)} listed file(s) already hold the layout")

    if status == 0:
        print(f"format-check: clean ({len(checked)} of {len(cxx)} C++ files in the layout, "
              f"{len(pending & tracked)} not yet formatted; editor basics in "
              f"{sum(1 for name in files if is_text_source(name))} files)")
    return status


if __name__ == "__main__":
    sys.exit(main())
