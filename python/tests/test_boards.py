"""Several boards from one process: two Streams at once, each with its own words, counts and summary;
stopping one leaves the other streaming; start_together starts their clocks one right after another."""

import textwrap

import numpy as np

import dacstream
from conftest import FIFO_WORDS, REG_RATE_DIVISOR, codes, read_log, run_python

DIVISOR = 4000  # the default base clock at 10000 words/s


def test_two_streams_on_two_boards_run_at_once(manual_board):
    first = dacstream.Stream(board=0, amplitude=16384, samples=256).start()
    second = dacstream.Stream(board=1, amplitude=1000, samples=2).start()
    for board in (0, 1):
        manual_board.await_waiter(board)
    assert np.abs(codes(manual_board.fifo(0)) - 32768).max() == 16384
    assert np.abs(codes(manual_board.fifo(1)) - 32768).max() == 1000
    assert first.words_written == second.words_written == FIFO_WORDS

    summary = first.stop()
    assert (summary.board, summary.words_written, summary.worker_result) == (0, FIFO_WORDS, 995)
    assert second.running and not first.running
    # The other board still streams: its interrupt is served and its count grows.
    accepted = manual_board.counters(1).words_accepted
    manual_board.AdvanceTime(1, (FIFO_WORDS - FIFO_WORDS // 4 + 1) * DIVISOR)
    manual_board.await_refill(accepted, board=1)
    other = second.stop()
    assert other.board == 1 and other.words_written > FIFO_WORDS and other.wakeups == 1
    assert other.samples_per_wave == 2 and other.clock_start_offset_us is None


def test_start_together_writes_the_divisors_one_right_after_another(tmp_path):
    log = tmp_path / "access.log"
    script = textwrap.dedent("""
        import dacstream
        streams = [dacstream.Stream(board=0), dacstream.Stream(board=1, samples=2)]
        dacstream.start_together(streams)
        offsets = [s.stop().clock_start_offset_us for s in streams]
        assert offsets[0] == 0 and offsets[1] >= 0, offsets
    """)
    result = run_python(script, env={"KORVEX_VIRTUAL_LOG": str(log)})
    assert result.returncode == 0, result.stderr
    entries = read_log(log)
    starts = [i for i, e in enumerate(entries)
              if e["op"] == "PIO_Out32" and e["offset"] == REG_RATE_DIVISOR and e["value"] != 0]
    assert [entries[i]["board"] for i in starts] == ["0", "1"]
    assert starts[1] == starts[0] + 1, entries[starts[0]:starts[1] + 1]


def test_start_together_refuses_a_busy_board_and_starts_none(board):
    with dacstream.Stream(board=0):
        streams = [dacstream.Stream(board=1), dacstream.Stream(board=0)]
        try:
            dacstream.start_together(streams)
        except RuntimeError as error:
            assert str(error) == "board 0 is streaming already in this process"
        else:
            raise AssertionError("not refused")
        assert not any(s.running for s in streams)
        assert board.counters(1).words_accepted == 0, "nothing reached the free board"
