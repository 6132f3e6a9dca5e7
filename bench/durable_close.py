#!/usr/bin/env python3
"""What it costs that linkweft's files are on the medium when it shows
DONE!: a join of 2 sources against `cat a b > out` (which leaves the bytes
in the page cache) and against `cat a b > out && sync out` (which waits
for them to reach the disk), on the disk and on tmpfs.

    bench/durable_close.py [--binary build/linkweft] [--size-mib 1024] [--tmpfs-size-mib 512]
                           [--runs 3] [--disk-dir /var/tmp] [--tmpfs-dir /dev/shm]

Each figure is the median whole-process time of --runs runs of each, in
turn, each from the same clean state: no earlier output, and nothing left
dirty in the page cache (see join_vs_cat.py). On tmpfs nothing is ever
written back, so the flush costs nothing there; the sources there are
smaller by default, to keep the machine's memory for others (the output
is twice their size).

Measured on the development machine (ext4 on a virtual machine's disk,
shared with other work, so figures move by a fifth from run to run),
medians of 5: on the disk, 2 x 1 GiB, cat 0.76 s, cat && sync 1.15 s,
linkweft 1.07 s: linkweft/cat 1.40, linkweft/(cat && sync) 0.94 (earlier
runs 1.23 to 1.27 and 0.84 to 0.98; linkweft without the flush took 0.90 s).
On tmpfs, 2 x 512 MiB: 0.89 and 1.05, all noise: the flushes there take
0.3 ms in all (strace -T).
"""

import argparse
import os
import statistics
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import join_vs_cat  # noqa: E402


def measure(binary, work, size, runs):
    sources = join_vs_cat.make_sources(work, 2, size)
    joined = os.path.join(work, "out.bin")
    by_cat = os.path.join(work, "cat.out")
    keys = ("out.bin\r" + "".join(path + "\r" for path in sources) + "\r\r").encode()
    cat = ["cat", *sources]
    commands = {
        "cat": ["sh", "-c", '"$@" > cat.out', "sh", *cat],
        "cat && sync": ["sh", "-c", '"$@" > cat.out && sync cat.out', "sh", *cat],
        "linkweft": [binary],
    }
    times = {name: [] for name in commands}
    for _ in range(runs):
        for name, command in commands.items():
            for path in (joined, by_cat, os.path.join(work, "report.txt")):
                if os.path.exists(path):
                    os.remove(path)
            times[name].append(join_vs_cat.timed(command, stdin_bytes=keys if name == "linkweft" else None, cwd=work))
        if os.path.getsize(joined) != 2 * size:
            raise SystemExit("linkweft's output has the wrong size")
    return {name: statistics.median(runs_of) for name, runs_of in times.items()}, times


def report(place, size, medians, times):
    print(f"{place}: 2 x {size >> 20} MiB")
    for name, median in medians.items():
        print(f"  {name:12} median {median:.3f} s  runs: {join_vs_cat.runs_text(times[name])}")
    print(f"  ratio linkweft/cat {medians['linkweft'] / medians['cat']:.2f}, "
          f"linkweft/(cat && sync) {medians['linkweft'] / medians['cat && sync']:.2f}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", default="build/linkweft")
    parser.add_argument("--size-mib", type=int, default=1024)
    parser.add_argument("--tmpfs-size-mib", type=int, default=512)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--disk-dir", default="/var/tmp")
    parser.add_argument("--tmpfs-dir", default="/dev/shm")
    args = parser.parse_args()
    binary = os.path.abspath(args.binary)
    for place, where, size_mib in (("disk", args.disk_dir, args.size_mib),
                                   ("tmpfs", args.tmpfs_dir, args.tmpfs_size_mib)):
        with tempfile.TemporaryDirectory(dir=where) as work:
            medians, times = measure(binary, work, size_mib << 20, args.runs)
            report(f"{place} ({where})", size_mib << 20, medians, times)


if __name__ == "__main__":
    main()
