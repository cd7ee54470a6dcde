#!/usr/bin/env python3
"""Holds every C and C++ file's includes to what its folder's layer may use.

    board/ <- stream/ <- session/ and summary/ (one layer) <- the front ends cli/, python/, ui/, scpi/

A layer may use every layer below it; platform/ is below all and uses only itself; the virtual board uses
only the driver's declarations in board/ and is included only by tests and benchmarks; the front ends never
include one another; Qt is included only by ui/, by platform's Qt half (its *_qt files, a library that only
the window links) and by the window's tests and benchmarks. A folder without a rule is a breach too, so
that a new one gets its place in the layers before its first file.

The same rules hold for what each library and program links (--links, the list that the build writes to
layer_links.txt): with one include root for all targets CMake cannot keep an include from finding any
folder, but a target that links another front end's library is caught there.

Usage: check_layering.py ROOT [--links LAYER_LINKS.TXT] [--allow FILE:INCLUDE]... [--allow-link A:B]...
Each --allow names one known breach that is tolerated (--allow-link: target A linking target B); an
allowed breach that no longer occurs fails as well, so that the allowance goes once its reason has. Exits
1 and prints one line per breach: the file, the line, the include and the rule."""

import argparse
import os
import pathlib
import re
import sys

FRONT_ENDS = ("cli", "python", "ui", "scpi")
BELOW_SESSION = ("stream", "board", "platform")
SESSION_LAYER = ("session", "summary") + BELOW_SESSION
EVERYTHING = None  # tests and benchmarks may use every folder

# The folders each folder may include from.
MAY_USE = {
    "platform": ("platform",),
    "board": ("board",),
    "stream": BELOW_SESSION,
    "session": SESSION_LAYER,
    "summary": SESSION_LAYER,
    **{front: (front,) + SESSION_LAYER for front in FRONT_ENDS},
    "virtual_board": ("virtual_board", "board"),
    "tests": EVERYTHING,
    "bench": EVERYTHING,
}
ORDER = "board <- stream <- session, summary <- cli, python, ui, scpi; platform below all"
# The driver library that the build makes is the virtual board, but what links it links a libkorvex.so.1,
# the board's own interface, whichever implementation the loader finds.
DRIVER_LIBRARY = "korvex"
SOURCE_SUFFIXES = {".c", ".cc", ".cpp", ".h", ".hpp"}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
QT_HEADER = re.compile(r"^Qt?[A-Z][A-Za-z]*(/|$)")  # <QWidget>, <QtCore/qglobal.h>
QT_GENERATED = re.compile(r"^(ui_[^/]+\.h|[^/]+\.moc|moc_[^/]+\.cpp)$")  # uic's and moc's output


def may_include_qt(relative):
    folder = relative.parts[0]
    if folder in ("ui", "tests", "bench"):
        return True
    return folder == "platform" and relative.stem.endswith("_qt")


def sources(root):
    """The tree's C and C++ files, without the build trees and hidden folders."""
    for folder, subfolders, files in os.walk(root):
        top = pathlib.Path(folder) == root
        subfolders[:] = sorted(name for name in subfolders
                               if not name.startswith(".") and not (top and name.startswith("build")))
        for name in sorted(files):
            path = pathlib.Path(folder, name)
            if path.suffix in SOURCE_SUFFIXES:
                yield path.relative_to(root)


def included_folder(root, relative, name):
    """The project folder that a quoted include names, as the compiler finds it (beside the including
    file first, then from the root, which is every target's include path); None for none."""
    for base in (root / relative.parent, root):
        candidate = (base / name).resolve()
        try:
            inside = candidate.relative_to(root.resolve())
        except ValueError:
            continue
        if candidate.exists() and len(inside.parts) > 1:
            return inside.parts[0]
    first = pathlib.PurePosixPath(name).parts[0]
    return first if first in MAY_USE else None


