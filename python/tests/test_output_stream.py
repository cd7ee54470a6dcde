"""dacstream.OutputStream: written blocks, queued segments and a replace come back through the virtual
board's capture exactly, with the outputs at rest (or held) after the last frame; the underrun policies,
the GIL released by a blocked write, Ctrl+C and a raising callback each end with the clock off."""

import textwrap
import threading
import time

import numpy as np
import pytest

import dacstream
from conftest import assert_stopped_by_stop_sequence, read_capture, read_log, run_python

RATE = 100000  # frames per second: 400 board clocks a frame at 40 MHz


def captured(tmp_path, body):
    """Runs body (Python text, with np and dacstream) in a process of its own into a capture; the capture's
    rows and what body printed."""
    capture = tmp_path / "capture.wav"
    log = tmp_path / "access.log"
    script = "import numpy as np, dacstream, os, signal, sys, threading, time\n" + textwrap.dedent(body)
    done = run_python(script, env={"KORVEX_VIRTUAL_CAPTURE": str(capture), "KORVEX_VIRTUAL_LOG": str(log)})
    assert done.returncode == 0, done.stderr
    return read_capture(capture), done.stdout, read_log(log)


def expect_frames(rows, frames, rest=True):
    """The capture is the frames, tick by tick (channel k of each frame on output k), then one word per
    output 0 to 3 at mid-scale when rest, else nothing more: the ticks after the FIFO ran empty, until
    the clock stopped, only repeat the outputs as they were."""
    frames = np.asarray(frames, dtype=np.int64)
    channels = frames.shape[1]
    words = frames.size
    written = words + (4 if rest else 0)
    assert len(rows) >= written, (len(rows), words)
    assert (rows[written:] == rows[written - 1]).all(), "words came after the last frame and the rest"
    ticks = np.arange(words)
    assert (rows[ticks, ticks % channels] == frames.reshape(-1)).all(), "a gap, an extra or a wrong frame"
    # Outputs the stream does not play stay at mid-scale throughout.
    assert (rows[:words, channels:] == 0).all()
    if rest:
        # Output k rests at the k-th word after the last frame; the others are as they were.
        for k in range(4):
            expected = np.concatenate([np.zeros(k + 1, int), rows[words - 1, k + 1:]])
            assert (rows[words + k] == expected).all(), f"rest word {k}: {rows[words + k]}"
        assert (rows[-1] == 0).all(), "the outputs did not rest at mid-scale"
    else:
        assert (rows[-1, :channels] == frames[-1]).all(), "the last frame was not held"


def numbered(first, n):
    return (np.arange(first, first + n)[:, None] * [3, -5] % 60000 - 30000).astype(np.int16)


def test_blocks_written_one_after_another_come_back_with_no_gap_and_the_outputs_at_rest(tmp_path):
    sizes = [1, 1000, 4097, 333, 30000, 2, 70000, 5]
    rows, out, log = captured(tmp_path, f"""
        def numbered(first, n):
            return (np.arange(first, first + n)[:, None] * [3, -5] % 60000 - 30000).astype(np.int16)
        at = 0
        with dacstream.OutputStream(100000, 2) as stream:
            for n in {sizes}:
                stream.write(numbered(at, n))
                at += n
        print(stream.summary.end_state, stream.summary.source["frames_filled"])
        """)
    expect_frames(rows, numbered(0, sum(sizes)))
    assert out.split() == ["rest", "0"]
    assert_stopped_by_stop_sequence(log)


def test_end_hold_keeps_the_last_frame(tmp_path):
    rows, _, _ = captured(tmp_path, """
        with dacstream.OutputStream(100000, 3, end="hold") as stream:
            stream.write(np.full((20000, 3), [1000, -2000, 3000], np.int16))
        """)
    expect_frames(rows, np.full((20000, 3), [1000, -2000, 3000]), rest=False)


def test_a_queue_of_three_segments_with_repeat_counts_comes_back_exactly(tmp_path):
    rows, out, _ = captured(tmp_path, """
        a = np.arange(3000, dtype=np.int16)[:, None]
        b = -np.arange(777, dtype=np.int16)[:, None]
        c = np.full((5000, 1), 12345, np.int16)
        stream = dacstream.OutputStream(100000, 1)
        print([stream.queue(a, repeat=3), stream.queue(b, repeat=1), stream.queue(c, repeat=2)])
        stream.close()
        print(stream.switches)
        """)
    a = np.arange(3000)[:, None]
    b = -np.arange(777)[:, None]
    c = np.full((5000, 1), 12345)
    expect_frames(rows, np.concatenate([a, a, a, b, c, c]))
    ids, switches = out.splitlines()
    assert ids == "[0, 1, 2]"
    assert switches == "[(0, 0), (1, 9000), (2, 9777)]"


