#!/usr/bin/env python3
"""Checks the include rules of docs/architecture.md over the source tree.

Each library may include itself and the libraries below it; test, fuzz and benchmark code
may also include the test support (tests/) and the test helpers of the libraries it may
include. Only .Linux units and the platform layer include .Linux headers.
Prints every include that breaks a rule and exits 1 when there is one.
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()

# What each top folder (or sub-folder, the longest match wins) may include.
ALLOWED = {
    "platform/rtl": {"platform/rtl"},
    "platform/os": {"platform/rtl", "platform/os"},
    "platform/widgets": {"platform"},
    "resources": {"platform/rtl", "resources"},
    # The generator writes the blob that net/addr reads, so it shares that unit's constants.
    "resources/tools": {"platform/rtl", "resources", "net/addr"},
    "crypto": {"platform", "crypto"},
    "net": {"platform", "resources", "crypto", "net"},
    "core": {"platform", "resources", "crypto", "net", "core"},
    # The engine links no GTK: only its controls (html/controls) stand on the widget set.
    "html": {"platform/rtl", "platform/os", "html"},
    "html/controls": {"platform", "html"},
    "tree": {"platform", "html", "tree"},
    "app": {"platform", "resources", "crypto", "net", "core", "html", "tree", "app"},
    "tests": {"platform", "tests"},
}
TEST_PARTS = {"tests", "fuzz", "benchmarks", "consttime"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
# GTK and GDK headers: only the widget set and benchmarks that compare with it.
TOOLKIT = re.compile(r'^\s*#\s*include\s+<(gtk|gdk)/', re.M)


def rule_for(rel: str):
    best = None
    for folder in ALLOWED:
        if rel == folder or rel.startswith(folder + "/"):
            if best is None or len(folder) > len(best):
                best = folder
    return best


def within(target: str, folders) -> bool:
    return any(target == f or target.startswith(f + "/") for f in folders)


def main() -> int:
    faults = []
    for path in sorted(ROOT.rglob("*")):
        if path.suffix not in (".h", ".cpp") or "build" in path.relative_to(ROOT).parts[:1]:
            continue
        rel = path.relative_to(ROOT).as_posix()
        folder = rule_for(rel)
        if folder is None:
            continue
        allowed = set(ALLOWED[folder])
        is_test = bool(TEST_PARTS & set(pathlib.PurePosixPath(rel).parts[:-1]))
        if is_test:
            allowed.add("tests")
        is_linux = ".Linux." in path.name or rel.startswith("platform/")
        text = path.read_text(errors="replace")
        if TOOLKIT.search(text) and not rel.startswith("platform/widgets/") and "benchmarks" not in rel.split("/"):
            faults.append(f"{rel}: includes GTK outside platform/widgets/ and the benchmarks")
        for target in INCLUDE.findall(text):
            if "/" not in target:
                continue  # a generated or system-style include
            if not within(target, allowed):
                faults.append(f"{rel}: includes {target}, outside {sorted(allowed)}")
            elif not is_test and "/tests/" in target:
                faults.append(f"{rel}: library code includes test code {target}")
            if ".Linux." in target and not is_linux and not is_test:
                faults.append(f"{rel}: includes the platform unit {target}; only .Linux units may")
    for fault in faults:
        print(fault)
    print(f"{len(faults)} include rule(s) broken")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
