#!/usr/bin/env python3
"""Start and end alone, of each release artefact beside `cat`: each program
runs the dialogue with no source (a destination, the empty name, the last
reply), in turn with `cat /dev/null`, many times; prints the median time of
each, its ratio to cat's and the size of the program's file.

    bench/startup.py [--dist build/release/dist] [--dynamic build/tests/linkweft] [--runs 200]

Every program starts without a controlling terminal (`setsid -w`), so it
takes its keys from standard input and writes the dialogue to /dev/null.
The aarch64 binary runs under qemu-aarch64-static and linkweft.exe under
Wine: their figures are what emulation costs here, not what a real ARM
machine or Windows would take; Wine's own start (`cmd /c exit`) stands
beside them.
"""

import argparse
import glob
import os
import statistics
import subprocess
import tarfile
import tempfile
import time

KEYS = b"out.txt\n\n\n"


def timed(command, cwd):
    start = time.perf_counter()
    subprocess.run(["setsid", "-w", *command], input=KEYS, cwd=cwd, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, check=True)
    return time.perf_counter() - start


def unpack(dist, pattern, member, into):
    """The file `member` of the tarball matching `pattern` in `dist`, unpacked into `into`."""
    (archive,) = glob.glob(os.path.join(dist, pattern))
    with tarfile.open(archive) as tar:
        tar.extractall(into)
    return os.path.join(into, os.path.basename(archive)[: -len(".tar.gz")], member)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--dist", default="build/release/dist")
    parser.add_argument("--dynamic", default="build/tests/linkweft", help="a build linked dynamically, as the tests use")
    parser.add_argument("--runs", type=int, default=200)
    args = parser.parse_args()

    with tempfile.TemporaryDirectory() as work:
        wine_prefix = os.path.join(work, "wine-prefix")
        wine = ["env", f"WINEPREFIX={wine_prefix}", "WINEDEBUG=-all", "/usr/lib/wine/wine64"]
        x86_64 = unpack(args.dist, "linkweft-*-linux-x86_64.tar.gz", "linkweft", work)
        aarch64 = unpack(args.dist, "linkweft-*-linux-aarch64.tar.gz", "linkweft", work)
        deb = glob.glob(os.path.join(args.dist, "linkweft_*_amd64.deb"))[0]
        subprocess.run(["dpkg-deb", "--extract", deb, os.path.join(work, "deb")], check=True)
        installed = os.path.join(work, "deb/usr/bin/linkweft")
        zip_file = glob.glob(os.path.join(args.dist, "linkweft-*-windows-x86_64.zip"))[0]
        subprocess.run(["unzip", "-q", "-d", work, zip_file], check=True)
        exe = glob.glob(os.path.join(work, "linkweft-*-windows-x86_64/linkweft.exe"))[0]
        # Wine's prefix made, and its server kept running, before any timing.
        subprocess.run([*wine, "wineboot", "--init"], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        subprocess.run(["env", f"WINEPREFIX={wine_prefix}", "/usr/lib/wine/wineserver", "-p60"])

        rows = [
            ("cat /dev/null", ["cat", "/dev/null"], "/usr/bin/cat"),
            ("linkweft, dynamic (the tests' build)", [os.path.abspath(args.dynamic)], args.dynamic),
            ("linkweft, static x86-64 (tarball)", [x86_64], x86_64),
            ("linkweft, static x86-64 (package)", [installed], installed),
            ("linkweft, static aarch64 under qemu", ["qemu-aarch64-static", aarch64], aarch64),
            ("Wine alone: cmd /c exit", [*wine, "cmd", "/c", "exit"], None),
            ("linkweft.exe under Wine (zip)", [*wine, exe], exe),
        ]
        if not os.path.exists(args.dynamic):
            del rows[1]
        sizes = {name: os.path.getsize(path) if path else None for name, _, path in rows}
        scratch = os.path.join(work, "run")
        os.mkdir(scratch)
        times = {name: [] for name, _, _ in rows}
        # Round after round, each program once, so load falls on all alike.
        for _ in range(args.runs):
            for name, command, _ in rows:
                times[name].append(timed(command, scratch))
        subprocess.run(["env", f"WINEPREFIX={wine_prefix}", "/usr/lib/wine/wineserver", "-k"])

    cat = statistics.median(times["cat /dev/null"])
    print(f"start and end alone, medians of {args.runs} runs; load {os.getloadavg()[0]:.1f}")
    print(f"{'':40} {'ms':>8} {'x cat':>7} {'binary KiB':>11}")
    for name, _, _ in rows:
        median = statistics.median(times[name])
        size = f"{sizes[name] / 1024:.0f}" if sizes[name] else ""
        print(f"{name:40} {median * 1000:8.2f} {median / cat:7.2f} {size:>11}")


if __name__ == "__main__":
    main()
