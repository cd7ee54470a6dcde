"""The module on the virtual board: its control functions through ctypes, from the libkorvex.so.1 that the
module itself loaded, and helpers for scripts run in a process of their own."""

import ctypes
import faulthandler
import os
import subprocess
import sys
import time
import wave

import numpy as np
import pytest

import dacstream

KVX_DEFAULT_BASE_CLOCK = 40000000
FIFO_WORDS = 8192
ALMOST_EMPTY = FIFO_WORDS // 4
REG_RATE_DIVISOR = 0x08


class Config(ctypes.Structure):
    _fields_ = [("boards", ctypes.c_int32), ("fifo_words", ctypes.c_uint32),
                ("almost_empty", ctypes.c_uint32), ("base_clock", ctypes.c_uint32)]


class Counters(ctypes.Structure):
    _fields_ = [("words_accepted", ctypes.c_uint64), ("words_dropped", ctypes.c_uint64),
                ("words_clocked_out", ctypes.c_uint64), ("words_cleared", ctypes.c_uint64),
                ("underruns", ctypes.c_uint64), ("irqs_raised", ctypes.c_uint64),
                ("fill", ctypes.c_uint32), ("irq_pending", ctypes.c_int32), ("waiters", ctypes.c_int32),
                ("outputs", ctypes.c_uint16 * 16)]


class VirtualBoard:
    """The virtual board's KVX_ functions, as korvex_virtual.h declares them."""

    def __init__(self):
        # Already loaded by the module: dlopen finds it by its soname.
        lib = ctypes.CDLL("libkorvex.so.1")
        signatures = {
            "KVX_Configure": (ctypes.c_int32, [ctypes.POINTER(Config)]),
            "KVX_SetManualTime": (None, [ctypes.c_int64, ctypes.c_int32]),
            "KVX_AdvanceTime": (None, [ctypes.c_int64, ctypes.c_uint64]),
            "KVX_GetCounters": (ctypes.c_int32, [ctypes.c_int64, ctypes.POINTER(Counters)]),
            "KVX_PeekFifo": (ctypes.c_uint32, [ctypes.c_int64, ctypes.POINTER(ctypes.c_uint32), ctypes.c_uint32]),
            "KVX_SetWriteError": (None, [ctypes.c_int64, ctypes.c_int32]),
            "KVX_SetWaitError": (None, [ctypes.c_int64, ctypes.c_int32]),
            "KVX_AwaitWaiter": (ctypes.c_int32, [ctypes.c_int64, ctypes.c_uint32]),
        }
        for name, (result, arguments) in signatures.items():
            function = getattr(lib, name)
            function.restype, function.argtypes = result, arguments
            setattr(self, name[4:], function)

    def configure(self, boards=2, manual_time=False):
        config = Config(boards, FIFO_WORDS, 0, KVX_DEFAULT_BASE_CLOCK)
        assert self.Configure(ctypes.byref(config)) == 0
        for board in range(boards):
            self.SetManualTime(board, int(manual_time))

    def counters(self, board=0):
        counters = Counters()
        assert self.GetCounters(board, ctypes.byref(counters)) == 0
        return counters

    def fifo(self, board=0):
        words = (ctypes.c_uint32 * FIFO_WORDS)()
        n = self.PeekFifo(board, words, FIFO_WORDS)
        return np.frombuffer(words, dtype=np.uint32, count=n).copy()

    def await_refill(self, accepted_before, board=0):
        """Until the streaming thread has refilled the FIFO past accepted_before words and waits again."""
        deadline = time.monotonic() + 10
        while True:
            counters = self.counters(board)
            if counters.words_accepted > accepted_before and counters.waiters >= 1:
                return
            assert time.monotonic() < deadline, "no refill came"
            time.sleep(0.001)

    def await_waiter(self, board=0):
        assert self.AwaitWaiter(board, 10000) >= 1, "the streaming thread never reached its interrupt wait"


@pytest.fixture(autouse=True)
def hang_guard():
    """A test that hangs (a call that kept the GIL, say) ends the run with every thread's traceback."""
    faulthandler.dump_traceback_later(120, exit=True)
    yield
    faulthandler.cancel_dump_traceback_later()


@pytest.fixture
def board():
    """Two fresh boards in real time; the test must leave no stream running."""
    virtual = VirtualBoard()
    virtual.configure()
    yield virtual
    virtual.configure()


@pytest.fixture
def manual_board(board):
    """Board 0 in manual time: its clock moves only when the test advances it."""
    board.configure(manual_time=True)
    return board


def codes(words):
    return (np.asarray(words) & 0xFFFF).astype(np.int64)


def run(args, env=None, timeout=60, **kwargs):
    """Runs a program with the test's environment plus env; returns the CompletedProcess."""
    return subprocess.run(args, env={**os.environ, **(env or {})}, capture_output=True, text=True,
                          timeout=timeout, **kwargs)


def run_python(script, env=None, timeout=60):
    return run([sys.executable, "-c", script], env=env, timeout=timeout)


def cli(*args, env=None):
    return run([os.environ["DACSTREAM_CLI"], *args], env=env)


def read_capture(path):
    """A capture's frames: one row per clock tick, outputs 0 to 3, the code minus 32768."""
    with wave.open(str(path), "rb") as capture:
        assert capture.getnchannels() == 4 and capture.getsampwidth() == 2
        return np.frombuffer(capture.readframes(capture.getnframes()), dtype="<i2").reshape(-1, 4)


def read_log(path):
    """The access log file as a list of dicts (board, op, offset, value, ...)."""
    entries = []
    for line in open(path):
        fields = dict(field.split("=", 1) for field in line.split())
        fields["offset"] = int(fields["offset"], 16)
        fields["value"] = int(fields["value"])
        entries.append(fields)
    return entries


def assert_stopped_by_stop_sequence(entries, board="0"):
    """The clock ran, and after it last started the streaming thread's wait was aborted and the clock
    stopped (register 0x08 written with 0) as the stop sequence does."""
    entries = [e for e in entries if e["board"] == board]
    divisors = [i for i, e in enumerate(entries) if e["op"] == "PIO_Out32" and e["offset"] == REG_RATE_DIVISOR]
    started = [i for i in divisors if entries[i]["value"] != 0]
    assert started, "the clock never started"
    last = divisors[-1]
    assert entries[last]["value"] == 0 and last > started[-1], "the clock was left running"
    assert any(e["op"] == "PIO_AbortIRQWait" for e in entries[started[-1]:last]), \
        "the clock was stopped without the stop sequence's abort"
