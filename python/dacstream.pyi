"""Drive a DAC board from Python, on the engine of dacstream and dacstream-cli.

Several streams run at once, one per board; start_together() starts their clocks together. See help(dacstream).
"""

from types import TracebackType
from typing import Any, Callable, SupportsIndex

from numpy.typing import ArrayLike

class Error(Exception):
    """Base of the errors that dacstream raises itself."""

class BoardNotFound(Error):
    """The board is not in the driver's list."""

class WriteError(Error):
    """FIFO writes failed."""

    count: int
    """Failed writes."""
    texts: list[str]
    """The first texts, as the window's status bar shows them."""
    summary: Summary | None
    """The stream's Summary, or None for write_words."""

class StreamError(Error):
    """The streaming thread ended by itself; the stream has been stopped."""

    code: int | None
    """The failed interrupt wait's error code; None when an exception ended the thread."""
    frame: int | None
    """on_underrun="stop": the first output frame that had no input."""
    summary: Summary
    """The stream's Summary."""

class Summary:
    """What a stream did, as dacstream-cli's JSON summary tells it."""

    board: int
    """The board's position in the list."""
    words_written: int
    """Words the worker wrote to the FIFO, failed writes included."""
    seconds: float
    """From the stream start to the stop request (to the last frame's output after the end of input)."""
    rate_requested: int | None
    """The cosine's requested rate in words/s; None for a played array."""
    rate_hz: float | None
    """The board's real rate at the clock start, base clock / divisor; None if the clock never ran."""
    rate_request_error_ppm: float | None
    """rate_hz against rate_requested, in ppm; None for a played array or a clock that never ran."""
    divisor: int
    """The divisor the clock started with (0 if it never started)."""
    clock_start_offset_us: float | None
    """For streams started together (start_together): when this board's clock started after the first
    board's, in microseconds; None for a stream started alone."""
    amplitude_code: int | None
    """The cosine's swing around code 32768; None for a played array."""
    amplitude_percent: float | None
    """That swing as the window's percentage; None for a played array."""
    samples_per_wave: int | None
    """The cosine's samples per period of channel 0; None for a played array."""
    channel_hz: list[float] | None
    """The four channels' frequencies at rate_hz; None for a played array or a clock that never ran."""
    fifo_words: int
    """The FIFO's capacity, found by the probe at the start."""
    scheduling: str
    """The priority the worker got, as the window's tooltip tells it."""
    dry_wakeups: int
    """Interrupt waits that woke to an empty FIFO (a lower bound on underruns)."""
    wakeups: int
    """Interrupt waits that woke the worker to a fill read."""
    margin_min_words: int | None
    """The lowest FIFO fill at a wake-up; None before the first."""
    margin_min_us: float | None
    """That fill in microseconds at the rate then in force."""
    margin_histogram: dict[str, int]
    """Wake-ups by their fill, in power-of-two buckets: floor (as text) to count."""
    refill_us_p50: float | None
    """Median time from a wake-up to the end of its refill, in microseconds."""
    refill_us_p99: float | None
    """99th percentile of that time."""
    refill_us_max: float | None
    """Longest of that time."""
    measured_rate_hz: float | None
    """The rate the board really clocks at, from its consumption between wake-ups; None before two."""
    measured_rate_error_ppm: float | None
    """measured_rate_hz against base clock / divisor, in ppm."""
    warnings: int
    """Wake-ups that found less than the warn margin in the FIFO (0 without one)."""
    write_error_count: int
    """FIFO writes that failed."""
    write_errors: list[str]
    """The texts of the first ten of them."""
    source: dict[str, Any]
    """What was played: {"kind": "cosine"}, or a played array's kind, format, channels, frames, frame
    rates, loops, clipped samples and input underruns, or {"kind": "generator", "frame_rate_hz",
    "channels": [{"channel", "function", "frequency_requested", "frequency_hz", "amplitude_code",
    "offset_code", "phase_deg", "duty", "symmetry", "seed", "sweep", "burst", "arbitrary_samples",
    "clipped_samples"}]}, each channel's settings after its last change."""
    ended: str
    """How the stream ended: "stop request", "end of input", "interrupt wait failed" or "exception"."""
    worker_exception: str | None
    """The text of the exception that ended the worker, else None."""
    worker_result: int | None
    """995 after the stop request, else the failed interrupt wait's code; None after an exception."""
    end_state: str | None
    """"rest": after the last frame every output went to its idle code; "hold": each kept its last
    word; None when the rest words could not be written."""
    driver_library: str
    """The path the loader bound libkorvex.so.1 to."""
    @property
    def changes(self) -> list[dict[str, Any]] | None:
        """A generator stream's changes in the order they applied (the JSON's last key, which only a
        generator stream's has): {"channel", "asked_at_s", "requested_frame", "applied_frame",
        "late_frames", "out_after_ms"}; None for other streams."""
    def as_dict(self) -> dict[str, Any]:
        """Exactly dacstream-cli's JSON object, keys in its order."""