def rule_broken(source_folder, target_folder):
    if target_folder == "virtual_board":
        return "virtual_board/ is included only by tests and benchmarks"
    if source_folder in FRONT_ENDS and target_folder in FRONT_ENDS:
        return "front ends never include one another"
    if source_folder == "platform":
        return "platform/ is below all and includes only itself"
    if source_folder == "virtual_board":
        return "the virtual board uses only board/"
    return f"{source_folder}/ is below {target_folder}/ ({ORDER})"


def breaches(root):
    root = pathlib.Path(root)
    for relative in sources(root):
        folder = relative.parts[0]
        if folder not in MAY_USE:
            yield relative, 0, "", f"{folder}/ has no place in the layers: give it a rule"
            continue
        allowed = MAY_USE[folder]
        text = (root / relative).read_text(encoding="utf-8", errors="replace")
        for number, line in enumerate(text.splitlines(), start=1):
            match = INCLUDE.match(line)
            if not match:
                continue
            quote, name = match.groups()
            include = f"{quote}{name}{'>' if quote == '<' else quote}"
            qt = QT_HEADER.match(name) if quote == "<" else QT_GENERATED.match(name)
            if qt:
                if not may_include_qt(relative):
                    yield relative, number, include, "only ui/ includes Qt (and platform's *_qt half)"
                continue
            target = included_folder(root, relative, name)
            if target is None:
                if quote == '"':
                    yield relative, number, include, "names no file of the project's folders"
                continue
            if allowed is not EVERYTHING and target not in allowed:
                yield relative, number, include, rule_broken(folder, target)


def link_breaches(links_file):
    """(target, linked target, rule) for every link that the target's folder may not use."""
    folders, links = {}, {}
    for line in pathlib.Path(links_file).read_text().splitlines():
        target, folder, linked = line.split("|")
        folders[target] = folder.split("/")[0]
        links[target] = [item for item in linked.split(";") if item]
    # Linked, the driver library stands for the board's interface; what it links itself is its own.
    as_linked = {**folders, DRIVER_LIBRARY: "board"}
    for target, linked in links.items():
        folder = folders[target]
        if folder not in MAY_USE:
            yield target, "", f"{folder}/ has no place in the layers: give it a rule"
            continue
        for other in linked:
            other_folder = as_linked.get(other)
            if MAY_USE[folder] is not EVERYTHING and other_folder not in MAY_USE[folder]:
                rule = rule_broken(folder, other_folder).replace("include", "use")
                yield target, other, f"({folder}/ links {other_folder}/): {rule}"


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("root")
    parser.add_argument("--links", metavar="LAYER_LINKS.TXT")
    parser.add_argument("--allow", action="append", default=[], metavar="FILE:INCLUDE")
    parser.add_argument("--allow-link", action="append", default=[], metavar="TARGET:LINKED")
    arguments = parser.parse_args(argv)
    allowed = set(arguments.allow) | {f"link {pair}" for pair in arguments.allow_link}
    seen = set()
    failed = False
    for relative, number, include, rule in breaches(arguments.root):
        key = f"{relative.as_posix()}:{include[1:-1]}"
        if key in allowed:
            seen.add(key)
            print(f"{relative.as_posix()}:{number}: {include}: {rule} (allowed for now)")
            continue
        failed = True
        print(f"{relative.as_posix()}:{number}: {include}: {rule}")
    for target, other, rule in link_breaches(arguments.links) if arguments.links else ():
        key = f"link {target}:{other}"
        if key in allowed:
            seen.add(key)
            print(f"{target} links {other} {rule} (allowed for now)")
            continue
        failed = True
        print(f"{target} links {other} {rule}")
    for stale in sorted(allowed - seen):
        failed = True
        option = "--allow-link" if stale.startswith("link ") else "--allow"
        print(f"{option} {stale.removeprefix('link ')}: that breach is gone, delete its allowance")
    if not failed:
        print("includes follow the layers: " + ORDER)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