def test_a_replace_lands_at_the_end_of_a_repetition_at_the_frame_reported(tmp_path):
    rows, out, _ = captured(tmp_path, """
        loop = np.arange(1000, 1500, dtype=np.int16)[:, None]
        new = np.arange(-700, 0, dtype=np.int16)[:, None]
        stream = dacstream.OutputStream(100000, 1)
        stream.queue(loop, repeat=None)
        stream.start()
        time.sleep(0.3)
        stream.replace(new, repeat=2)
        stream.close()
        print(stream.switches)
        """)
    switches = eval(out)
    assert [s[0] for s in switches] == [0, 1]
    at = switches[1][1]
    assert at > 0 and at % 500 == 0, "the replace did not land at the end of a repetition"
    loop = np.arange(1000, 1500)[:, None]
    new = np.arange(-700, 0)[:, None]
    expect_frames(rows, np.concatenate([np.tile(loop, (at // 500, 1)), new, new]))


def test_a_blocked_write_releases_the_gil(board):
    counted = []
    done = threading.Event()

    def count():
        while not done.is_set():
            counted.append(1)

    block = np.zeros((50000, 1), np.int16)
    with dacstream.OutputStream(RATE, 1) as stream:
        stream.write(block)  # fills the ring and starts the stream
        counter = threading.Thread(target=count)
        counter.start()
        before = len(counted)
        started = time.monotonic()
        stream.write(block)  # waits for room: half a second of frames
        waited = time.monotonic() - started
        during = len(counted) - before
        done.set()
        counter.join()
    assert waited > 0.1, "the write did not wait for room"
    assert during > 1000, f"another thread made {during} steps while write() waited"


def test_ctrl_c_in_a_blocked_write_stops_the_stream_with_the_clock_off(tmp_path):
    _, out, log = captured(tmp_path, """
        stream = dacstream.OutputStream(100000, 1)
        block = np.zeros((1000000, 1), np.int16)  # ten seconds: write() blocks
        def interrupt():
            while not stream.running:
                time.sleep(0.01)
            time.sleep(0.2)
            os.kill(os.getpid(), signal.SIGINT)
        threading.Thread(target=interrupt).start()
        try:
            stream.write(block)
        except KeyboardInterrupt:
            assert not stream.running, "KeyboardInterrupt came before the stream was stopped"
            print("interrupted", stream.summary.worker_result)
            sys.exit(0)
        sys.exit("write() returned without KeyboardInterrupt")
        """)
    assert out == "interrupted 995\n"
    assert_stopped_by_stop_sequence(log)


@pytest.mark.parametrize("policy,idle", [("idle", None), ("idle", [100, 65000]), ("hold", None)])
def test_a_writer_pausing_longer_than_the_fifo_lasts_leaves_the_board_with_no_underrun(board, policy, idle):
    # 100,000 words/s: the ring of 65,536 frames and the FIFO last 1.35 s, the pause 2.5 s; each wake-up
    # has 20 ms of words before the FIFO would run dry.
    rate = RATE // 2
    stream = dacstream.OutputStream(rate, 2, dtype="uint16", on_underrun=policy, idle=idle)
    stream.write(np.full((70000, 2), 4321, np.uint16))  # starts at a full ring, then the rest fits
    time.sleep(2.5)
    assert board.counters().underruns == 0, "the board ran dry"
    stream.write(np.full((10, 2), 4321, np.uint16))
    summary = stream.close()
    assert summary.source["frames_filled"] > rate // 2
    assert summary.dry_wakeups == 0
    assert summary.ended == "end of input"


def test_stop_ends_at_the_first_short_refill_naming_the_frame(board):
    stream = dacstream.OutputStream(RATE, 1, on_underrun="stop")
    stream.write(np.zeros((70000, 1), np.int16))
    time.sleep(1.5)
    with pytest.raises(dacstream.StreamError) as raised:
        stream.write(np.zeros((10, 1), np.int16))
        stream.close()
    assert raised.value.frame == 70000
    assert "frame 70000" in str(raised.value)
    assert raised.value.summary.ended == "input underrun"
    assert not stream.running


def test_a_raising_callback_ends_the_stream_cleanly_with_the_clock_off(tmp_path):
    _, out, log = captured(tmp_path, """
        calls = []
        def compute(frames):
            calls.append(frames)
            if len(calls) == 4:
                raise ZeroDivisionError("no more")
            return np.zeros((frames, 1), np.float32)
        stream = dacstream.OutputStream(100000, 1, dtype="float32", callback=compute)
        stream.start()
        try:
            stream.close()
        except ZeroDivisionError as error:
            print("raised", error, stream.running, stream.summary.ended)
            sys.exit(0)
        sys.exit("close() returned")
        """)
    assert out == "raised no more False end of input\n"
    assert_stopped_by_stop_sequence(log)


def test_the_warning_counts_wake_ups_below_the_margin_and_no_others(board):
    # At 20,000 words/s each wake-up finds the FIFO at its almost-empty level, 2,047 words: 102 ms, far
    # from either margin. The stream lasts 1.5 s.
    for margin, warned in [(10, False), (200, True)]:
        heard = []
        with dacstream.OutputStream(20000, 1, warn_margin=margin,
                                    warn_callback=lambda ms, total: heard.append((ms, total))) as stream:
            for _ in range(3):
                stream.write(np.zeros((10000, 1), np.int16))
        assert (stream.warnings > 0) == warned, (margin, stream.warnings)
        assert (len(heard) > 0) == warned, heard
        if warned:
            assert all(ms < margin for ms, _ in heard)
            assert len(heard) <= 2, "more than once a second"


def test_bad_settings_raise_and_change_nothing(board):
    for kwargs, error in [({"channels": 5}, ValueError), ({"dtype": "int32"}, TypeError),
                          ({"on_underrun": "maybe"}, ValueError), ({"end": "later"}, ValueError),
                          ({"idle": [1, 2, 3, 4, 5]}, ValueError), ({"idle": 70000}, ValueError)]:
        with pytest.raises(error):
            dacstream.OutputStream(RATE, **{"channels": 1, **kwargs})
    stream = dacstream.OutputStream(RATE, 2)
    with pytest.raises(ValueError):
        stream.write(np.zeros((10, 3), np.int16))
    assert not stream.running
    stream.write(np.zeros((10, 2), np.int16))
    with pytest.raises(RuntimeError):
        stream.queue(np.zeros((10, 2), np.int16))
    stream.stop()