class Wave:
    """One generated channel: a function and its settings. While its Stream runs, setting function,
    frequency, amplitude, offset, phase, duty or symmetry lands on the next frame not yet written; set()
    changes several on one frame. The attributes tell the settings last given through them."""

    def __init__(
        self,
        function: str,
        frequency: float = 1000,
        amplitude: float = 16384,
        offset: float = 0,
        phase: float = 0,
        duty: float = 0.5,
        symmetry: float | None = None,
        seed: int = 0,
        sweep: tuple[float, float] | tuple[float, float, str] | None = None,
        burst: tuple[int, float] | None = None,
        data: ArrayLike | None = None,
        channel: int | None = None,
    ) -> None:
        """function: sine, square, triangle, ramp, pulse, dc, noise or arbitrary (data: one period as an
        int16 array, read once). ValueError for a setting out of range, TypeError for data of another
        dtype; frequencies are checked against half the frame rate at start()."""
    def set(self, **settings: Any) -> None:
        """Changes the settings given, all on the same frame."""
    function: str
    frequency: float
    amplitude: float
    """Peak, in codes (0 to 32768)."""
    offset: float
    """Codes from mid-scale."""
    phase: float
    """Degrees."""
    duty: float
    symmetry: float
    @property
    def channel(self) -> int:
        """The board channel (-1 until given to a Stream without one)."""
    @property
    def seed(self) -> int: ...

class WaveChange:
    """A change given by Stream.schedule(); its figures are None until it has applied."""

    @property
    def channel(self) -> int: ...
    @property
    def applied_frame(self) -> int | None: ...
    @property
    def late_frames(self) -> int | None: ...
    @property
    def requested_frame(self) -> int | None: ...
    @property
    def out_after_ms(self) -> float | None: ...
    @property
    def asked_at_s(self) -> float | None: ...

class Stream:
    """One stream of the four-channel cosine, as the window's Go and Stop run it.

    A with block starts it (unless it runs) and stops it on leaving. Settings out of range raise
    ValueError; a second stream in the process raises RuntimeError.
    """

    def __init__(
        self,
        board: SupportsIndex = 0,
        amplitude: SupportsIndex = 16384,
        rate: SupportsIndex = 10000,
        samples: SupportsIndex = 256,
        *,
        waves: list[Wave] | None = None,
    ) -> None:
        """With waves (1 to 4, each channel once), a generator stream at rate words per second in place of
        the cosine: each channel at rate_hz / len(waves) frames per second."""
    @property
    def waves(self) -> list[Wave]:
        """The Waves it generates, in the order given."""
    def schedule(self, at: int | float, channel: int, **settings: Any) -> WaveChange:
        """Changes channel's settings at a frame (int) or seconds since the clock started (float); a
        change too late for its frame lands on the first one not yet written (late_frames)."""
    def start(self) -> Stream:
        """Starts the stream; BoardNotFound, or RuntimeError if a stream runs already."""
    def stop(self) -> Summary | None:
        """Stops the stream (GIL released) and returns its Summary; StreamError or WriteError if it
        did not end cleanly. On a stream that does not run, its last Summary (None if it never ran)."""
    def wait(self, timeout: float | None = None) -> Summary | None:
        """Waits, GIL released, for the stream to end by itself: its Summary, or None after timeout
        seconds. StreamError if a failed interrupt wait ended it; KeyboardInterrupt after stopping it."""
    def __enter__(self) -> Stream: ...
    def __exit__(
        self,
        exc_type: type[BaseException] | None,
        exc: BaseException | None,
        traceback: TracebackType | None,
    ) -> bool: ...
    @property
    def board(self) -> int: ...
    @property
    def amplitude(self) -> int:
        """Swing around code 32768, 1 to 32767; live while running."""
    @amplitude.setter
    def amplitude(self, value: SupportsIndex) -> None: ...
    @property
    def rate(self) -> int:
        """FIFO words per second, all channels together, 1 up to the board's base clock (ValueError
        above it, from start() or the setter); live while running."""
    @rate.setter
    def rate(self, value: SupportsIndex) -> None: ...
    @property
    def samples(self) -> int:
        """Samples per period of channel 0, 2 to 258; live while running."""
    @samples.setter
    def samples(self, value: SupportsIndex) -> None: ...
    @property
    def running(self) -> bool:
        """True from start() until the stream is stopped."""
    @property
    def words_written(self) -> int | None: ...
    @property
    def dry_wakeups(self) -> int | None: ...
    @property
    def scheduling(self) -> str | None: ...
    @property
    def margin_min_words(self) -> int | None:
        """The lowest FIFO fill at a wake-up, in words: live while running, else the last summary's."""
    @property
    def measured_rate_hz(self) -> float | None:
        """The rate the board really clocks at, from its consumption between wake-ups."""
    @property
    def driver_library(self) -> str:
        """The path of the driver library that the loader bound."""

