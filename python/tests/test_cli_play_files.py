"""dacstream-cli --play with several files and repeat counts, seen through the virtual board's capture:
they come back to back with no gap, the outputs rest at mid-scale after the last frame (or keep it with
--end hold), and the channels a file does not play stay at mid-scale throughout."""

import json
import re
import wave

import numpy as np
import pytest

from conftest import cli, read_capture


def write_wav(path, frames, rate=20000):
    frames = np.asarray(frames, dtype="<i2")
    with wave.open(str(path), "wb") as out:
        out.setnchannels(frames.shape[1])
        out.setsampwidth(2)
        out.setframerate(rate)
        out.writeframes(frames.tobytes())
    return str(path)


def two_channels(first, n):
    t = np.arange(first, first + n)
    return np.stack([t % 20000 - 10000, -(t % 15000)], axis=1).astype(np.int16)


def run_into_capture(tmp_path, *args):
    capture = tmp_path / "capture.wav"
    done = cli(*args, "--json", env={"KORVEX_VIRTUAL_CAPTURE": str(capture)})
    return done, read_capture(capture) if capture.exists() else None


def check_words(rows, frames):
    """The capture's first ticks are the frames' words, channel k on output k; the rows of the outputs
    the frames do not play are at mid-scale (0 here) throughout."""
    words = frames.size
    ticks = np.arange(words)
    assert (rows[ticks, ticks % frames.shape[1]] == frames.reshape(-1)).all(), "a gap or a wrong word"
    assert (rows[:, frames.shape[1]:] == 0).all(), "an output the file does not play left mid-scale"


def test_files_with_repeat_counts_play_back_to_back_and_the_outputs_rest(tmp_path):
    a, b = two_channels(0, 3000), two_channels(50000, 1234)
    done, rows = run_into_capture(tmp_path, "--play", write_wav(tmp_path / "a.wav", a), "--play",
                                  write_wav(tmp_path / "b.wav", b) + ":3")
    assert done.returncode == 0, done.stderr
    frames = np.concatenate([a, b, b, b])
    check_words(rows, frames)
    assert len(rows) >= frames.size + 4
    assert (rows[-1] == 0).all(), "the outputs did not rest at mid-scale"
    summary = json.loads(done.stdout)
    assert summary["end_state"] == "rest"
    assert summary["source"]["frames"] == len(frames)
    assert summary["source"]["switches"] == [{"segment": 0, "frame": 0}, {"segment": 1, "frame": 3000}]
    assert summary["words_written"] == frames.size, "the rest words are not counted"


def test_end_hold_keeps_the_last_frame(tmp_path):
    a = two_channels(7, 2500)
    done, rows = run_into_capture(tmp_path, "--play", write_wav(tmp_path / "a.wav", a), "--end", "hold")
    assert done.returncode == 0, done.stderr
    check_words(rows, a)
    assert (rows[-1] == [*a[-1], 0, 0]).all()
    assert json.loads(done.stdout)["end_state"] == "hold"


def test_idle_codes_are_what_the_outputs_rest_at(tmp_path):
    a = two_channels(0, 2000)
    done, rows = run_into_capture(tmp_path, "--play", write_wav(tmp_path / "a.wav", a), "--idle",
                                  "32768,0,65535,40000")
    assert done.returncode == 0, done.stderr
    assert (rows[-1] == [0, -32768, 32767, 40000 - 32768]).all()


@pytest.mark.parametrize("args,text", [
    (["--play", "A:0"], "the repeat count after ':' is a whole number from 1"),
    (["--play", "A", "--play", "MONO"], "need the same channel count"),
    (["--play", "A", "--play", "SLOW"], "need the same frame rate"),
    (["--play", "A", "--play", "A", "--loop"], "--loop plays one file again"),
    (["--play", "A", "--idle", "1,2,3,4,5"], "give 1 to 4 codes"),
    (["--play", "A", "--idle", "70000"], "give 1 to 4 codes"),
    (["--play", "A", "--on-underrun", "sometimes"], "--on-underrun"),
    (["--play", "A", "--end", "later"], "--end"),
    (["--on-underrun", "stop"], "--on-underrun requires --play"),
])
def test_usage_errors_exit_two_and_start_nothing(tmp_path, args, text):
    files = {"A": write_wav(tmp_path / "a.wav", two_channels(0, 100)),
             "MONO": write_wav(tmp_path / "m.wav", np.zeros((100, 1))),
             "SLOW": write_wav(tmp_path / "s.wav", two_channels(0, 100), rate=10000)}
    args = [files.get(a.split(":")[0], a) + (":" + a.split(":")[1] if ":" in a else "") for a in args]
    done, rows = run_into_capture(tmp_path, *args)
    assert done.returncode == 2, done.stderr
    assert text in done.stderr, done.stderr
    assert rows is None or len(rows) == 0, "something was streamed"


def test_the_margin_warning_speaks_below_the_margin_at_most_once_a_second(tmp_path):
    # At 10,000 words/s each wake-up finds the FIFO at its almost-empty level, 2,047 words: 204.7 ms.
    for margin, warned in [("100", False), ("1000", True)]:
        done = cli("--seconds", "1.6", "--warn-margin", margin, "--json")
        assert done.returncode == 0, done.stderr
        lines = [line for line in done.stderr.splitlines() if "closer to empty" in line]
        assert (len(lines) > 0) == warned, done.stderr
        assert len(lines) <= 2, "more than once a second"
        if warned:
            assert re.search(r"closer to empty than 1000 ms: 20\d\.\d{3} ms \(20\d\d words\) left", lines[0]), lines[0]
        assert (json.loads(done.stdout)["warnings"] > 0) == warned
