#!/usr/bin/env python3
"""The layering check on small planted trees and link lists: each breach is found with its file and line
(or its target) and the rule, what the layers allow passes, and an allowance works only while its breach
is there.

Usage: layering_self_test.py CHECK_LAYERING.PY"""

import pathlib
import subprocess
import sys
import tempfile

CHECK = sys.argv[1]

# Every planted tree has these, so that the includes below name real files.
HEADERS = ["board/korvex.h", "platform/thread.h", "stream/stream_state.h", "summary/stream_summary.h",
           "session/session.h", "cli/board_rate.h", "python/stream_owner.h", "ui/status_text.h",
           "scpi/server.h", "virtual_board/korvex_virtual.h", "tests/support/board_log.h"]

# (name, the file planted with its include, the lines the check must print; none: it passes)
CASES = [
    ("a front end includes another", ("python/stream_owner.cpp", '#include "cli/board_rate.h"'),
     ['python/stream_owner.cpp:2: "cli/board_rate.h": front ends never include one another']),
    ("the same through a relative path", ("ui/scope.cpp", '#include "../scpi/server.h"'),
     ['ui/scope.cpp:2: "../scpi/server.h": front ends never include one another']),
    ("the engine includes the session", ("stream/fifo_refill.cpp", '#include "session/session.h"'),
     ['stream/fifo_refill.cpp:2: "session/session.h": stream/ is below session/ (board <- stream <- '
      'session, summary <- cli, python, ui, scpi; platform below all)']),
    ("the session includes a front end", ("summary/stream_record.cpp", '#include "python/stream_owner.h"'),
     ['summary/stream_record.cpp:2: "python/stream_owner.h": summary/ is below python/ (board <- stream <- '
      'session, summary <- cli, python, ui, scpi; platform below all)']),
    ("the platform includes the board", ("platform/thread.cpp", '#include "board/korvex.h"'),
     ['platform/thread.cpp:2: "board/korvex.h": platform/ is below all and includes only itself']),
    ("a front end includes the virtual board", ("cli/run_cli.cpp", '#include "virtual_board/korvex_virtual.h"'),
     ['cli/run_cli.cpp:2: "virtual_board/korvex_virtual.h": virtual_board/ is included only by tests and '
      'benchmarks']),
    ("the virtual board includes the engine", ("virtual_board/fifo.cpp", '#include "stream/stream_state.h"'),
     ['virtual_board/fifo.cpp:2: "stream/stream_state.h": the virtual board uses only board/']),
    ("the engine includes Qt", ("stream/word_tap.cpp", "#include <QString>"),
     ['stream/word_tap.cpp:2: <QString>: only ui/ includes Qt (and platform\'s *_qt half)']),
    ("the CLI includes a form uic made", ("cli/main.cpp", '#include "ui_MainUnit.h"'),
     ['cli/main.cpp:2: "ui_MainUnit.h": only ui/ includes Qt (and platform\'s *_qt half)']),
    ("an include of no file of ours", ("session/session.cpp", '#include "stream_state.h"'),
     ['session/session.cpp:2: "stream_state.h": names no file of the project\'s folders']),
    ("a folder without a rule", ("server/main.cpp", '#include "stream/stream_state.h"'),
     ["server/main.cpp:0: : server/ has no place in the layers: give it a rule"]),
    ("a front end on every layer below", ("scpi/server.cpp",
     '#include "scpi/server.h"\n#include "session/session.h"\n#include "summary/stream_summary.h"\n'
     '#include "stream/stream_state.h"\n#include "board/korvex.h"\n#include "platform/thread.h"'), None),
    ("the window and platform's Qt half on Qt", ("ui/MainUnit.cpp",
     '#include <QWidget>\n#include <QtCore/qglobal.h>\n#include "ui_MainUnit.h"\n#include "ui/status_text.h"'),
     None),
    ("platform's Qt half", ("platform/window_message_qt.cpp", "#include <QCoreApplication>"), None),
    ("tests on everything", ("tests/cli/run_cli_test.cpp",
     '#include "cli/board_rate.h"\n#include "virtual_board/korvex_virtual.h"\n'
     '#include "tests/support/board_log.h"\n#include <QTest>\n#include "run_cli_test.moc"'), None),
    ("a file beside the including one", ("stream/dac_irq.cpp", '#include "stream_state.h"'), None),
]


