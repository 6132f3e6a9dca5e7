#!/usr/bin/env python3
"""Many small sources: what a name costs against the size of its directory,
and a join of every file of a large directory against cat.

    bench/many_sources.py [--binary build/linkweft] [--dir /var/tmp] [--runs 3]
                          [--sizes 1000,10000,100000] [--named 1000] [--also OTHER]

1. Per source: in directories of each of --sizes files of 10 bytes, a join
   of --named of them, less a join of none (start, the report and the end),
   divided by --named.
2. Whole directories: linkweft joining all 10,000 and all 100,000 files of
   10 bytes by the one pattern `f*` (which lists the directory once and
   looks at each file it matches) and by every name typed, against `cat`
   given every name at once, `xargs cat` given them on its input and given
   them by the shell's own `f*` (which lists and sorts them too), and the
   floor of a join whose report is written as linkweft's is
   (many_parts_floor.cpp, built here with c++ when there is one): each
   part's name written to the report before it is opened, its count line
   after its copy, each in one write of its own, and both files flushed at
   the end; and --also, another build, by the pattern. Each round runs every
   one of them once, the first going last in the next round.

Figures are medians of --runs runs, each from the same clean state (see
join_vs_cat.py). The files go in --dir, on the disk by default, and are
removed at the end.

Measured on the development machine (ext4): 0.037, 0.031 and 0.019 ms per
source with 1,000, 10,000 and 100,000 files in the directory (0.41 and
4.6 ms with 1,000 and 10,000 when every name cost a listing of its
directory). All 100,000, median of 7 rounds: by the pattern f* 0.62 s
(0.91 s before the pattern's names were kept by their place in the
listing and its checksum files looked for in its own listing), xargs cat
0.30 s, xargs cat of the shell's f* 0.38 s, the floor 0.44 s: linkweft
2.07 times xargs cat, the floor itself 1.47 times.
"""

import argparse
import os
import shutil
import statistics
import subprocess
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


def join_time(binary, work, names, runs):
    keys = ("out.bin\n" + "".join(name + "\n" for name in names) + "\n\n").encode()
    times = []
    for _ in range(runs):
        clean(work)
        times.append(join_vs_cat.timed([binary], stdin_bytes=keys, cwd=work))
        if os.path.getsize(os.path.join(work, "out.bin")) != 10 * len(names):
            raise SystemExit("linkweft's output has the wrong size")
    clean(work)
    return statistics.median(times)


def floor_binary(where):
    """many_parts_floor built into `where`; None without a C++ compiler."""
    compiler = shutil.which("c++") or shutil.which("g++")
    if compiler is None:
        return None
    source = os.path.join(os.path.dirname(os.path.abspath(__file__)), "many_parts_floor.cpp")
    binary = os.path.join(where, "many_parts_floor")
    subprocess.run([compiler, "-std=c++20", "-O2", "-o", binary, source], check=True)
    return binary


def whole_directory(binary, floor, work, names, runs, also=None):
    """Medians of every way of joining all of `names`, taking turns."""
    keys = ("out.bin\n" + "".join(name + "\n" for name in names) + "\n\n").encode()
    listed = "".join(name + "\0" for name in names).encode()
    ways = {
        "linkweft, by the pattern f*": lambda: join_vs_cat.timed([binary], stdin_bytes=b"out.bin\nf*\n\n\n", cwd=work),
        "linkweft, every name typed": lambda: join_vs_cat.timed([binary], stdin_bytes=keys, cwd=work),
        "cat with every name": lambda: timed_to_file(["cat", *names], work),
        "xargs cat": lambda: timed_to_file(["xargs", "-0", "cat"], work, stdin_bytes=listed),
        "xargs cat of the shell's f*": lambda: timed_to_file(["bash", "-c", 'printf "%s\\0" f* | xargs -0 cat'], work),
    }
    if also is not None:
        ways[f"{also}, by the pattern f*"] = lambda: join_vs_cat.timed([also], stdin_bytes=b"out.bin\nf*\n\n\n", cwd=work)
    if floor is not None:
        ways["floor: the report's calls alone"] = lambda: join_vs_cat.timed([floor, "f", "out.bin", "report.txt"],
                                                                             cwd=work)
    times = {way: [] for way in ways}
    order = list(ways)
    for _ in range(runs):
        for way in order:
            clean(work)
            times[way].append(ways[way]())
            joined = "cat.out" if "cat" in way else "out.bin"
            if os.path.getsize(os.path.join(work, joined)) != 10 * len(names):
                raise SystemExit(f"{way}: the joined file has the wrong size")
        order = order[1:] + order[:1]
    clean(work)
    return {way: statistics.median(taken) for way, taken in times.items()}


def timed_to_file(command, work, stdin_bytes=None):
    with open(os.path.join(work, "cat.out"), "wb") as out:
        return join_vs_cat.timed(command, stdin_bytes=stdin_bytes, cwd=work, stdout=out)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", default="build/linkweft")
    parser.add_argument("--dir", default="/var/tmp")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--sizes", default="1000,10000,100000")
    parser.add_argument("--named", type=int, default=1000)
    parser.add_argument("--also", help="another build, joining by the pattern in the same rounds")
    args = parser.parse_args()
    binary = os.path.abspath(args.binary)
    also = os.path.abspath(args.also) if args.also else None
    sizes = [int(size) for size in args.sizes.split(",")]
    print(f"per source, {args.named} of the directory's files named (10 bytes each):")
    whole = []
    with tempfile.TemporaryDirectory() as build:
        floor = floor_binary(build)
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
                    whole.append((size, whole_directory(binary, floor, work, names, args.runs, also)))
    if floor is None:
        print("no C++ compiler: the floor is left out")
    for size, medians in whole:
        by_xargs = medians["xargs cat"]
        print(f"\nall {size} files, median of {args.runs} rounds:\n")
        print("| way | time | / xargs cat |\n|---|---|---|")
        for way, median in medians.items():
            print(f"| {way} | {median:.3f} s | {median / by_xargs:.2f} |")


if __name__ == "__main__":
    main()
