#!/usr/bin/env python3
"""Joins on a disk that another program is busy writing to: two sources of
each of --sizes-gib GiB in a directory of --dir (ext4 on the disk itself;
with --loop, a fresh ext4 on a loop device over an image there, whose
writes a virtual machine's host may cache), joined by linkweft, by `cat a b > out && sync out`, by `cp` of the
same bytes and `sync`, and by a bare in-order writer that flushes once at
its end; in turn, each run of each from a cold page cache, while a writer
with O_DIRECT keeps the same disk busy. Prints the median of each, its ratio
to `cat && sync`, and the disk's raw sequential rate (O_DIRECT, under the
same writer) beside the rate of each join. Root only (the loop device, the
page cache drop).

    sudo bench/busy_disk.py [--binary build/linkweft] [--also OTHER_BUILD ...] [--dir /var/tmp]
                            [--sizes-gib 1,4] [--runs 3] [--quiet] [--loop]

--quiet leaves the other writer out, for the quiet machine's row; --also
adds another build's row (each named by its path), run in turn with the
rest.
"""

import argparse
import contextlib
import os
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import join_vs_cat  # noqa: E402
import termination_latency  # noqa: E402

GIB = 1 << 30


def drop_caches():
    os.sync()
    with open("/proc/sys/vm/drop_caches", "w") as control:
        control.write("3\n")


def in_order_writer():
    """The bare writer: each source read and written in order, 4 MiB at a time, one flush at the end."""
    return [sys.executable, "-c", (
        "import os\n"
        "out = os.open('out.bin', os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)\n"
        "for name in ('a', 'b'):\n"
        "    source = os.open(name, os.O_RDONLY)\n"
        "    while True:\n"
        "        data = os.read(source, 4 << 20)\n"
        "        if not data:\n"
        "            break\n"
        "        os.write(out, data)\n"
        "    os.close(source)\n"
        "os.fdatasync(out)\n"
        "os.close(out)\n")]


def commands(binary, others):
    keys = b"out.bin\na\nb\n\n\n"
    return {
        "linkweft": ([binary], keys),
        **{other: ([other], keys) for other in others},
        "cat && sync": (["sh", "-c", "cat a b > out.bin && sync out.bin"], None),
        "cp && sync": (["sh", "-c", "cp a out.bin && cp b out2.bin && sync out.bin out2.bin"], None),
        "in-order writer": (in_order_writer(), None),
    }


def clean(work):
    for name in ("out.bin", "out2.bin", "report.txt"):
        with contextlib.suppress(FileNotFoundError):
            os.remove(os.path.join(work, name))


def raw_rate(work, size):
    """The disk's sequential write rate with O_DIRECT, in MiB/s."""
    drop_caches()
    start = time.perf_counter()
    subprocess.run(["dd", "if=/dev/zero", "of=RAW", "bs=1M", f"count={size >> 20}", "oflag=direct", "status=none"],
                   cwd=work, check=True)
    took = time.perf_counter() - start
    os.remove(os.path.join(work, "RAW"))
    return (size >> 20) / took


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", default="build/linkweft")
    parser.add_argument("--dir", default="/var/tmp")
    parser.add_argument("--sizes-gib", default="1,4")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--quiet", action="store_true", help="no other writer")
    parser.add_argument("--also", action="append", default=[], help="another build, run in turn with the rest")
    parser.add_argument("--loop", action="store_true", help="a fresh ext4 on a loop device instead of --dir itself")
    args = parser.parse_args()
    binary = os.path.abspath(args.binary)
    others = [os.path.abspath(other) for other in args.also]
    sizes = [int(size) for size in args.sizes_gib.split(",")]
    image_gib = 4 * max(sizes) + 4
    with contextlib.ExitStack() as stack:
        if args.loop:
            work = stack.enter_context(termination_latency.ext4_on_loop(args.dir, image_gib))
        else:
            work = stack.enter_context(tempfile.TemporaryDirectory(dir=args.dir))
        if not args.quiet:
            stack.enter_context(termination_latency.busy_writer(work, "oflag=direct"))
        print(f"{'ext4 on a loop device' if args.loop else work}, "
              f"{'quiet' if args.quiet else 'another writer busy with O_DIRECT'}; "
              f"medians of {args.runs} cold runs, in turn")
        for gib in sizes:
            size = gib * GIB
            for name in ("a", "b"):
                join_vs_cat.make_source(os.path.join(work, name), size)
            times = {label: [] for label in commands(binary, others)}
            for _ in range(args.runs):
                for label, (command, keys) in commands(binary, others).items():
                    clean(work)
                    drop_caches()
                    times[label].append(join_vs_cat.timed(command, stdin_bytes=keys, cwd=work))
                    if os.path.getsize(os.path.join(work, "out.bin")) != (size if label == "cp && sync" else 2 * size):
                        raise SystemExit(f"{label} wrote the wrong size")
            clean(work)
            raw = raw_rate(work, min(size, 2 * GIB))
            by_cat = statistics.median(times["cat && sync"])
            print(f"2 x {gib} GiB (raw O_DIRECT write {raw:.0f} MiB/s):")
            for label, runs in times.items():
                median = statistics.median(runs)
                rate = (2 * size >> 20) / median
                print(f"  {label:16} {median:7.2f} s  {rate:5.0f} MiB/s ({rate / raw:.0%} of raw)  "
                      f"ratio to cat && sync {median / by_cat:.2f}  runs: {' '.join(f'{t:.2f}' for t in runs)}")
            for name in ("a", "b"):
                os.remove(os.path.join(work, name))


if __name__ == "__main__":
    main()
