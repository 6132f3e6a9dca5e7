#!/usr/bin/env python3
"""Many small sources: what a name costs against the size of its directory,
and a join of every file of a large directory against cat.

    bench/many_sources.py [--binary build/linkweft] [--dir /var/tmp] [--runs 3]
                          [--sizes 1000,10000,100000] [--named 1000]

1. Per source: in directories of each of --sizes files of 10 bytes, a join
   of --named of them, less a join of none (start, the report and the end),
   divided by --named.
2. Whole directories: linkweft joining all 10,000 and all 100,000 files of
   10 bytes, against `cat` given every name at once; and linkweft joining
   them by the one pattern `f*`, which lists the directory once and looks
   at each file it matches.

Figures are medians of --runs runs, each from the same clean state (see
join_vs_cat.py). The files go in --dir, on the disk by default, and are
removed at the end.

Measured on the development machine (ext4): 0.037, 0.031 and 0.019 ms per
source with 1,000, 10,000 and 100,000 files in the directory (0.41 and
4.6 ms with 1,000 and 10,000 when every name cost a listing of its
directory); all 10,000 files in 0.26 s against cat's 0.09 s (44 s before),
all 100,000 in 2.1 s against 0.72 s. By the pattern f*: all 10,000 in
0.16 s and all 100,000 in 1.56 s, where their names typed took 0.25 s and
1.79 s (cat 0.08 s and 0.80 s) in the same runs.
"""

import argparse
import os
import statistics
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import join_vs_cat  # noqa: E402


def make_directory(where, count):
    names = [f"f{index:06d}" for index in range(count)]
    for name in names:
        with open(os.path.join(where, name), "wb") as out:
            out.write(b"0123456789")
    return names


def clean(work):
    for name in ("out.bin", "report.txt", "cat.out"):
        path = os.path.join(work, name)
        if os.path.exists(path):
            os.remove(path)


def join_time(binary, work, names, runs, replies=None):
    """`replies` (the source replies) stand for `names` when given."""
    sources = replies if replies is not None else names
    keys = ("out.bin\n" + "".join(reply + "\n" for reply in sources) + "\n\n").encode()
    times = []
    for _ in range(runs):
        clean(work)
        times.append(join_vs_cat.timed([binary], stdin_bytes=keys, cwd=work))
        if os.path.getsize(os.path.join(work, "out.bin")) != 10 * len(names):
            raise SystemExit("linkweft's output has the wrong size")
    clean(work)
    return statistics.median(times)


def cat_time(work, names, runs):
    times = []
    for _ in range(runs):
        clean(work)
        with open(os.path.join(work, "cat.out"), "wb") as out:
            times.append(join_vs_cat.timed(["cat", *names], cwd=work, stdout=out))
    clean(work)
    return statistics.median(times)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", default="build/linkweft")
    parser.add_argument("--dir", default="/var/tmp")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--sizes", default="1000,10000,100000")
    parser.add_argument("--named", type=int, default=1000)
    args = parser.parse_args()
    binary = os.path.abspath(args.binary)
    sizes = [int(size) for size in args.sizes.split(",")]
    print(f"per source, {args.named} of the directory's files named (10 bytes each):")
    whole = []
    for size in sizes:
        with tempfile.TemporaryDirectory(dir=args.dir) as work:
            names = make_directory(work, size)
            named = names[:: max(1, size // args.named)][: args.named]
            fixed = join_time(binary, work, [], args.runs)
            joined = join_time(binary, work, named, args.runs)
            per_source = (joined - fixed) / len(named)
            print(f"  {size:7} files in the directory: {per_source * 1e3:.3f} ms per source "
                  f"({joined:.3f} s for {len(named)}, {fixed:.3f} s for none)")
            if size >= 10000:
                whole.append((size, join_time(binary, work, names, args.runs), cat_time(work, names, args.runs),
                              join_time(binary, work, names, args.runs, replies=["f*"])))
    for size, joined, by_cat, by_pattern in whole:
        print(f"all {size} files: linkweft {joined:.3f} s, cat {by_cat:.3f} s, ratio {joined / by_cat:.2f}; "
              f"by the pattern f* {by_pattern:.3f} s")


if __name__ == "__main__":
    main()
