#!/usr/bin/env python3
"""Checks the include and link rules of docs/architecture.md over the source tree.

Each library may include itself and the libraries below it; test, fuzz and benchmark code
may also include the test support (tests/) and the test helpers of the libraries it may
include. Only .Linux units and the platform layer include .Linux headers.

Inside a library whose topics are ordered (TOPIC_ORDER), a topic's library code includes
only its own topic and the topics below it; its tests, fuzz targets, benchmarks and tools
may include any topic of the library, since they drive a topic through its users. The few
includes that run against the order are listed, each with its reason, in EXCEPTIONS.

Each library links only the libraries it may include (LINKS lists the exceptions).

Prints the topic order it enforces, then every include or link that breaks a rule, and
exits 1 when there is one.
"""
import fnmatch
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
# Programs built beside a topic to drive it (harnesses, demos, generators): like tests,
# they may use any topic of their library.
TOOL_PARTS = TEST_PARTS | {"tools", "demo"}

# The topics of a library from the floor up. A sub-folder listed on its own (media/codecs)
# is a topic of its own; any other sub-folder belongs to its topic.
TOPIC_ORDER = {
    "html": ["base", "css", "media", "canvas", "svg", "media/codecs", "dom", "layout", "view", "controls"],
    "core": ["db", "json", "proto", "probe", "catalog", "identify", "i18n"],
    "tree": ["paint", "core", "strings", "host"],
}

# Includes that run against the topic order: (including files, included files, reason).
# Both are patterns over paths from the root.
EXCEPTIONS = [
    ("html/css/Glimmet.CssProperties*", "html/dom/Glimmet.HtmlTag.h",
     "the computed-style step reads the declared values of the element it computes"),
    ("html/css/Glimmet.CssProperties.Font.cpp", "html/dom/Glimmet.Document.h",
     "fonts are made through the document, which lends its web fonts"),
    ("html/css/Glimmet.CssProperties*", "html/media/Glimmet.Background.h",
     "the computed style owns the element's background, which the background code parses and paints"),
    ("html/canvas/Glimmet.Canvas.Cairo.Images.h", "html/svg/Glimmet.SvgRenderer.Canvas.h",
     "the drawing canvas draws SVG pictures with the SVG renderer, which draws on a canvas"),
    ("html/dom/*", "html/layout/Glimmet.Render*.h",
     "elements make their render items and paint the boxes laid out for them"),
    ("html/dom/Glimmet.Document.RenderTree.cpp", "html/layout/Glimmet.LayoutMemo.h",
     "the document's render tree starts each layout with fresh memos"),
]

# Library targets (quenvail_<name>) and the folders they hold.
LIBRARY_FOLDERS = {
    "platform": "platform/rtl", "widgets": "platform/widgets", "resources": "resources",
    "crypto": "crypto", "net": "net", "core": "core", "html": "html",
    "html_controls": "html/controls", "tree": "tree", "app": "app", "testsupport": "tests",
}
# Links beyond what the include rules give, with their reasons.
LINKS = {
    ("html", "resources"): "the view shows the program's own pictures by '@' names through the resource "
                           "lookup that platform/rtl declares and the resource library holds",
    ("widgets", "resources"): "the widget set loads the program's pictures through the same lookup",
}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
# GTK and GDK headers: only the widget set and benchmarks that compare with it.
TOOLKIT = re.compile(r'^\s*#\s*include\s+<(gtk|gdk)/', re.M)
LIBRARY_CALL = re.compile(r'quenvail_library\(\s*(\w+)([^)]*)\)', re.S)
LINK_CALL = re.compile(r'target_link_libraries\(\s*quenvail_(\w+)([^)]*)\)', re.S)


def rule_for(rel: str):
    best = None
    for folder in ALLOWED:
        if rel == folder or rel.startswith(folder + "/"):
            if best is None or len(folder) > len(best):
                best = folder
    return best


def within(target: str, folders) -> bool:
    return any(target == f or target.startswith(f + "/") for f in folders)


def topic_of(rel: str):
    """(library, topic) of a path inside an ordered library, else None."""
    parts = rel.split("/")
    if len(parts) < 3 or parts[0] not in TOPIC_ORDER:
        return None
    order = TOPIC_ORDER[parts[0]]
    if len(parts) > 3 and "/".join(parts[1:3]) in order:
        return parts[0], "/".join(parts[1:3])
    return (parts[0], parts[1]) if parts[1] in order else None


def topic_fault(rel: str, target: str, is_tool: bool):
    """Why the include breaks the topic order, or None."""
    mine, theirs = topic_of(rel), topic_of(target)
    if mine is None or theirs is None or mine[0] != theirs[0] or is_tool:
        return None
    order = TOPIC_ORDER[mine[0]]
    if order.index(theirs[1]) <= order.index(mine[1]):
        return None
    if any(fnmatch.fnmatch(rel, src) and fnmatch.fnmatch(target, dst) for src, dst, _ in EXCEPTIONS):
        return None
    return f"{rel}: includes {target}, a topic above {mine[0]}/{mine[1]}"


def link_faults():
    faults = []
    for cmake in sorted(ROOT.rglob("CMakeLists.txt")):
        if "build" in cmake.relative_to(ROOT).parts[:1]:
            continue
        text = re.sub(r"#[^\n]*", "", cmake.read_text(errors="replace"))
        links = []
        for name, args in LIBRARY_CALL.findall(text):
            depends = args.split("DEPENDS", 1)[1] if "DEPENDS" in args else ""
            links += [(name, dep) for dep in re.findall(r"\bquenvail_(\w+)", depends.split("PCH", 1)[0])]
        for name, args in LINK_CALL.findall(text):
            links += [(name, dep) for dep in re.findall(r"\bquenvail_(\w+)", args)]
        for name, dep in links:
            if name not in LIBRARY_FOLDERS or dep not in LIBRARY_FOLDERS or (name, dep) in LINKS:
                continue
            folder, other = LIBRARY_FOLDERS[name], LIBRARY_FOLDERS[dep]
            if not within(other, ALLOWED[rule_for(folder)]):
                faults.append(f"{cmake.relative_to(ROOT)}: quenvail_{name} links quenvail_{dep}, "
                              f"which it may not include")
    return faults


def main() -> int:
    for library, order in TOPIC_ORDER.items():
        print(f"{library} topics, floor first: {' < '.join(order)}")
    for src, dst, reason in EXCEPTIONS:
        print(f"  allowed against the order: {src} -> {dst} ({reason})")
    faults = []
    for path in sorted(ROOT.rglob("*")):
        if path.suffix not in (".h", ".cpp") or "build" in path.relative_to(ROOT).parts[:1]:
            continue
        rel = path.relative_to(ROOT).as_posix()
        folder = rule_for(rel)
        if folder is None:
            continue
        allowed = set(ALLOWED[folder])
        folders = set(pathlib.PurePosixPath(rel).parts[:-1])
        is_test = bool(TEST_PARTS & folders)
        is_tool = bool(TOOL_PARTS & folders)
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
            elif fault := topic_fault(rel, target, is_tool):
                faults.append(fault)
            if ".Linux." in target and not is_linux and not is_test:
                faults.append(f"{rel}: includes the platform unit {target}; only .Linux units may")
    faults += link_faults()
    for fault in faults:
        print(fault)
    print(f"{len(faults)} include or link rule(s) broken")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
