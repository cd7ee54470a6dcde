"""The words the module puts into the FIFO are dacstream-cli's, seen through the virtual board's capture,
and its summary is dacstream-cli's JSON object."""

import ast
import json
import pathlib

import pytest

import dacstream
from conftest import FIFO_WORDS, cli, read_capture, run_python

# Settings as (amplitude, rate, samples); each stream stops at once, so the capture holds the primed FIFO
# (played out by the stop's drain) whatever the machine's load, and the first FIFO_WORDS ticks are the
# same words in any run.
SETTINGS = [(16384, 10000, 256), (32767, 40000, 2), (1, 125000, 258), (30000, 20000, 100)]


@pytest.mark.parametrize("amplitude,rate,samples", SETTINGS)
def test_stream_words_equal_the_command_line_tools(tmp_path, amplitude, rate, samples):
    ours, theirs = tmp_path / "module.wav", tmp_path / "cli.wav"
    script = (f"import dacstream\n"
              f"s = dacstream.Stream(amplitude={amplitude}, rate={rate}, samples={samples}).start()\n"
              f"print(s.stop().as_dict()['worker_result'])\n")
    module_run = run_python(script, env={"KORVEX_VIRTUAL_CAPTURE": str(ours)})
    assert module_run.returncode == 0, module_run.stderr
    cli_run = cli("--amplitude-code", str(amplitude), "--rate", str(rate), "--samples", str(samples),
                  "--seconds", "0.001", env={"KORVEX_VIRTUAL_CAPTURE": str(theirs)})
    assert cli_run.returncode == 0, cli_run.stderr
    module_frames, cli_frames = read_capture(ours), read_capture(theirs)
    assert len(module_frames) >= FIFO_WORDS and len(cli_frames) >= FIFO_WORDS
    assert (module_frames[:FIFO_WORDS] == cli_frames[:FIFO_WORDS]).all()
    # Not a stream of constants: the channels move.
    assert len(set(map(tuple, module_frames[:FIFO_WORDS]))) > 2


def test_summary_is_the_command_line_tools_json_object(board):
    with dacstream.Stream(rate=125000) as stream:
        pass
    summary = stream.stop()
    theirs = json.loads(cli("--seconds", "0.001", "--rate", "125000", "--json").stdout)
    ours = summary.as_dict()
    assert list(ours) == list(theirs)
    for key in ("board", "divisor", "fifo_words", "rate_requested", "rate_hz", "rate_request_error_ppm",
                "amplitude_code", "amplitude_percent", "samples_per_wave", "channel_hz", "source", "worker_result", "write_errors", "scheduling", "driver_library"):
        assert ours[key] == theirs[key], key
    assert (ours["ended"], theirs["ended"]) == ("stop request", "seconds elapsed")
    assert all(getattr(summary, key) == value for key, value in ours.items())
    assert stream.words_written == summary.words_written >= FIFO_WORDS
    assert stream.driver_library == summary.driver_library


def test_the_stub_names_what_the_module_has():
    stub = ast.parse((pathlib.Path(__file__).parents[1] / "dacstream.pyi").read_text())
    classes = {node.name: node for node in stub.body if isinstance(node, ast.ClassDef)}
    functions = {node.name for node in stub.body if isinstance(node, ast.FunctionDef)}
    summary_keys = [node.target.id for node in classes["Summary"].body if isinstance(node, ast.AnnAssign)]
    with dacstream.Stream() as stream:
        pass
    assert summary_keys == list(stream.stop().as_dict())
    for name, node in classes.items():
        members = {member.name for member in node.body if isinstance(member, ast.FunctionDef)}
        members |= {member.target.id for member in node.body if isinstance(member, ast.AnnAssign)}
        instance_only = {"count", "texts", "summary", "code", "frame"}  # set on each raised exception
        assert all(hasattr(getattr(dacstream, name), member) for member in members - instance_only), name
    assert all(hasattr(dacstream, function) for function in functions)
