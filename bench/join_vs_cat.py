#!/usr/bin/env python3
"""Joins two files with linkweft and with `cat a b > out`, in turn, several
times, and prints the median whole-process time of each, their ratio and
linkweft's peak memory.

    bench/join_vs_cat.py [--binary build/linkweft] [--size-mib 1024] [--runs 5] [--dir DIR]

linkweft runs without a controlling terminal (setsid), so it takes its keys
from standard input and draws on standard output, which goes to /dev/null.
Its peak memory is what GNU time (Debian package `time`) reports for it.
"""

import argparse
import os
import statistics
import subprocess
import tempfile
import time


def make_source(path, size):
    chunk = os.urandom(1 << 20)
    with open(path, "wb") as out:
        for _ in range(size >> 20):
            out.write(chunk)


def timed(command, stdin_bytes=None, cwd=None, stdout=subprocess.DEVNULL):
    # Dirty pages of the previous run would otherwise be written back, and
    # charged, during this one.
    os.sync()
    start = time.perf_counter()
    subprocess.run(command, input=stdin_bytes, cwd=cwd, stdout=stdout, check=True)
    return time.perf_counter() - start


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", default="build/linkweft")
    parser.add_argument("--size-mib", type=int, default=1024)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--dir", default=None, help="where the files go (default: a temporary one)")
    args = parser.parse_args()
    binary = os.path.abspath(args.binary)

    with tempfile.TemporaryDirectory(dir=args.dir) as work:
        a, b = os.path.join(work, "a.bin"), os.path.join(work, "b.bin")
        make_source(a, args.size_mib << 20)
        make_source(b, args.size_mib << 20)
        keys = b"out.bin\ra.bin\rb.bin\r\r\r"
        cat_times, join_times, peaks = [], [], []
        outputs = [os.path.join(work, name) for name in ("OUT.BIN", "cat.out")]

        def fresh_start():
            # Each run writes into the same state: no earlier output on disk
            # or in the page cache (a second writer in a row is slowed down by
            # the first's pages, whoever it is).
            for path in outputs:
                if os.path.exists(path):
                    os.remove(path)

        def run_cat():
            fresh_start()
            with open(outputs[1], "wb") as out:
                cat_times.append(timed(["cat", a, b], stdout=out))

        def run_linkweft():
            fresh_start()
            rss_file = os.path.join(work, "rss")
            join_times.append(timed(["setsid", "-w", "/usr/bin/time", "-f", "%M", "-o", rss_file, binary],
                                    stdin_bytes=keys, cwd=work))
            with open(rss_file) as rss:
                peaks.append(int(rss.read().split()[-1]))
            if os.path.getsize(outputs[0]) != 2 * (args.size_mib << 20):
                raise SystemExit("linkweft's output has the wrong size")

        for turn in range(args.runs):
            # Alternate who goes first, so neither always meets the other's
            # writeback.
            for run in (run_cat, run_linkweft) if turn % 2 == 0 else (run_linkweft, run_cat):
                run()
        cat_median = statistics.median(cat_times)
        join_median = statistics.median(join_times)
        print(f"files: 2 x {args.size_mib} MiB, {args.runs} runs each, in {work}")
        print(f"cat      median {cat_median:.3f} s  runs: " + " ".join(f"{t:.2f}" for t in cat_times))
        print(f"linkweft median {join_median:.3f} s  runs: " + " ".join(f"{t:.2f}" for t in join_times))
        print(f"ratio linkweft/cat {join_median / cat_median:.2f}")
        print(f"linkweft peak memory {max(peaks) / 1024:.1f} MiB (largest max RSS of the runs)")


if __name__ == "__main__":
    main()
