#!/usr/bin/env python3
"""Runs stepwave and checks the bytes it writes, how its start follows the argument count,
and how it ends: by a terminating signal, or with status 1 after an exact start of the stream
when a write fails. The bytes come from a table-driven model of the formula, written apart
from the program's. Usage: stream_test.py [EMULATOR [OPTION...]] STEPWAVE"""
import os
import select
import signal
import subprocess
import sys
import tempfile

PERIOD = 1 << 21  # the stream repeats every 2^21 counter steps
SLOPES = [9, 0, 8, 4, 9, 8, 8, 0, 8, 4, 9, 0, 8, 0, 8, 0]
ENOUGH = 100_000  # more than a pipe and the output buffer hold
STALL = 20  # seconds without a byte before a read gives up; room for emulation


def model(t):
    """The byte for counter t; Python's shifts floor and its masks give residues."""
    x = (t >> 9) | (t >> 2) | (t >> 8)
    y = (t >> 8) | ((t >> 2) & (t >> 15))
    return ((t >> 4) * SLOPES[(t >> 12) & 15] + (5 * x + 2 * y) % 128) % 256


# Bytes for counters 0 to 2 * PERIOD - 1; only bits 2 to 20 of the counter count.
TWICE = bytes(model(t) for t in range(0, PERIOD, 4) for _ in range(4)) * 2


def want(argc, first, count):
    """count bytes of the stream of a run with argc, from byte first on"""
    start = (argc + first) % PERIOD
    return TWICE[start:start + count]


def start(args=(), env=None, stdout=subprocess.PIPE, sigpipe=True, closed=False):
    """stepwave with these arguments, its standard error in a file; SIGINT, SIGTERM and
    SIGHUP have their default actions however this test was started, and SIGPIPE too
    unless sigpipe is False."""
    def defaults():
        for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            signal.signal(sig, signal.SIG_DFL)
        signal.pthread_sigmask(signal.SIG_SETMASK, [])
        if closed:
            os.close(1)
    errors = tempfile.TemporaryFile()
    child = subprocess.Popen(COMMAND + list(args), env=env, stdout=stdout, stderr=errors,
                             restore_signals=sigpipe, preexec_fn=defaults)
    child.errors = errors
    return child


def read(stream, count, take=None):
    """Up to count bytes, fewer at the end of the file or once none come for STALL seconds;
    returns them, or hands each piece to take(offset, data) instead."""
    pieces, total, fd = [], 0, stream.fileno()
    while total < count and select.select([fd], [], [], STALL)[0]:
        data = os.read(fd, min(1 << 20, count - total))
        if not data:
            break
        (take or (lambda _, piece: pieces.append(piece)))(total, data)
        total += len(data)
    return b"".join(pieces)


def ended(child, seconds=20):
    """The child's status once it ends; it is killed if still running after seconds."""
    try:
        return child.wait(seconds), ""
    except subprocess.TimeoutExpired:
        child.kill()
        return child.wait(), f"still running after {seconds} s"


def said(child):
    child.errors.seek(0)
    text = child.errors.read()
    return [f"wrote to standard error: {text[:200]!r}"] * bool(text)


def differs(got, argc, first=0):
    expected = want(argc, first, len(got))
    if got == expected:
        return []
    at = next(i for i, (a, b) in enumerate(zip(got, expected)) if a != b)
    return [f"byte {first + at} is {got[at]}, want {expected[at]} (argc {argc})"]


def arguments():
    """the argument count, and nothing else of the arguments or the environment, sets the
    start"""
    odd = {"POSIXLY_CORRECT": "1", "LC_ALL": "tr_TR.UTF-8", "GLIBC_TUNABLES": ""}
    problems = []
    for args, env in (([], None), (["x"], None), (["", ""], None), (["--help", "-n", "5"], {}),
                      ([b"\xff\xfe", "a" * 100_000], odd), (["a"] * 4998, None)):
        child = start(args, env)
        got = read(child.stdout, ENOUGH)
        child.kill()
        problems += [f"argc {len(args) + 1}: {len(got)} bytes"] * (len(got) != ENOUGH)
        problems += differs(got, len(args) + 1) + said(child)
        child.wait()
    return problems