def check(root, *arguments):
    done = subprocess.run([sys.executable, CHECK, str(root), *arguments], capture_output=True, text=True)
    return done.returncode, [line for line in done.stdout.splitlines() if not line.startswith("includes follow")]


def plant(root, file, text):
    for header in HEADERS:
        (root / header).parent.mkdir(parents=True, exist_ok=True)
        (root / header).write_text("#pragma once\n")
    (root / file).parent.mkdir(parents=True, exist_ok=True)
    (root / file).write_text("// planted\n" + text + "\n")


failures = []
for name, (file, text), expected in CASES:
    with tempfile.TemporaryDirectory() as folder:
        root = pathlib.Path(folder)
        plant(root, file, text)
        status, lines = check(root)
        want = (1, expected) if expected else (0, [])
        if (status, lines) != want:
            failures.append(f"{name}: exit {status} with {lines}, expected exit {want[0]} with {want[1]}")

# An allowance passes its breach and fails once the breach is gone.
with tempfile.TemporaryDirectory() as folder:
    root = pathlib.Path(folder)
    plant(root, "python/stream_owner.cpp", '#include "cli/board_rate.h"')
    allowance = "--allow=python/stream_owner.cpp:cli/board_rate.h"
    status, lines = check(root, allowance)
    if status != 0:
        failures.append(f"an allowed breach fails: {lines}")
    (root / "python/stream_owner.cpp").write_text('#include "python/stream_owner.h"\n')
    status, lines = check(root, allowance)
    want = ["--allow python/stream_owner.cpp:cli/board_rate.h: that breach is gone, delete its allowance"]
    if (status, lines) != (1, want):
        failures.append(f"a stale allowance: exit {status} with {lines}, expected exit 1 with {want}")

# The same rules for what the targets link, from the list the build writes.
LINKS = [
    "dacstream_board|board|korvex",
    "korvex|virtual_board|korvex_virtual_internals",
    "korvex_virtual_internals|virtual_board|",
    "korvex_virtual_control|virtual_board|korvex",
    "dacstream_platform|platform|",
    "dacstream_engine|stream|dacstream_board;dacstream_platform",
    "dacstream_summary|summary|dacstream_engine",
    "dacstream_cli|cli|dacstream_summary;dacstream_engine",
    "dacstream-cli|cli|dacstream_cli",
    "cli_tests|tests/cli|dacstream_cli;korvex_virtual_control",
]
LINK_CASES = [
    ("the layers as they are", [], []),
    ("a front end links another's library", ["dacstream_python|python|dacstream_cli"],
     ["dacstream_python links dacstream_cli (python/ links cli/): front ends never use one another"]),
    ("the engine links the session layer", ["dacstream_engine|stream|dacstream_summary"],
     ["dacstream_engine links dacstream_summary (stream/ links summary/): stream/ is below summary/ (board <- "
      "stream <- session, summary <- cli, python, ui, scpi; platform below all)"]),
    ("a program links the virtual board's controls", ["dacstream-cli|cli|dacstream_cli;korvex_virtual_control"],
     ["dacstream-cli links korvex_virtual_control (cli/ links virtual_board/): virtual_board/ is used only by "
      "tests and benchmarks"]),
]
for name, replaced, expected in LINK_CASES:
    with tempfile.TemporaryDirectory() as folder:
        root = pathlib.Path(folder)
        plant(root, "stream/dac_irq.cpp", '#include "stream/stream_state.h"')
        lines = {line.split("|")[0]: line for line in LINKS + replaced}
        (root / "layer_links.txt").write_text("\n".join(lines.values()) + "\n")
        status, printed = check(root, f"--links={root / 'layer_links.txt'}")
        if (status, printed) != (1 if expected else 0, expected):
            failures.append(f"{name}: exit {status} with {printed}, expected {expected}")
        if expected:
            pair = expected[0].split(" (")[0].replace(" links ", ":")
            status, printed = check(root, f"--links={root / 'layer_links.txt'}", f"--allow-link={pair}")
            if status != 0:
                failures.append(f"{name}, allowed: exit {status} with {printed}")

for failure in failures:
    print("FAIL:", failure)
print(f"layering check on planted trees: {'failed' if failures else 'as expected'}")
sys.exit(1 if failures else 0)
