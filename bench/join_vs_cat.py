#!/usr/bin/env python3
"""Joins sources with linkweft and with `cat a b > out`, in turn, several
times, and prints the median whole-process time of each, their ratio and
linkweft's peak memory.

    bench/join_vs_cat.py [--binary build/linkweft] [--size-mib 1024] [--sources 2]
                         [--extra-bytes 0] [--runs 5] [--dir DIR] [--out-dir DIR]

The sources are made in DIR (default: a temporary directory), the joined
file is written in --out-dir (default: DIR), so `--dir /dev/shm --out-dir
/var/tmp` joins from tmpfs onto the disk. --extra-bytes makes the first
source that much longer, so the next one lands off the file system's block
boundaries.

linkweft runs without a controlling terminal (`setsid -w`), so it takes its
keys from standard input and draws on standard output, which goes to
/dev/null; cat is started the same way, so both pay the same to start.
linkweft's peak memory is what GNU time (Debian package `time`) reports for
one more run, which is not timed.
"""

import argparse
import os
import statistics
import subprocess
import tempfile
import time


def make_source(path, size):
    # Never the same mebibyte twice: a buffer that keeps being filled with
    # the same bytes is merged with its twins by a virtual machine's host
    # that merges identical pages, and every later fill of it then faults;
    # here that made copies through a large buffer 3 to 5 times slower.
    with open(path, "wb") as out:
        for _ in range(size >> 20):
            out.write(os.urandom(1 << 20))
        out.write(os.urandom(size & ((1 << 20) - 1)))


def timed(command, stdin_bytes=None, cwd=None, stdout=subprocess.DEVNULL):
    """Runs `command` under `setsid -w`; returns its whole-process time in
    seconds."""
    # Dirty pages of the previous run would otherwise be written back, and
    # charged, during this one.
    os.sync()
    start = time.perf_counter()
    subprocess.run(["setsid", "-w", *command], input=stdin_bytes, cwd=cwd, stdout=stdout, check=True)
    return time.perf_counter() - start


def peak_memory_kib(command, stdin_bytes, cwd):
    with tempfile.NamedTemporaryFile() as rss:
        subprocess.run(["setsid", "-w", "/usr/bin/time", "-f", "%M", "-o", rss.name, *command], input=stdin_bytes,
                       cwd=cwd, stdout=subprocess.DEVNULL, check=True)
        return int(open(rss.name).read().split()[-1])


def make_sources(work, count, size, extra_bytes=0):
    """Makes `count` sources of `size` bytes in `work` (the first
    `extra_bytes` longer); returns their paths."""
    paths = []
    for index in range(count):
        path = os.path.join(work, f"src{index}.bin")
        make_source(path, size + (extra_bytes if index == 0 else 0))
        paths.append(path)
    return paths


def measure(binary, sources, out_dir, runs, before_run=None):
    # With no sources, cat is given an empty file: both then only start,
    # open their output and end.
    """Times linkweft and cat joining `sources` into `out_dir`, `runs` times
    each in alternating order, each from the same clean state. Returns the
    times of each, linkweft's peak memory in KiB and the joined size.
    `before_run`, when given, is called just before every run."""
    binary = os.path.abspath(binary)
    expected_size = sum(os.path.getsize(path) for path in sources)
    joined = os.path.join(out_dir, "out.bin")
    by_cat = os.path.join(out_dir, "cat.out")
    report = os.path.join(out_dir, "report.txt")
    keys = ("out.bin\r" + "".join(os.path.abspath(path) + "\r" for path in sources) + "\r\r").encode()
    cat_times, join_times = [], []

    def fresh_start():
        # Each run writes into the same state: no earlier output on disk
        # or in the page cache (a second writer in a row is slowed down by
        # the first's pages, whoever it is).
        for path in (joined, by_cat, report):
            if os.path.exists(path):
                os.remove(path)
        if before_run:
            before_run()

    def run_cat():
        fresh_start()
        with open(by_cat, "wb") as out:
            cat_times.append(timed(["cat", *(sources or ["/dev/null"])], stdout=out))

    def run_linkweft():
        fresh_start()
        join_times.append(timed([binary], stdin_bytes=keys, cwd=out_dir))
        if os.path.getsize(joined) != expected_size:
            raise SystemExit("linkweft's output has the wrong size")

    for turn in range(runs):
        # Alternate who goes first, so neither always meets the other's
        # writeback.
        for run in (run_cat, run_linkweft) if turn % 2 == 0 else (run_linkweft, run_cat):
            run()
    fresh_start()
    peak = peak_memory_kib([binary], keys, out_dir)
    fresh_start()
    return {"cat": cat_times, "linkweft": join_times, "peak_kib": peak, "bytes": expected_size}


def runs_text(times):
    return " ".join(f"{t:.3f}" for t in times)


def print_result(result):
    cat_median = statistics.median(result["cat"])
    join_median = statistics.median(result["linkweft"])
    print(f"cat      median {cat_median:.3f} s  runs: {runs_text(result['cat'])}")
    print(f"linkweft median {join_median:.3f} s  runs: {runs_text(result['linkweft'])}")
    print(f"ratio linkweft/cat {join_median / cat_median:.2f}")
    print(f"linkweft peak memory {result['peak_kib'] / 1024:.1f} MiB (max RSS)")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", default="build/linkweft")
    parser.add_argument("--size-mib", type=int, default=1024)
    parser.add_argument("--sources", type=int, default=2)
    parser.add_argument("--extra-bytes", type=int, default=0)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--dir", default=None, help="where the sources go (default: a temporary directory)")
    parser.add_argument("--out-dir", default=None, help="where the joined file goes (default: --dir)")
    args = parser.parse_args()

    with tempfile.TemporaryDirectory(dir=args.dir) as work:
        sources = make_sources(work, args.sources, args.size_mib << 20, args.extra_bytes)
        with tempfile.TemporaryDirectory(dir=args.out_dir or work) as out_dir:
            result = measure(args.binary, sources, out_dir, args.runs)
            print(f"files: {args.sources} x {args.size_mib} MiB (+{args.extra_bytes} bytes on the first), "
                  f"{args.runs} runs each, from {work} to {out_dir}")
            print_result(result)


if __name__ == "__main__":
    main()
