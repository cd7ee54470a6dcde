"""A stream's life from Python: live changes from another thread during wait(), the GIL released while it
waits, and every way a stream can be left (Ctrl+C, garbage collection, interpreter exit) ending with the
clock stopped by the stop sequence."""

import gc
import textwrap
import threading

import numpy as np

import dacstream
from conftest import ALMOST_EMPTY, FIFO_WORDS, assert_stopped_by_stop_sequence, codes, read_log, run_python

DIVISOR = 4000  # the default base clock at 10000 words/s


def test_live_changes_during_wait_reach_the_output(manual_board):
    stream = dacstream.Stream(amplitude=16384, rate=10000, samples=256).start()
    manual_board.await_waiter()
    primed = manual_board.fifo()
    assert len(primed) == FIFO_WORDS and np.abs(codes(primed) - 32768).max() == 16384
    seen = {}

    def change_then_stop():
        # Runs while the main thread is inside wait(): only possible if wait() let go of the GIL.
        stream.amplitude = 1000
        stream.samples = 2
        stream.rate = 20000
        # Play down to the almost-empty level at the new rate's divisor (at the old one the interrupt would
        # not come): the refill that follows uses the new settings.
        accepted = manual_board.counters().words_accepted
        manual_board.AdvanceTime(0, (FIFO_WORDS - ALMOST_EMPTY + 1) * 2000)
        manual_board.await_refill(accepted)
        seen["fifo"] = manual_board.fifo()
        seen["summary"] = stream.stop()

    changer = threading.Thread(target=change_then_stop)
    changer.start()
    summary = stream.wait()
    changer.join()
    assert summary.as_dict() == seen["summary"].as_dict() and not stream.running
    # The refill, behind what was left of the primed words, swings by the new amplitude and alternates
    # between the two codes of a two-sample wave on channel 0.
    refill = codes(seen["fifo"][ALMOST_EMPTY - 1:])
    assert len(refill) == FIFO_WORDS - ALMOST_EMPTY + 1
    assert np.abs(refill - 32768).max() <= 1000
    assert len(set(refill[::4].tolist())) <= 2
    assert ((seen["fifo"][ALMOST_EMPTY - 1::4] >> 16) & 0xF == 0).all()
    assert summary.divisor == DIVISOR  # the rate the clock started at; the new one was written live
    assert summary.worker_result == 995


def test_wait_releases_the_gil(manual_board):
    counted = []
    done = threading.Event()

    def count():
        while not done.is_set():
            counted.append(1)

    with dacstream.Stream() as stream:
        counter = threading.Thread(target=count)
        counter.start()
        before = len(counted)
        assert stream.wait(timeout=0.5) is None
        during = len(counted) - before
        done.set()
        counter.join()
    assert during > 1000, f"another thread made {during} steps while wait() ran"


def run_script(tmp_path, body):
    log = tmp_path / "access.log"
    script = "import dacstream, os, signal, sys, threading, time\n" + textwrap.dedent(body)
    result = run_python(script, env={"KORVEX_VIRTUAL_LOG": str(log)})
    return result, read_log(log)


def test_ctrl_c_in_wait_stops_the_stream_then_raises(tmp_path):
    result, log = run_script(tmp_path, """
        stream = dacstream.Stream(rate=125000).start()
        main = threading.main_thread()
        def interrupt():
            # Once the main thread sits in wait() (its frame on the line of the call), SIGINT the process.
            while sys._current_frames()[main.ident].f_lineno != WAIT_LINE:
                time.sleep(0.01)
            time.sleep(0.2)
            os.kill(os.getpid(), signal.SIGINT)
        WAIT_LINE = sys._getframe().f_lineno + 3
        threading.Thread(target=interrupt).start()
        try:
            stream.wait()
        except KeyboardInterrupt:
            assert not stream.running, "KeyboardInterrupt came before the stream was stopped"
            summary = stream.stop()
            assert summary.worker_result == 995 and summary.words_written > 0
            print("interrupted")
            sys.exit(0)
        sys.exit("wait() returned without KeyboardInterrupt")
        """)
    assert result.returncode == 0, result.stderr
    assert result.stdout == "interrupted\n"
    assert_stopped_by_stop_sequence(log)


def test_garbage_collection_in_a_process_of_its_own_stops_the_clock(tmp_path):
    result, log = run_script(tmp_path, """
        import gc
        stream = dacstream.Stream(rate=125000).start()
        time.sleep(0.1)
        del stream
        gc.collect()
        os._exit(0)  # no exit handler: only the collection can have stopped it
        """)
    assert result.returncode == 0, result.stderr
    assert_stopped_by_stop_sequence(log)


def test_interpreter_exit_stops_a_running_stream(tmp_path):
    result, log = run_script(tmp_path, """
        # Kept alive by a module-level cycle, so that nothing but the exit handler stops it.
        holder = {}
        holder["self"] = holder
        holder["stream"] = dacstream.Stream(rate=125000).start()
        time.sleep(0.1)
        """)
    assert result.returncode == 0, result.stderr
    assert_stopped_by_stop_sequence(log)
