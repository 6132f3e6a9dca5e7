#!/usr/bin/env python3
"""A long join resumed, and stopped during its closing flush, on the disk.

    bench/resume_and_stops.py --binary build/linkweft [--before OLD] [--runs 3]
                              [--parts 30] [--part-mib 100] [--stops 10] [--disk-dir /var/tmp]

Resume: --parts parts of --part-mib MiB (3000 MiB by default), with a
film.sha256 of the whole beside them and without, joined by a pattern
into `film`:
  whole      the whole join, from nothing
  resumed    `linkweft --resume` after a join broken off two thirds in (the
             first two thirds of the parts counted, the next one in flight):
             the counted stretch is passed over and read back for the proof,
             the last third copied
The destination and report.txt are put back before each run, outside its
time; the runs take turns; the medians of --runs, and resumed / whole.

Stops in the flush: one source of --parts x --part-mib joined into a new
file, the page cache holding it unwritten; SIGTERM, then SIGINT, sent as
soon as report.txt counts the source (the copy done, the closing flush
under way); how long the program takes to end after it, over --stops
runs, by this build and by --before (a build from before the flush was
waited for a stretch at a time).

Measured on the development machine (15 cores of a virtual machine shared
with other work; ext4, page cache warm), 30 parts of 100 MiB, medians of 3:
  without a proof    whole 1.58 s, resumed 0.70 s (0.44): the last 11 parts
                     copied, the one in flight again from its start
  with the SHA-256   whole 3.71 s, resumed 3.80 s (1.02): both are the
                     digest's own time, 3 GB on one core at 0.8 GB/s, which
                     the counted stretch read back cannot shorten
Stops in the flush, 15 runs each, 3000 MiB unwritten at the close:
  this build  SIGTERM median 0.010 s, slowest 0.013 s; SIGINT 0.004 s,
              slowest 0.010 s
  before      SIGTERM median 1.06 s, slowest 1.13 s; SIGINT 1.10 s, slowest
              1.16 s (the whole flush waited for)
"""

import argparse
import hashlib
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import copy_engine  # noqa: E402
import verified_join  # noqa: E402

MIB = 1 << 20


def resume_rows(args, binary, proven):
    with tempfile.TemporaryDirectory(dir=args.disk_dir) as work:
        parts = verified_join.make_split(work, args.parts, args.part_mib * MIB)
        whole_digest = hashlib.sha256()
        with open(os.path.join(work, "film"), "rb") as whole:
            while chunk := whole.read(16 * MIB):
                whole_digest.update(chunk)
        os.remove(os.path.join(work, "film"))
        if proven:
            with open(os.path.join(work, "film.sha256"), "w") as proof:
                proof.write(f"{whole_digest.hexdigest()}  film\n")
        said = b"film.sha256: OK" if proven else b"DONE!"
        names = [os.path.basename(p) for p in parts]
        counted = len(parts) * 2 // 3
        # The broken state: the counted parts and half the next in the
        # destination, the report naming that one without a count.
        broken = os.path.join(args.disk_dir, "resume-broken.film")
        with open(broken, "wb") as out:
            for part in parts[:counted]:
                with open(part, "rb") as source:
                    shutil.copyfileobj(source, out, 16 * MIB)
            with open(parts[counted], "rb") as source:
                out.write(source.read(args.part_mib * MIB // 2))
        record = ("NAME OF DESTINATION FILE:film\r\nFILES APPENDED:\r\n" +
                  "".join(f"{name} {args.part_mib * MIB} bytes\r\n" for name in names[:counted]) + names[counted])
        film = os.path.join(work, "film")
        report = os.path.join(work, "report.txt")

        def whole():
            for path in (film, report):
                if os.path.exists(path):
                    os.remove(path)
            os.sync()
            return timed([binary], "film\rfilm.0*\r\r\r", work, said)

        def resumed():
            shutil.copyfile(broken, film)
            with open(report, "w", newline="") as out:
                out.write(record)
            os.sync()
            return timed([binary, "--resume"], "\r\r", work, said)

        runs = {"whole": whole, "resumed": resumed}
        times = {name: [] for name in runs}
        load = copy_engine.load()
        for turn in range(args.runs):
            for name in list(runs)[turn % 2:] + list(runs)[:turn % 2]:
                times[name].append(runs[name]())
        os.remove(broken)
    medians = {name: statistics.median(values) for name, values in times.items()}
    proof = "with a SHA-256 of the whole" if proven else "without a proof"
    print(f"\nResume: {args.parts} parts of {args.part_mib} MiB {proof}, two thirds counted;"
          f" median of {args.runs}, load {load}\n")
    print("| whole | resumed | resumed / whole |\n|---|---|---|")
    print(f"| {medians['whole']:.2f} s | {medians['resumed']:.2f} s | {medians['resumed'] / medians['whole']:.2f} |")
    for name, values in times.items():
        print(f"{name}: " + ", ".join(f"{value:.2f}" for value in values))


def timed(command, keys, cwd, said):
    start = time.perf_counter()
    done = subprocess.run(["setsid", "-w"] + command, input=keys.encode(), cwd=cwd, capture_output=True)
    took = time.perf_counter() - start
    if done.returncode != 0 or said not in done.stdout:
        raise SystemExit(f"{command} did not say {said}: {done.returncode} {done.stdout[-400:]!r} {done.stderr!r}")
    return took


def stop_in_flush(binary, source, work, stop):
    """Seconds from `stop` to the end, sent once the report counts the source."""
    out = os.path.join(work, "out")
    report = os.path.join(work, "report.txt")
    for path in (out, report):
        if os.path.exists(path):
            os.remove(path)
    # The replies stay open: the run waits at no prompt of its own making.
    child = subprocess.Popen(["setsid", binary], stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL, cwd=work)
    child.stdin.write(f"out\r{source}\r\r".encode())
    child.stdin.flush()
    while child.poll() is None:
        with open(report, "rb") if os.path.exists(report) else open(os.devnull, "rb") as text:
            if text.read().endswith(b" bytes\r\n"):
                break
        time.sleep(0.001)
    start = time.perf_counter()
    child.send_signal(stop)
    child.wait()
    took = time.perf_counter() - start
    child.stdin.close()
    return took


def stop_rows(args, binaries):
    with tempfile.TemporaryDirectory(dir=args.disk_dir) as work:
        source = os.path.join(work, "source")
        with open(source, "wb") as out:
            block = os.urandom(MIB)
            for _ in range(args.parts * args.part_mib):
                out.write(block)
        os.sync()
        print(f"\nStops in the closing flush: {args.parts * args.part_mib} MiB joined, {args.stops} runs each\n")
        print("| build | signal | median | slowest |\n|---|---|---|---|")
        for label, binary in binaries:
            for stop in (signal.SIGTERM, signal.SIGINT):
                times = [stop_in_flush(binary, source, work, stop) for _ in range(args.stops)]
                print(f"| {label} | {stop.name} | {statistics.median(times):.3f} s | {max(times):.3f} s |", flush=True)
                os.sync()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--binary", default="build/linkweft")
    parser.add_argument("--before", default="")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--parts", type=int, default=30)
    parser.add_argument("--part-mib", type=int, default=100)
    parser.add_argument("--stops", type=int, default=10)
    parser.add_argument("--disk-dir", default="/var/tmp")
    args = parser.parse_args()
    binary = os.path.abspath(args.binary)
    for proven in (True, False):
        resume_rows(args, binary, proven)
    binaries = [("this", binary)] + ([("before", os.path.abspath(args.before))] if args.before else [])
    stop_rows(args, binaries)


if __name__ == "__main__":
    main()
