"""8 clients that poll *STB? and FETC:MARG? at 100 Hz each while dacstream-scpi streams at 125,000 words/s:
every poll is answered and the stream has no dry wake-up. Wide margins: the polls are paced, not timed.
Usage: polling_clients.py PORT SECONDS"""
import json
import socket
import sys
import threading
import time

port = int(sys.argv[1])
seconds = float(sys.argv[2])
CLIENTS = 8
PERIOD = 0.01


def connect():
    sock = socket.create_connection(("127.0.0.1", port), timeout=10)
    sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    return sock, sock.makefile("rwb")


def query(stream, message):
    stream.write(message.encode() + b"\n")
    stream.flush()
    return stream.readline().decode().rstrip("\n")


# The settings belong to the board: the stream runs on after the connection that started it has closed,
# which leaves all 8 connections to the polling clients.
control_socket, control = connect()
assert query(control, "SRAT 125000;SRAT?") == "125000"
assert query(control, "SOUR1:FUNC SIN;FREQ 1000;VOLT 1;:OUTP1 ON;*OPC?") == "1"
control.close()
control_socket.close()

polls = [0] * CLIENTS
problems = []


def connect_served():
    """A connection that the server serves: it may still count the closed control connection."""
    for _ in range(100):
        sock, stream = connect()
        if query(stream, "*STB?").isdigit():
            return stream
        sock.close()
        time.sleep(0.02)
    raise RuntimeError("the server kept refusing the connection")


def poll(index):
    try:
        stream = connect_served()
        deadline = time.monotonic() + seconds
        next_poll = time.monotonic()
        while time.monotonic() < deadline:
            status, margin = query(stream, "*STB?;FETC:MARG?").split(";")
            int(status)
            words, microseconds = margin.split(",")
            int(words), float(microseconds)
            polls[index] += 1
            next_poll += PERIOD
            time.sleep(max(0.0, next_poll - time.monotonic()))
    except Exception as error:  # noqa: BLE001 - every failure is the test's
        problems.append(f"client {index}: {error!r}")


threads = [threading.Thread(target=poll, args=(i,)) for i in range(CLIENTS)]
for thread in threads:
    thread.start()
for thread in threads:
    thread.join()
control = connect_served()
query(control, "OUTP1 OFF;*OPC?")
errors = query(control, "SYST:ERR?")
summary = json.loads(query(control, "SYST:SUMM?"))
print(f"polls per client: {polls}; dry wake-ups {summary['dry_wakeups']} in {summary['wakeups']} wake-ups; "
      f"lowest fill {summary['margin_min_words']} words")
assert not problems, problems
assert errors == '0,"No error"', errors
# Each client polled for most of the time (paced at 100 Hz; a slow machine may fall behind, not ahead).
assert all(count >= seconds * 100 * 0.5 for count in polls), polls
assert summary["dry_wakeups"] == 0, summary["dry_wakeups"]
assert summary["write_error_count"] == 0, summary["write_errors"]
print("8 polling clients: ok")
