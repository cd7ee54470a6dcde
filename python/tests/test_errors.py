"""Every error the module raises, with dacstream-cli's texts where the tool has one."""

import re

import numpy as np
import pytest

import dacstream
from conftest import FIFO_WORDS

TONE = np.zeros(20000, np.int16)


def second_stream(board):
    with dacstream.Stream():
        dacstream.Stream().start()


def start_twice(board):
    with dacstream.Stream() as stream:
        stream.start()


def write_while_streaming(board):
    with dacstream.Stream():
        dacstream.write_words(252)


def bad_setter_while_streaming(board):
    with dacstream.Stream() as stream:
        try:
            stream.rate = 40000001
        finally:
            assert stream.rate == 10000


def play_while_streaming(board):
    with dacstream.Stream():
        dacstream.play(TONE, 10000)


def set_a_cosine_setting_of_a_played_array(board):
    stream = dacstream.play(TONE, 10000)
    try:
        stream.amplitude = 100
    finally:
        stream.stop()


def play_a_played_stream_again(board):
    stream = dacstream.play(TONE, 10000)
    stream.stop()
    stream.start()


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
    ("rate 0", lambda b: dacstream.Stream(rate=0), ValueError, r"rate: 0 is not a whole number from 1 to 4294967295", {}),
    ("rate beyond 32 bits", lambda b: dacstream.Stream(rate=2**32), ValueError, r"rate: 4294967296 ", {}),
    ("rate no divisor comes within 1 % of", lambda b: dacstream.Stream(rate=30000000).start(), ValueError,
     r"^rate: 30000000 words/s is not within 1 % of a rate that board 0 can clock \(base clock 40000000 Hz\); the "
     r"nearest: 20000000\.0 words/s or 40000000\.0 words/s$", {}),
    ("rate above the base clock", lambda b: dacstream.Stream(rate=40000001).start(), ValueError,
     r"^rate: 40000001 words/s is above the board's base clock of 40000000 counts/s, its fastest rate \(divisor 1\)$", {}),
    ("samples 1", lambda b: dacstream.Stream(samples=1), ValueError, r"samples: 1 is not a whole number from 2 to 258", {}),
    ("samples 259", lambda b: dacstream.Stream(samples=259), ValueError, r"samples: 259 ", {}),
    ("huge amplitude", lambda b: dacstream.Stream(amplitude=2**70), ValueError, r"amplitude: 1180591620717411303424 ", {}),
    ("setting not an integer", lambda b: dacstream.Stream(rate=1.5), TypeError, r"incompatible", {}),
    ("setter above the base clock while streaming", bad_setter_while_streaming, ValueError,
     r"^rate: 40000001 words/s is above the board's base clock", {}),
    ("play a dtype it cannot", lambda b: dacstream.play(TONE.astype(np.int32), 10000), TypeError,
     r"^samples: dtype int32 cannot be played; int16, uint16, float32 or float64 can$", {}),
    ("play 3 dimensions", lambda b: dacstream.play(np.zeros((4, 2, 2), np.int16), 10000), ValueError,
     r"^samples: 3 dimensions", {}),
    ("play 5 channels", lambda b: dacstream.play(np.zeros((4, 5), np.int16), 10000), ValueError,
     r"^samples: 5 channels; 1 to 4 are played$", {}),
    ("play no frames", lambda b: dacstream.play(np.zeros((0, 2), np.int16), 10000), ValueError,
     r"^samples: no frames to play$", {}),
    ("play frame rate 0", lambda b: dacstream.play(TONE, 0), ValueError,
     r"^frame_rate: 0 is not a whole number from 1 to 4294967295$", {}),
    ("play a frame rate the board cannot clock", lambda b: dacstream.play(TONE, 30000000), ValueError,
     r"^a frame rate of 30000000 x 1 channel \(30000000\.000 words/s\) is not within 1 % of a rate that board 0 "
     r"can clock \(base clock 40000000 Hz\); the nearest: 20000000\.000 or 40000000\.000 frames/s$", {}),
    ("play on a missing board", lambda b: dacstream.play(TONE, 10000, board=2), dacstream.BoardNotFound,
     r"there is no board 2 ", {}),
    ("play while streaming", play_while_streaming, RuntimeError, r"^board 0 is streaming already in this process$", {}),
    ("cosine setting of a played array", set_a_cosine_setting_of_a_played_array, RuntimeError,
     r"^amplitude is a setting of the cosine; this Stream plays an array$", {}),
    ("start a played array again", play_a_played_stream_again, RuntimeError,
     r"^the array has been played: call dacstream.play\(\) again$", {}),
    ("second stream on the board", second_stream, RuntimeError, r"^board 0 is streaming already in this process$", {}),
    ("start a running stream", start_twice, RuntimeError,
     r"^this stream is already running on board 0: stop it first$", {}),
    ("wait before any start", lambda b: dacstream.Stream().wait(), RuntimeError, r"has not been started", {}),
    ("write while streaming", write_while_streaming, RuntimeError,
     r"^board 0 is streaming already in this process: a write would interleave with its refills$", {}),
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


def test_a_rate_the_board_misses_by_more_than_a_tenth_of_a_percent_warns_at_the_start(board):
    with pytest.warns(RuntimeWarning) as said:
        with dacstream.Stream(rate=150000):
            pass
    assert [str(w.message) for w in said] == [
        "the board clocks 40000000 / 267 = 149812.7 words/s, -0.12 % from the 150000 asked for"]
    # A played array follows the same rule: 4 channels at 48000 frames/s are 192307.7 words/s.
    with pytest.warns(RuntimeWarning, match=r"^the board clocks 40000000 / 208 = 48076\.9 frames/s \(4 channels\), "
                                            r"\+1602\.6 ppm from the 48000 asked for$"):
        dacstream.play(np.zeros((20000, 4), np.int16), 48000).stop()


def test_a_stream_that_ran_dry_warns_once_and_its_summary_counts_it(manual_board, recwarn):
    stream = dacstream.Stream().start()
    manual_board.await_waiter()
    accepted = manual_board.counters().words_accepted
    # Past a full FIFO at 10000 words/s: the thread wakes to an empty one.
    manual_board.AdvanceTime(0, (FIFO_WORDS + 10) * 4000)
    manual_board.await_refill(accepted)
    summary = stream.stop()
    assert summary.dry_wakeups == 1
    assert [str(w.message) for w in recwarn.list] == [
        "the FIFO ran dry at 1 of 1 wake-ups: the output had gaps"]
    assert recwarn.list[0].category is RuntimeWarning
    # Said once: a second stop is the same summary, without a word.
    stream.stop()
    assert len(recwarn.list) == 1
    # A clean stream says nothing.
    dacstream.Stream().start().stop()
    assert len(recwarn.list) == 1


def test_a_write_beyond_the_fifos_room_warns_how_many_words_the_board_dropped(board, recwarn):
    assert dacstream.write_words(FIFO_WORDS - 100) == FIFO_WORDS - 100
    assert recwarn.list == []
    assert dacstream.write_words(300) == 300
    assert [str(w.message) for w in recwarn.list] == [
        f"board 0's FIFO held {FIFO_WORDS} words after the write: the board dropped the other 200 words it had "
        "no room for"]
