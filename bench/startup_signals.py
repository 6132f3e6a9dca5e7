#!/usr/bin/env python3
"""How soon after it is started linkweft takes SIGTERM and SIGINT: the
signal sent a given time after the start returns (the program is exec'd),
and how the runs end: killed by the signal (its default action, while the
system's program loader still runs), or with the signal's own status.

    bench/startup_signals.py [--binary build/linkweft] [--runs 40]
                             [--delays-ms 0,0.5,1,1.5,2,3]

The program runs in a session of its own with its replies on a pipe that
stays open, so a run that forgets a signal waits; it is ended after two
seconds and counted as "went on".

Measured on the development machine, under load from other work: every
signal up to 1 ms after the start kills the program, while the loader maps
and links the shared libraries (a program linked statically starts its own
code about 0.5 ms after the start, one with libstdc++ linked in statically
about 0.7 ms); from 3 ms none does. A SIGINT at 2 to 3 ms used to be
forgotten (the run went on); it now ends the run with the break's status.
"""

import argparse
import signal
import subprocess
import time


def outcome(binary, number, delay):
    child = subprocess.Popen([binary], stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL, start_new_session=True)
    started = time.perf_counter()
    while time.perf_counter() - started < delay:
        pass
    child.send_signal(number)
    try:
        status = child.wait(timeout=2)
    except subprocess.TimeoutExpired:
        child.kill()
        child.wait()
        status = "went on"
    child.stdin.close()
    return "killed" if status == -number else status


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", default="build/linkweft")
    parser.add_argument("--runs", type=int, default=40)
    parser.add_argument("--delays-ms", default="0,0.5,1,1.5,2,3")
    args = parser.parse_args()
    for number in (signal.SIGTERM, signal.SIGINT):
        print(f"{signal.Signals(number).name}, {args.runs} runs each:")
        for delay_ms in (float(text) for text in args.delays_ms.split(",")):
            ends = {}
            for _ in range(args.runs):
                end = outcome(args.binary, number, delay_ms / 1000)
                ends[end] = ends.get(end, 0) + 1
            shown = ", ".join(f"{end}: {count}" for end, count in sorted(ends.items(), key=str))
            print(f"  {delay_ms:4.1f} ms after the start: {shown}")


if __name__ == "__main__":
    main()