def beginning():
    """it begins with the ramp's first steps, and writes a sample above 255 as its low
    8 bits"""
    child = start()
    got = read(child.stdout, 288)
    child.kill()
    child.wait()
    ramp = [0, 0, 0, 5, 5, 5, 5, 10, 10, 10, 10, 15, 15, 15, 15, 29,
            29, 29, 29, 34, 34, 34, 34, 39, 39, 39, 39, 44, 44, 44, 44, 58]
    return [f"it begins {list(got[:32])}"] * (list(got[:32]) != ramp) + [
        f"byte 287 is {got[287:288]!r}, want 273 - 256"] * (got[287:288] != b"\x11")


def signals():
    """SIGPIPE, SIGTERM and SIGINT end it, silently"""
    problems = []
    for sig in (signal.SIGPIPE, signal.SIGTERM, signal.SIGINT):
        child = start()
        problems += [f"{sig.name}: too few bytes"] * (len(read(child.stdout, ENOUGH)) != ENOUGH)
        if sig == signal.SIGPIPE:
            child.stdout.close()  # the reader leaves
        else:
            child.send_signal(sig)
        status, late = ended(child)
        problems += [f"{sig.name}: {late or f'status {status}'}"] * (status != -sig) + said(child)
    return problems


def failures():
    """a failed write ends it at once with status 1, silently, after an exact start of the
    stream: the reader gone while SIGPIPE is ignored, a full pipe that does not block, a
    full device, standard output closed"""
    problems = []
    for name in ("reader gone", "non-blocking pipe", "/dev/full", "closed"):
        reader, writer = os.pipe()
        if name == "non-blocking pipe":
            os.set_blocking(writer, False)
        out = open("/dev/full", "wb") if name == "/dev/full" else writer
        child = start(stdout=out, sigpipe=name != "reader gone", closed=name == "closed")
        os.close(writer)
        got = b""
        with open(reader, "rb", buffering=0) as pipe:
            if name == "reader gone":
                got = read(pipe, ENOUGH)
                pipe.close()
            status, late = ended(child)
            if name == "non-blocking pipe":
                got = read(pipe, 1 << 30)  # what it wrote before the pipe was full
                problems += [f"{name}: nothing written"] * (not got)
        if out is not writer:
            out.close()
        problems += [f"{name}: {late or f'status {status}'}"] * (status != 1)
        problems += [f"{name}: {p}" for p in differs(got, 1) + said(child)]
    return problems


def wrap():
    """every byte is right up to past the counter's wrap from 2^31 - 1 to -2^31, which
    continues the stream without a seam"""
    edge = (1 << 31) - 2  # with no arguments, byte n is written for counter n + 1
    seen, bad, total = {}, [], [0]

    def check(offset, data):
        if not bad and data != want(1, offset, len(data)):
            bad.extend(differs(data, 1, offset))
        for n in (edge, edge + 1):
            if offset <= n < offset + len(data):
                seen[n] = data[n - offset]
        total[0] = offset + len(data)

    child = start()
    read(child.stdout, edge + PERIOD, check)
    child.kill()
    child.wait()
    return bad + [f"{total[0]} bytes, want {edge + PERIOD}"] * (total[0] != edge + PERIOD) + [
        f"the bytes at the wrap are {seen}, want 121 then 0"] * (
        [seen.get(edge), seen.get(edge + 1)] != [121, 0])


COMMAND = sys.argv[1:]


def main():
    failed = 0
    for check in (arguments, beginning, signals, failures, wrap):
        problems = check()
        print(f"{'FAIL' if problems else 'ok':6}{' '.join(check.__doc__.split())}",
              *(f"      {problem}" for problem in problems), sep="\n", flush=True)
        failed += bool(problems)
    sys.exit(failed > 0)


if __name__ == "__main__":
    main()
