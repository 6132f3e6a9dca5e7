#!/usr/bin/env python3
"""A damaged split mended from its PAR2 volumes while it is joined, beside
the user's way with Debian's par2: --parts parts (20 by default) of
--part-mib MiB (100) with 5 % recovery in slices of a MiB over the parts
(`par2 c -s1048576 -r5 film.par2 film.0*`) or, with --index whole, over the
whole file, one part damaged in --damaged slices (10), on the disk.

    bench/mend_join.py --binary build/linkweft [--before /tmp/old-build/linkweft]
                       [--runs 5] [--parts 20] [--part-mib 100] [--damaged 10] [--index parts|whole]
                       [--disk-dir /var/tmp] [--gf16-rate build/gf16_rate]

The rows, each in turns (every round runs each once, the first going last in
the next), from the same state (the damaged part put back before each run,
outside its time), the median of --runs rounds:
  linkweft, mended     the parts joined by a pattern into `film`, the damaged
                       slices rebuilt in the destination, proven by the index
  par2 repair + cat    `par2 r film.par2 && cat film.0* > film`: the parts
                       repaired in place, then joined; over the whole,
                       `par2 r film.par2 film.0*`, which writes `film` itself
  linkweft, undamaged  the undamaged set's verified join (the index's MD5s
                       computed behind the copy)
  before, undamaged    the same by --before, a build from before mending
                       (left out when not given)
The load average stands in the table, read as it started. Then the GF(2^16)
multiply-add rate of one core beside its memcpy rate, by gf16_rate (built
from bench/gf16_rate.cpp when --gf16-rate is not given).

Measured on the development machine (15 cores of a virtual machine shared
with other work; ext4, page cache warm), 20 parts of 100 MiB, median of 5:
  over the parts  linkweft, mended 4.60 s; par2 repair + cat 9.33 s (0.49);
                  undamaged 3.15 s, 3.18 s before mending
  over the whole  linkweft, mended 7.83 s; par2 r 19.11 s (0.41); undamaged
                  3.15 s, 3.13 s before mending
Over the whole, the file's MD5 is read again after the mend, on one core.
One core: multiply-add 3.7 GB/s of products, memcpy 34 GB/s.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import copy_engine  # noqa: E402
import verified_join  # noqa: E402

MIB = 1 << 20
SLICE = MIB


def damage(path, slices):
    """Flips a byte in each of `slices` slices spread over the part."""
    size = os.path.getsize(path)
    step = size // slices
    with open(path, "r+b") as part:
        for index in range(slices):
            part.seek(index * step + 12345)
            byte = part.read(1)
            part.seek(index * step + 12345)
            part.write(bytes([byte[0] ^ 0x5A]))


def gf16_rate(args):
    binary = args.gf16_rate
    if not binary:
        source = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
        binary = os.path.join(tempfile.mkdtemp(), "gf16_rate")
        subprocess.run(["g++", "-O2", "-std=c++20", "-I", source, os.path.join(source, "bench/gf16_rate.cpp"),
                        os.path.join(source, "files/par2_recovery.cpp"), "-o", binary], check=True)
    return subprocess.run([binary], capture_output=True, text=True, check=True).stdout


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--binary", default="build/linkweft")
    parser.add_argument("--before", default="")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--parts", type=int, default=20)
    parser.add_argument("--part-mib", type=int, default=100)
    parser.add_argument("--damaged", type=int, default=10)
    parser.add_argument("--index", choices=["parts", "whole"], default="parts")
    parser.add_argument("--disk-dir", default="/var/tmp")
    parser.add_argument("--gf16-rate", default="")
    args = parser.parse_args()
    binary = os.path.abspath(args.binary)
    with tempfile.TemporaryDirectory(dir=args.disk_dir) as work, \
            tempfile.TemporaryDirectory(dir=args.disk_dir) as aside, \
            tempfile.TemporaryDirectory(dir=args.disk_dir) as out_dir:
        parts = verified_join.make_split(work, args.parts, args.part_mib * MIB)
        covered = ["film"] if args.index == "whole" else [os.path.basename(p) for p in parts]
        subprocess.run(["par2", "c", "-q", "-q", f"-s{SLICE}", "-r5", "film.par2"] + covered,
                       cwd=work, check=True, stdout=subprocess.DEVNULL)
        os.remove(os.path.join(work, "film"))
        victim = parts[len(parts) // 2]
        undamaged = os.path.join(aside, "undamaged")
        damaged = os.path.join(aside, "damaged")
        shutil.copyfile(victim, undamaged)
        shutil.copyfile(victim, damaged)
        damage(damaged, args.damaged)
        keys = f"film\r{os.path.join(work, 'film.0*')}\r\r\r".encode()
        shell_parts = " ".join(f"'{path}'" for path in parts)

        def put_back(state):
            for name in os.listdir(work):
                if name.startswith(os.path.basename(victim)) or name == "film":
                    os.remove(os.path.join(work, name))
            shutil.copyfile(state, victim)
            os.sync()

        def joined(program, said):
            def run():
                start = time.perf_counter()
                done = subprocess.run(["setsid", "-w", program], input=keys, cwd=out_dir, capture_output=True)
                took = time.perf_counter() - start
                if done.returncode != 0 or not all(words in done.stdout for words in said):
                    raise SystemExit(f"{program} did not say {said}: {done.stdout[-600:]!r}")
                return took
            return run

        mended = joined(binary, [b"mended from", b"film.par2: OK"])
        verified = joined(binary, [b"film.par2: OK"])

        def linkweft_mended():
            put_back(damaged)
            return mended()

        def users_way():
            put_back(damaged)
            if args.index == "whole":
                return copy_engine.timed(["sh", "-c", f"cd '{work}' && par2 r -q -q film.par2 {shell_parts} > /dev/null"])
            return copy_engine.timed(["sh", "-c", f"cd '{work}' && par2 r -q -q film.par2 > /dev/null && "
                                      f"cat {shell_parts} > '{out_dir}/film'"])

        def linkweft_undamaged():
            put_back(undamaged)
            return verified()

        runs_of = {
            "linkweft, mended": linkweft_mended,
            "par2 repair + cat": users_way,
            "linkweft, undamaged": linkweft_undamaged,
        }
        if args.before:
            before = joined(os.path.abspath(args.before), [b"film.par2: OK"])

            def before_undamaged():
                put_back(undamaged)
                return before()
            runs_of["before, undamaged"] = before_undamaged
        started_at_load = copy_engine.load()
        times = copy_engine.race(runs_of, out_dir, args.runs)
        put_back(undamaged)
    medians = {name: statistics.median(values) for name, values in times.items()}
    print(f"\n{args.parts} parts of {args.part_mib} MiB, 5 % recovery over the {args.index} in slices of {SLICE // MIB} MiB,"
          f" one part damaged"
          f" in {args.damaged} slices, median of {args.runs} rounds; load {started_at_load}\n")
    print("| " + " | ".join(runs_of) + " | mended / (par2 repair + cat) |")
    print("|" + "---|" * (len(runs_of) + 1))
    cells = " | ".join(f"{medians[name]:.2f} s" for name in runs_of)
    print(f"| {cells} | {medians['linkweft, mended'] / medians['par2 repair + cat']:.2f} |\n")
    for name, values in times.items():
        print(f"{name}: " + ", ".join(f"{value:.2f}" for value in values))
    print()
    print(gf16_rate(args), end="")


if __name__ == "__main__":
    main()
