#!/usr/bin/env python3
"""linkweft's copy beside its peers, as root, on every common Linux file
system: 2 sources of 256 MiB, 1 GiB and 4 GiB joined on the disk's file
system (ext4 here), on tmpfs (not the 4 GiB pair: it would hold 16 GiB of
the machine's memory), and on XFS and btrfs loop images on the disk; then a
cold-cache row on the disk (the page cache dropped before every run); then
a source of alternating mebibytes of data and holes against
`cp --sparse=always`; the start and end alone beside `cat /dev/null`; on
tmpfs, the ceiling of any copy that writes in order (the joined bytes
written from memory, nothing read); and the machine's memory-copy rate.

    sudo bench/copy_engine.py [--binary build/tests/linkweft] [--runs 5] [--sizes-mib 256,1024,4096]
                              [--disk-dir /var/tmp] [--tmpfs-dir /dev/shm] [--parts start,joins,cold,holes,ceiling]
                              [--warm-memory-gib 0]

The peers:
  cat         `cat a b > out`
  cat+sync    `cat a b > out && sync out`: durable as linkweft is, which
              flushes what it wrote before it says DONE!
  cp          `cp a out1 && cp b out2`: the same bytes copied, as cp cannot
              join (on XFS and btrfs it shares the blocks)
Each row takes turns: every round runs each program once, the first one
going last in the next round, each from the same clean state (no output
left, everything written so far on the disk); the figure is the median of
--runs rounds. The load average stands in each row, read as it started:
other work on the machine slows every program of a row alike, but not
every row alike. --warm-memory-gib N touches and frees N GiB before every
run: a virtual machine whose host takes back the memory it frees (free
page reporting) otherwise gives some runs, whichever come a few seconds
after the last run's files were deleted, pages that the host must first
find again, and their times double; warmed, every run starts with memory
the machine holds, as a machine of its own does. The loop images are sparse files in --disk-dir, made,
mounted and removed again here (Debian's xfsprogs and btrfs-progs); what
cannot be made is skipped with the reason.
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import file_systems  # noqa: E402
import join_vs_cat  # noqa: E402

MIB = 1 << 20
GIB = 1 << 30
PEERS = ("linkweft", "cat", "cat+sync", "cp")


def load():
    return open("/proc/loadavg").read().split()[0]


def drop_caches():
    os.sync()
    with open("/proc/sys/vm/drop_caches", "w") as control:
        control.write("3\n")


def warm_memory(gib):
    """Touches `gib` GiB, a byte a page, and frees them again."""
    if gib <= 0:
        return
    memory = bytearray(gib * GIB)
    memory[::4096] = b"\1" * len(range(0, len(memory), 4096))
    del memory


def timed(command, **kwargs):
    start = time.perf_counter()
    subprocess.run(["setsid", "-w", *command], check=True, **kwargs)
    return time.perf_counter() - start


def commands(binary, sources, out_dir):
    joined = os.path.join(out_dir, "out.bin")
    keys = ("out.bin\r" + "".join(os.path.abspath(path) + "\r" for path in sources) + "\r\r").encode()
    shell_sources = " ".join(f"'{path}'" for path in sources)
    copies = " && ".join(f"cp '{path}' '{joined}{index}'" for index, path in enumerate(sources))
    return {
        "linkweft": lambda: timed([binary], input=keys, cwd=out_dir, stdout=subprocess.DEVNULL),
        "cat": lambda: timed(["sh", "-c", f"cat {shell_sources} > '{joined}'"]),
        "cat+sync": lambda: timed(["sh", "-c", f"cat {shell_sources} > '{joined}' && sync '{joined}'"]),
        "cp": lambda: timed(["sh", "-c", copies]),
    }


def clear(out_dir):
    for name in os.listdir(out_dir):
        os.remove(os.path.join(out_dir, name))


def race(runs_of, out_dir, rounds, cold=False, warm_gib=0):
    """Runs each of `runs_of` (name: run) once a round, in turns, from
    memory warmed by `warm_gib` GiB; returns the times of each."""
    names = list(runs_of)
    times = {name: [] for name in names}
    for turn in range(rounds):
        shift = turn % len(names)
        for name in names[shift:] + names[:shift]:
            clear(out_dir)
            if cold:
                drop_caches()
            else:
                os.sync()
            warm_memory(warm_gib)
            times[name].append(runs_of[name]())
    clear(out_dir)
    return times


def row(label, times, started_at_load):
    medians = {name: statistics.median(values) for name, values in times.items()}
    own = medians["linkweft"]
    cells = " | ".join(f"{medians[name]:.3f} s" for name in PEERS)
    print(f"| {label} | {cells} | {own / medians['cat+sync']:.2f} | {own / medians['cat']:.2f} |"
          f" {own / medians['cp']:.2f} | {started_at_load} |", flush=True)


def join_row(args, label, where, size, cold=False):
    rounds = args.runs if size < 4 * GIB else max(3, args.runs // 2)
    with tempfile.TemporaryDirectory(dir=where) as work:
        sources = join_vs_cat.make_sources(work, 2, size)
        with tempfile.TemporaryDirectory(dir=where) as out_dir:
            started_at_load = load()
            times = race(commands(os.path.abspath(args.binary), sources, out_dir), out_dir, rounds, cold,
                         args.warm_memory_gib)
    row(label, times, started_at_load)


def joins(args):
    disk = file_systems.file_system_type(args.disk_dir)
    print(f"\n2 sources joined, median of {args.runs} rounds (3 at 2 x 4 GiB); ratios are linkweft's time"
          " over the peer's\n")
    print("| where, size | linkweft | cat | cat+sync | cp | / cat+sync | / cat | / cp | load |")
    print("|---|---|---|---|---|---|---|---|---|")
    for size in args.sizes:
        text = f"2 x {size // MIB} MiB"
        join_row(args, f"{disk}, {text}", args.disk_dir, size)
        if size < 4 * GIB:
            join_row(args, f"tmpfs, {text}", args.tmpfs_dir, size)
        for kind in ("xfs", "btrfs"):
            try:
                with file_systems.loop_file_system(kind, args.disk_dir, 5 * size + GIB) as mount_point:
                    join_row(args, f"{kind}, {text}", mount_point, size)
            except OSError as reason:
                print(f"| {kind}, {text} | skipped: {reason} | | | | | | | |")


def cold(args):
    disk = file_systems.file_system_type(args.disk_dir)
    print("\nCold cache: the page cache dropped before every run\n")
    print("| where, size | linkweft | cat | cat+sync | cp | / cat+sync | / cat | / cp | load |")
    print("|---|---|---|---|---|---|---|---|---|")
    join_row(args, f"{disk}, 2 x 1024 MiB, cold", args.disk_dir, GIB, cold=True)


def make_alternating(path, size):
    """`size` bytes of alternating mebibytes: data, then a hole."""
    chunk = os.urandom(MIB)
    with open(path, "wb") as out:
        for offset in range(0, size, 2 * MIB):
            out.seek(offset)
            out.write(chunk)
        out.truncate(size)


def holes(args):
    print(f"\n1 GiB of alternating mebibytes of data and holes, median of {args.runs} rounds\n")
    print("| where | linkweft | cp --sparse=always | / cp | load |")
    print("|---|---|---|---|---|")
    for label, where in ((file_systems.file_system_type(args.disk_dir), args.disk_dir), ("tmpfs", args.tmpfs_dir)):
        with tempfile.TemporaryDirectory(dir=where) as work:
            source = os.path.join(work, "holes.bin")
            make_alternating(source, GIB)
            with tempfile.TemporaryDirectory(dir=where) as out_dir:
                keys = f"out.bin\r{source}\r\r\r".encode()
                runs_of = {
                    "linkweft": lambda: timed([os.path.abspath(args.binary)], input=keys, cwd=out_dir,
                                              stdout=subprocess.DEVNULL),
                    "cp": lambda: timed(["cp", "--sparse=always", source, os.path.join(out_dir, "out.bin")]),
                }
                started_at_load = load()
                times = race(runs_of, out_dir, args.runs, warm_gib=args.warm_memory_gib)
        own, peer = statistics.median(times["linkweft"]), statistics.median(times["cp"])
        print(f"| {label} | {own:.3f} s | {peer:.3f} s | {own / peer:.2f} | {started_at_load} |", flush=True)


def start_and_end(args):
    """The dialogue with no source beside `cat /dev/null > out`, both
    starting and ending only."""
    rounds = 101
    print(f"\nStart and end alone, median of {rounds} rounds\n")
    print("| linkweft | cat /dev/null | / cat | load |")
    print("|---|---|---|---|")
    with tempfile.TemporaryDirectory(dir=args.tmpfs_dir) as out_dir:

        def run_cat():
            with open(os.path.join(out_dir, "cat.out"), "wb") as out:
                return timed(["cat", "/dev/null"], stdout=out)

        runs_of = {
            "linkweft": lambda: timed([os.path.abspath(args.binary)], input=b"out.bin\r\r\r", cwd=out_dir,
                                      stdout=subprocess.DEVNULL),
            "cat": run_cat,
        }
        started_at_load = load()
        times = race(runs_of, out_dir, rounds)
    own, peer = statistics.median(times["linkweft"]), statistics.median(times["cat"])
    print(f"| {own * 1000:.2f} ms | {peer * 1000:.2f} ms | {own / peer:.2f} | {started_at_load} |", flush=True)


def write_alone(path, size):
    """A run that writes `size` bytes to `path` in order, 256 KiB a call from
    one buffer in memory, and reads nothing: the least time any copy that
    writes in order into that file can take. Timed in this process, so
    without a program's start."""
    piece = os.urandom(256 * 1024)

    def run():
        start = time.perf_counter()
        out = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
        try:
            for _ in range(size // len(piece)):
                if os.write(out, piece) != len(piece):
                    raise OSError(f"short write to {path}")
        finally:
            os.close(out)
        return time.perf_counter() - start

    return run


def ceiling(args):
    """On tmpfs, where nothing is flushed, the join beside the same bytes
    written alone."""
    print(f"\nThe ceiling on tmpfs at 2 x 1024 MiB: the joined bytes written alone, median of {args.runs}"
          " rounds\n")
    print("| linkweft | cat | written alone | linkweft / cat | alone / cat | load |")
    print("|---|---|---|---|---|---|")
    with tempfile.TemporaryDirectory(dir=args.tmpfs_dir) as work:
        sources = join_vs_cat.make_sources(work, 2, GIB)
        with tempfile.TemporaryDirectory(dir=args.tmpfs_dir) as out_dir:
            runs_of = commands(os.path.abspath(args.binary), sources, out_dir)
            runs_of = {"linkweft": runs_of["linkweft"], "cat": runs_of["cat"],
                       "alone": write_alone(os.path.join(out_dir, "out.bin"), 2 * GIB)}
            started_at_load = load()
            times = race(runs_of, out_dir, args.runs, warm_gib=args.warm_memory_gib)
    own, cat, alone = (statistics.median(times[name]) for name in ("linkweft", "cat", "alone"))
    print(f"| {own:.3f} s | {cat:.3f} s | {alone:.3f} s | {own / cat:.2f} | {alone / cat:.2f} | {started_at_load} |",
          flush=True)


def memory_copy_rate():
    """GiB/s of one thread copying 256 MiB from one buffer to another, the
    best of five."""
    source = bytearray(os.urandom(MIB)) * 256
    target = bytearray(len(source))
    best = float("inf")
    for _ in range(5):
        start = time.perf_counter()
        target[:] = source
        best = min(best, time.perf_counter() - start)
    return len(source) / best / GIB


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--binary", default="build/tests/linkweft")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--sizes-mib", default="256,1024,4096")
    parser.add_argument("--disk-dir", default="/var/tmp")
    parser.add_argument("--tmpfs-dir", default="/dev/shm")
    parser.add_argument("--parts", default="start,joins,cold,holes,ceiling")
    parser.add_argument("--warm-memory-gib", type=int, default=0)
    args = parser.parse_args()
    args.sizes = [int(size) * MIB for size in args.sizes_mib.split(",")]
    if os.geteuid() != 0:
        raise SystemExit("run as root: loop mounts and dropping the page cache need it")
    if file_systems.file_system_type(args.tmpfs_dir) != "tmpfs":
        raise SystemExit(f"{args.tmpfs_dir} is not tmpfs")
    print(f"load before: {open('/proc/loadavg').read().split()[0:3]}")
    print(f"memory warmed before every run: {args.warm_memory_gib} GiB")
    print(f"memory copy, one thread: {memory_copy_rate():.1f} GiB/s")
    parts = args.parts.split(",")
    if "start" in parts:
        start_and_end(args)
    if "joins" in parts:
        joins(args)
    if "cold" in parts:
        cold(args)
    if "holes" in parts:
        holes(args)
    if "ceiling" in parts:
        ceiling(args)
    print(f"\nload after: {open('/proc/loadavg').read().split()[0:3]}")


if __name__ == "__main__":
    main()
