#!/usr/bin/env python3
"""Joins two files with linkweft.exe and with `copy /b a.bin+b.bin out`, both
under Wine, in turn, several times, and prints the median whole-process time
of each and their ratio.

    bench/windows_join_vs_copy.py [--program build/windows/linkweft.exe]
        [--prefix build/windows/wine-prefix] [--size-mib 1024] [--runs 5] [--dir DIR]

The copy is Wine's own command shell's. linkweft.exe runs without a terminal,
so it has no console and takes its keys from standard input. Wine's server
is started first, off the measured runs.
"""

import argparse
import os
import statistics
import subprocess
import tempfile

from join_vs_cat import make_source, timed

WINE = "/usr/lib/wine/wine64"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", default="build/windows/linkweft.exe")
    parser.add_argument("--prefix", default="build/windows/wine-prefix")
    parser.add_argument("--size-mib", type=int, default=1024)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--dir", default=None, help="where the files go (default: a temporary one)")
    args = parser.parse_args()
    program = os.path.abspath(args.program)
    os.environ.update(WINEPREFIX=os.path.abspath(args.prefix), WINEDEBUG="-all")
    wine_run = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "host", "windows", "wine-run")
    subprocess.run(["/bin/sh", wine_run], check=True, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)

    with tempfile.TemporaryDirectory(dir=args.dir) as work:
        make_source(os.path.join(work, "a.bin"), args.size_mib << 20)
        make_source(os.path.join(work, "b.bin"), args.size_mib << 20)
        outputs = [os.path.join(work, name) for name in ("OUT.BIN", "copy.out")]
        copy_times, join_times = [], []

        def fresh_start():
            for path in outputs:
                if os.path.exists(path):
                    os.remove(path)

        def run_copy():
            fresh_start()
            copy_times.append(timed([WINE, "cmd", "/c", "copy", "/b", "a.bin+b.bin", "copy.out"], cwd=work))

        def run_linkweft():
            fresh_start()
            join_times.append(timed(["setsid", "-w", WINE, program], stdin_bytes=b"out.bin\ra.bin\rb.bin\r\r\r",
                                    cwd=work))

        for turn in range(args.runs):
            for run in (run_copy, run_linkweft) if turn % 2 == 0 else (run_linkweft, run_copy):
                run()
                for path in outputs:
                    if os.path.exists(path) and os.path.getsize(path) != 2 * (args.size_mib << 20):
                        raise SystemExit(f"{path} has the wrong size")
        copy_median = statistics.median(copy_times)
        join_median = statistics.median(join_times)
        print(f"files: 2 x {args.size_mib} MiB, {args.runs} runs each, in {work}")
        print(f"copy /b      median {copy_median:.3f} s  runs: " + " ".join(f"{t:.2f}" for t in copy_times))
        print(f"linkweft.exe median {join_median:.3f} s  runs: " + " ".join(f"{t:.2f}" for t in join_times))
        print(f"ratio linkweft.exe/copy {join_median / copy_median:.2f}")


if __name__ == "__main__":
    main()
