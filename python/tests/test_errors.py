"""Every error the module raises, with dacstream-cli's texts where the tool has one."""

import re

import pytest

import dacstream


def second_stream(board):
    with dacstream.Stream():
        dacstream.Stream().start()


def write_while_streaming(board):
    with dacstream.Stream():
        dacstream.write_words(252)


def bad_setter_while_streaming(board):
    with dacstream.Stream() as stream:
        try:
            stream.rate = 125001
        finally:
            assert stream.rate == 10000


def failed_write(board):
    board.SetWriteError(0, 5)
    dacstream.write_words(252)


def failed_writes_in_a_stream(board):
    board.SetWriteError(0, 5)
    dacstream.Stream().start().stop()


def failed_wait(board):
    board.SetWaitError(0, 31)
    dacstream.Stream().start().wait()


CASES = [
    ("board missing", lambda b: dacstream.Stream(board=2).start(), dacstream.BoardNotFound,
     r"there is no board 2 \(the list holds boards 0 to 1\)", {}),
    ("negative board", lambda b: dacstream.Stream(board=-1).start(), dacstream.BoardNotFound,
     r"there is no board -1 \(the list holds boards 0 to 1\)", {}),
    ("write to a missing board", lambda b: dacstream.write_words(252, board=7), dacstream.BoardNotFound,
     r"there is no board 7 ", {}),
    ("amplitude 0", lambda b: dacstream.Stream(amplitude=0), ValueError,
     r"amplitude: 0 is not a whole number from 1 to 32767", {}),
    ("amplitude 32768", lambda b: dacstream.Stream(amplitude=32768), ValueError, r"amplitude: 32768 ", {}),
    ("rate 0", lambda b: dacstream.Stream(rate=0), ValueError, r"rate: 0 is not a whole number from 1 to 125000", {}),
    ("rate above the range", lambda b: dacstream.Stream(rate=125001), ValueError, r"rate: 125001 ", {}),
    ("samples 1", lambda b: dacstream.Stream(samples=1), ValueError, r"samples: 1 is not a whole number from 2 to 258", {}),
    ("samples 259", lambda b: dacstream.Stream(samples=259), ValueError, r"samples: 259 ", {}),
    ("huge amplitude", lambda b: dacstream.Stream(amplitude=2**70), ValueError, r"amplitude: 1180591620717411303424 ", {}),
    ("setting not an integer", lambda b: dacstream.Stream(rate=1.5), TypeError, r"incompatible", {}),
    ("setter out of range while streaming", bad_setter_while_streaming, ValueError, r"rate: 125001 ", {}),
    ("second stream", second_stream, RuntimeError, r"a stream is running: .*one stream per process", {}),
    ("wait before any start", lambda b: dacstream.Stream().wait(), RuntimeError, r"has not been started", {}),
    ("write while streaming", write_while_streaming, RuntimeError, r"a stream is running: write_words", {}),
    ("write beyond the bound", lambda b: dacstream.write_words(2**24 + 1), ValueError,
     r"^16777217 words are more than the 16777216 that one write takes\.$", {}),
    ("write count beyond 32 bits", lambda b: dacstream.write_words(2**31), ValueError,
     r"^'2147483648' is not a valid integer value\.$", {}),
    ("failed write", failed_write, dacstream.WriteError, r"^1 FIFO write failed$",
     {"count": 1, "texts": ["Writing 252 DWords, error 5."], "summary": None}),
    ("failed writes in a stream", failed_writes_in_a_stream, dacstream.WriteError, r"^1 FIFO write failed$",
     {"count": 1, "texts": lambda texts, error: texts == [f"Writing {error.summary.fifo_words} DWords, error 5."]}),
    ("failed interrupt wait", failed_wait, dacstream.StreamError,
     r"^the interrupt wait failed with error 31; stream stopped$", {"code": 31}),
]


@pytest.mark.parametrize("action,error,text,attributes", [c[1:] for c in CASES], ids=[c[0] for c in CASES])
def test_errors(board, action, error, text, attributes):
    with pytest.raises(error) as raised:
        action(board)
    assert re.search(text, str(raised.value)), str(raised.value)
    for name, expected in attributes.items():
        value = getattr(raised.value, name)
        assert expected(value, raised.value) if callable(expected) else value == expected, (name, value)
    summary = getattr(raised.value, "summary", None)
    if summary is not None:
        # The stream was stopped before the exception came; its summary tells how it ended.
        assert summary.write_error_count == summary.as_dict()["write_error_count"]
        if error is dacstream.StreamError:
            assert summary.worker_result == raised.value.code
    # Nothing is left behind: with the faults cleared, the next stream runs cleanly.
    board.SetWriteError(0, 0)
    board.SetWaitError(0, 0)
    assert dacstream.Stream().start().stop().worker_result == 995
