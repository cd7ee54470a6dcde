"""Generated waves from Python: the virtual board's capture of a two-channel stream is the definition's, a
change scheduled for a frame lands on it, live changes and their reports, and bad settings refused."""

import textwrap

import numpy as np
import pytest

import dacstream
from conftest import read_capture, run_python

TWO_PI = np.longdouble("6.283185307179586477")


def reference(function, delta, frames, amplitude, duty=0.5, p0=0, changes=()):
    """Channel codes by the definition, for a phase step delta (an integer); changes are (frame, delta,
    amplitude). Extended precision, halves to even, as the engine."""
    codes = []
    p = p0
    for j in range(frames):
        for frame, new_delta, new_amplitude in changes:
            if j == frame:
                delta, amplitude = new_delta, new_amplitude
        if function == "sine":
            v = np.sin(TWO_PI * (np.longdouble(p) / np.longdouble(2**64)))
        else:
            v = np.longdouble(1 if p < round(duty * 2**64) else -1)
        code = int(np.rint(np.longdouble(32768) + np.longdouble(amplitude) * v))
        codes.append(min(max(code, 0), 65535))
        p = (p + delta) % 2**64
    return np.array(codes)


def test_two_channels_come_back_as_defined_with_the_scheduled_change_on_its_frame(tmp_path):
    # 10,000 words a second on two channels: F = 5,000 frames a second; 78.125 Hz is a step of 2^58,
    # 39.0625 Hz of 2^57, 156.25 Hz of 2^59, all exact.
    capture = tmp_path / "generator.wav"
    script = textwrap.dedent("""
        import time, dacstream
        stream = dacstream.Stream(rate=10000, waves=[
            dacstream.Wave("sine", frequency=78.125, amplitude=30000),
            dacstream.Wave("square", frequency=39.0625, amplitude=20000, duty=0.25)])
        change = stream.schedule(6000, 0, frequency=156.25, amplitude=10000)
        stream.start()
        time.sleep(1.6)
        summary = stream.stop()
        print(change.applied_frame, change.late_frames, summary.source["kind"], len(summary.changes),
              summary.words_written)
    """)
    result = run_python(script, env={"KORVEX_VIRTUAL_CAPTURE": str(capture)})
    assert result.returncode == 0, result.stderr
    *reported, written = result.stdout.split()
    assert reported == ["6000", "0", "generator", "1"]
    # The ticks after the last word written (the drain's end, an empty FIFO) hold the last codes.
    rows = read_capture(capture).astype(np.int64) + 32768
    assert len(rows) >= int(written)
    frames = int(written) // 2
    assert frames > 7000, "the change's frame was clocked out"
    channel0 = rows[0:2 * frames:2, 0]
    channel1 = rows[1:2 * frames:2, 1]
    assert np.array_equal(channel0, reference("sine", 2**58, frames, 30000, changes=[(6000, 2**59, 10000)]))
    assert np.array_equal(channel1, reference("square", 2**57, frames, 20000, duty=0.25))


def test_live_changes_land_on_one_frame_and_are_reported(manual_board):
    sine, square = dacstream.Wave("sine", frequency=50), dacstream.Wave("square", frequency=25, channel=3)
    stream = dacstream.Stream(rate=10000, waves=[sine, square]).start()
    manual_board.await_waiter()
    assert [w.channel for w in stream.waves] == [0, 3]
    late = stream.schedule(10, 3, duty=0.75)  # long written
    stream.waves[0].set(frequency=100, amplitude=1000, phase=90)
    square.amplitude = 500
    accepted = manual_board.counters().words_accepted
    manual_board.AdvanceTime(0, (8192 - 2048 + 1) * 4000)
    manual_board.await_refill(accepted)
    summary = stream.stop()
    primed = 8192 // 2
    assert (late.applied_frame, late.late_frames, late.requested_frame) == (primed, primed - 10, 10)
    assert [c["applied_frame"] for c in summary.changes] == [primed] * 3
    channels = summary.source["channels"]
    assert (channels[0]["frequency_requested"], channels[0]["amplitude_code"], channels[0]["phase_deg"]) == \
        (100, 1000, 90)
    assert (channels[1]["duty"], channels[1]["amplitude_code"]) == (0.75, 500)
    assert sine.frequency == 100 and square.amplitude == 500
    assert dacstream.Stream().start().stop().changes is None, "the cosine's summary has no changes"


@pytest.mark.parametrize("make, error", [
    (lambda: dacstream.Wave("sawtooth"), ValueError),
    (lambda: dacstream.Wave("square", duty=1.5), ValueError),
    (lambda: dacstream.Wave("sine", amplitude=40000), ValueError),
    (lambda: dacstream.Wave("arbitrary", data=np.zeros(4, dtype=np.float32)), TypeError),
    (lambda: dacstream.Stream(waves=[dacstream.Wave("sine"), dacstream.Wave("dc", channel=0)]), ValueError),
    (lambda: dacstream.Stream(waves=[dacstream.Wave("sine")]).schedule(1.0, 2, amplitude=5), ValueError),
    (lambda: dacstream.Stream(waves=[dacstream.Wave("sine")]).schedule(1.0, 0, gain=5), TypeError),
    (lambda: dacstream.Stream(waves=[dacstream.Wave("sine", frequency=6000)]).start(), ValueError),
])
def test_bad_settings_are_refused(board, make, error):
    with pytest.raises(error):
        make()


def test_an_arbitrary_period_plays_its_samples(manual_board):
    period = np.array([-32768, -1, 0, 32767], dtype=np.int16)
    stream = dacstream.Stream(rate=10000, waves=[dacstream.Wave("arbitrary", frequency=2500, amplitude=32768,
                                                                data=period)]).start()
    manual_board.await_waiter()
    words = manual_board.fifo()
    stream.stop()
    # A step of a quarter period: sample k of the period, code = sample + 32768.
    assert ((words[:8] & 0xFFFF) == np.tile(period.astype(np.int64) + 32768, 2)).all()