class OutputStream:
    """Frames computed as they go: blocks written, segments queued, or blocks a callback returns.

    Samples are frames x channels of dtype, mapped as play() maps them. The stream starts once the ring
    is full (or at start()); leaving the with block or close() plays to the last frame and stops."""

    def __init__(
        self,
        frame_rate: SupportsIndex,
        channels: int,
        dtype: Any = "int16",
        board: SupportsIndex = 0,
        buffer_seconds: float | None = None,
        on_underrun: str = "continue",
        idle: int | list[int] | None = None,
        end: str = "rest",
        warn_margin: float | None = None,
        callback: Callable[[int], ArrayLike | None] | None = None,
        warn_callback: Callable[[float | None, int], None] | None = None,
    ) -> None: ...
    def write(self, block: ArrayLike) -> int:
        """Copies the block into the ring, waiting with the GIL released while it is full; returns the
        input underruns since the last write. Ctrl+C stops the stream, then raises KeyboardInterrupt."""
    write_available: int
    """Frames that write() takes now without waiting."""
    def queue(self, samples: ArrayLike, repeat: int | None = 1) -> int:
        """Appends a segment played repeat times (None: for ever); returns its number."""
    def replace(self, samples: ArrayLike, repeat: int | None = None) -> int:
        """Ends the playing segment at the end of its repetition and plays this one from there."""
    def start(self) -> OutputStream:
        """Starts now with what the ring holds."""
    def close(self) -> Summary | None:
        """Plays to the last frame and stops; raises what ended the stream (the callback's exception,
        StreamError)."""
    def wait(self, timeout: float | None = None) -> Summary | None:
        """Waits for the stream to end by itself, with the GIL released."""
    def stop(self) -> Summary | None:
        """Stops now and returns the Summary."""
    def __enter__(self) -> OutputStream: ...
    def __exit__(
        self,
        exc_type: type[BaseException] | None,
        exc: BaseException | None,
        traceback: TracebackType | None,
    ) -> bool: ...
    switches: list[tuple[int, int]]
    """(segment number, output frame) of each switch to a segment, oldest first."""
    underruns: int
    """Input underruns that write() reported, in all."""
    warnings: int
    """Wake-ups that found less than warn_margin milliseconds in the FIFO."""
    running: bool
    """True from the start until the stop."""
    summary: Summary | None
    """The last stop's Summary."""
    channels: int
    frame_rate: int

def boards() -> list[tuple[int, str]]:
    """The boards as the window's device list shows them: (index, name)."""

def play(
    samples: ArrayLike,
    frame_rate: SupportsIndex,
    board: SupportsIndex = 0,
    loop: bool = False,
) -> Stream:
    """Plays frames x channels (1 to 4; 1-D: one channel) of int16, uint16, float32 or float64 and
    returns the started Stream. A C-contiguous array in native byte order is read in place (the Stream
    keeps it until the stream stops); any other layout is copied once, before the start. TypeError
    for another dtype; ValueError for another shape, no frames, or a frame rate the board cannot
    clock within 1 %; BoardNotFound; RuntimeError if a stream runs already."""

def start_together(streams: list[Stream]) -> None:
    """Starts the Streams together, each on its own board: all checked, set up and primed first, then
    their clocks started one right after another with no other driver call between the divisor writes.
    Each Summary's clock_start_offset_us says when its clock started after the first one's."""
    ...


def write_words(
    n: SupportsIndex,
    board: SupportsIndex = 0,
    *,
    amplitude: SupportsIndex = 16384,
    samples: SupportsIndex = 256,
) -> int:
    """Appends n waveform words from phase 0 with one write, no clock; returns the words written.
    WriteError, BoardNotFound, ValueError, MemoryError, or RuntimeError while a stream runs."""
