"""dacstream.play: the words that an array puts into the FIFO are those of dacstream-cli --play for the
same samples (seen through the virtual board's capture), an array is read in place unless its layout needs
the one copy, floats are clamped and counted, and the end of input ends wait() with the summary."""

import os
import subprocess
import sys
import wave

import numpy as np
import pytest

import dacstream
from conftest import cli, read_capture, run_python

FRAMES = 3000


def stereo_int16():
    t = np.arange(FRAMES)
    return np.stack([(np.sin(t / 7) * 30000), (np.cos(t / 13) * -20000)], axis=1).astype(np.int16)


def play_in_a_process(tmp_path, setup, frame_rate):
    """Plays what setup (Python text) leaves in x, in a process of its own, into a capture; its frames."""
    capture = tmp_path / "module.wav"
    script = "\n".join(["import numpy as np, dacstream", setup,
                        f"summary = dacstream.play(x, {frame_rate}).wait()",
                        "assert summary.ended == 'end of input', summary"])
    done = run_python(script, env={"KORVEX_VIRTUAL_CAPTURE": str(capture)})
    assert done.returncode == 0, done.stderr
    return read_capture(capture)


def test_words_equal_the_command_line_tools_for_the_same_file(tmp_path):
    samples = stereo_int16()
    path = tmp_path / "in.wav"
    with wave.open(str(path), "wb") as out:
        out.setnchannels(2)
        out.setsampwidth(2)
        out.setframerate(20000)
        out.writeframes(samples.astype("<i2").tobytes())
    theirs = tmp_path / "cli.wav"
    done = cli("--play", str(path), env={"KORVEX_VIRTUAL_CAPTURE": str(theirs)})
    assert done.returncode == 0, done.stderr
    ours = play_in_a_process(tmp_path, f"import wave; w = wave.open({str(path)!r}, 'rb')\n"
                             "x = np.frombuffer(w.readframes(w.getnframes()), '<i2').reshape(-1, 2)", 20000)
    words = FRAMES * 2
    cli_frames = read_capture(theirs)
    assert len(ours) >= words and len(cli_frames) >= words
    assert (ours[:words] == cli_frames[:words]).all()
    # Channel k of the array on output k, one word per tick.
    assert (ours[0:words:2, 0] == samples[:, 0]).all() and (ours[1:words:2, 1] == samples[:, 1]).all()


def test_float_words_equal_the_command_line_tools_raw_input(tmp_path):
    # Beyond full scale and not a number: clamped alike by both.
    samples = np.concatenate([np.linspace(-1.5, 1.5, FRAMES - 2), [np.nan, -np.inf]]).astype(np.float32)
    theirs = tmp_path / "cli.wav"
    done = subprocess.run([os.environ["DACSTREAM_CLI"], "--play", "-", "--format", "f32", "--channels", "1",
                           "--frame-rate", "10000"], input=samples.astype("<f4").tobytes(), capture_output=True,
                          env={**os.environ, "KORVEX_VIRTUAL_CAPTURE": str(theirs)}, timeout=60)
    assert done.returncode == 0, done.stderr
    path = tmp_path / "samples.npy"
    np.save(path, samples)
    ours = play_in_a_process(tmp_path, f"x = np.load({str(path)!r})", 10000)
    cli_frames = read_capture(theirs)
    assert len(ours) >= FRAMES and len(cli_frames) >= FRAMES
    assert (ours[:FRAMES] == cli_frames[:FRAMES]).all()


def test_a_strided_view_plays_correctly_after_its_one_copy(tmp_path):
    # Every other frame, channels swapped: neither C-contiguous nor in the base's order.
    setup = "x = np.arange(-4000, 4000, dtype=np.int16).reshape(-1, 2)[::2, ::-1]"
    expected = np.arange(-4000, 4000, dtype=np.int16).reshape(-1, 2)[::2, ::-1]
    ours = play_in_a_process(tmp_path, setup, 10000)
    words = expected.size
    assert (ours[0:words:2, 0] == expected[:, 0]).all() and (ours[1:words:2, 1] == expected[:, 1]).all()


@pytest.mark.parametrize("make", [
    lambda: np.zeros(50000, np.int16),
    lambda: np.zeros((50000, 4), np.uint16),
    lambda: np.zeros((50000, 3), np.float64),
], ids=["int16", "uint16 x 4", "float64 x 3"])
def test_a_c_contiguous_array_is_read_in_place(board, make):
    samples = make()
    stream = dacstream.play(samples, 10000)
    try:
        assert stream._source_address == samples.ctypes.data
    finally:
        stream.stop()
    assert stream._source_address is None


def test_other_layouts_are_copied_and_the_array_is_let_go_at_the_stop(board):
    base = np.zeros((50000, 2), np.int16)
    for view in (base[:, :1], base.T.copy().T, base.astype(">i2"), list(base[:10].ravel())):
        stream = dacstream.play(view, 10000)
        assert stream._source_address not in (None, base.ctypes.data)
        stream.stop()
    refs = sys.getrefcount(base)
    stream = dacstream.play(base, 10000)
    assert sys.getrefcount(base) == refs + 1  # the stream keeps the array while it plays
    stream.stop()
    assert sys.getrefcount(base) == refs


def test_floats_are_clamped_and_counted_and_wait_returns_the_summary_at_the_end(board):
    samples = np.array([[0.0, 1.0], [-1.0, 1.5], [np.nan, -2.0], [0.5, -1.0]] * 250, np.float64)
    stream = dacstream.play(samples, 20000)
    summary = stream.wait(timeout=30)
    assert summary is not None and not stream.running
    assert summary.ended == "end of input" and summary.worker_result == 0
    assert summary.source["clipped_samples"] == 3 * 250
    assert summary.source["frames"] == 1000 and summary.source["format"] == "float64"
    assert summary.words_written == 2000 and summary.rate_requested is None
    assert stream.margin_min_words == summary.margin_min_words


def test_a_looped_array_plays_until_the_stop(board):
    stream = dacstream.play(np.zeros(500, np.int16), 50000, loop=True)
    assert stream.wait(timeout=0.3) is None and stream.running
    summary = stream.stop()
    assert summary.ended == "stop request" and summary.source["loops"] >= 1
