#!/usr/bin/env python3
"""linkweft against cat on every common Linux file system, as root:

1. whole-process time for 2 sources of --size-mib joined on the disk's file
   system (ext4 here), on tmpfs, from tmpfs onto the disk, and on XFS and
   btrfs loop images, there once with the second source on block boundaries
   and once off them (the first source 1000 bytes longer);
2. growth on tmpfs: one source of 256 MiB, 1 GiB and 4 GiB;
3. a join on XFS and btrfs, which share the sources' blocks: the file
   system's free space before and after linkweft's join and cat's.

    sudo bench/file_systems.py [--binary build/linkweft] [--size-mib 1024] [--runs 5]
                               [--disk-dir /var/tmp] [--tmpfs-dir /dev/shm] [--parts table,growth,shared]

Each figure is the median of --runs runs of each program, in alternating
order, each from the same clean state (see join_vs_cat.py). The loop images
are sparse files in --disk-dir, made, mounted and removed again here
(`mkfs.xfs`, `mkfs.btrfs` from Debian's xfsprogs and btrfs-progs). What the
machine cannot do (no root, no loop device, no mkfs) is skipped with the
reason.
"""

import argparse
import contextlib
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import join_vs_cat  # noqa: E402

MIB = 1 << 20


def file_system_type(path):
    return subprocess.run(["df", "--output=fstype", path], capture_output=True, text=True,
                          check=True).stdout.split()[-1]


def free_bytes(path):
    """The free space at `path` once it has settled: XFS and btrfs free the
    blocks of a removed file a little later."""
    def now():
        os.sync()
        status = os.statvfs(path)
        return status.f_bavail * status.f_frsize
    last = now()
    for _ in range(50):
        time.sleep(0.1)
        current = now()
        if current == last:
            return current
        last = current
    return last


@contextlib.contextmanager
def loop_file_system(kind, image_dir, size_bytes):
    """Yields the mount point of a fresh `kind` file system on a loop image,
    or raises OSError with the reason it cannot be made."""
    if os.geteuid() != 0:
        raise OSError("loop mounts need root")
    if shutil.which(f"mkfs.{kind}") is None:
        raise OSError(f"no mkfs.{kind}")
    image = os.path.join(image_dir, f"bench-{kind}.img")
    mount_point = tempfile.mkdtemp(dir=image_dir, prefix=f"bench-{kind}-")
    try:
        with open(image, "wb") as out:
            out.truncate(size_bytes)
        made = subprocess.run([f"mkfs.{kind}", "-q", image], capture_output=True, text=True)
        if made.returncode != 0:
            raise OSError(f"mkfs.{kind}: {made.stderr.strip()}")
        mounted = subprocess.run(["mount", "-o", "loop", image, mount_point], capture_output=True, text=True)
        if mounted.returncode != 0:
            raise OSError(f"mount -o loop: {mounted.stderr.strip()}")
        try:
            yield mount_point
        finally:
            subprocess.run(["umount", mount_point], check=True)
    finally:
        os.rmdir(mount_point)
        if os.path.exists(image):
            os.remove(image)


def median(times):
    return statistics.median(times)


def table_row(name, result):
    cat, linkweft = median(result["cat"]), median(result["linkweft"])
    print(f"| {name} | {linkweft:.3f} s | {cat:.3f} s | {linkweft / cat:.2f} | {result['peak_kib'] / 1024:.1f} MiB |"
          f" {join_vs_cat.runs_text(result['linkweft'])} / {join_vs_cat.runs_text(result['cat'])} |", flush=True)


def join_in(binary, source_dir, out_dir, size, runs, extra_bytes=0):
    with tempfile.TemporaryDirectory(dir=source_dir) as work:
        sources = join_vs_cat.make_sources(work, 2, size, extra_bytes)
        with tempfile.TemporaryDirectory(dir=out_dir) as out:
            return join_vs_cat.measure(binary, sources, out, runs)


def file_system_table(args, size):
    disk = file_system_type(args.disk_dir)
    print(f"\n2 x {size // MIB} MiB joined, median of {args.runs} runs each\n")
    print("| where | linkweft | cat | ratio | linkweft peak memory | runs: linkweft / cat |")
    print("|---|---|---|---|---|---|")
    with tempfile.TemporaryDirectory(dir=args.disk_dir) as out:
        table_row("no source: start and end alone", join_vs_cat.measure(args.binary, [], out, args.runs))
    table_row(disk, join_in(args.binary, args.disk_dir, args.disk_dir, size, args.runs))
    table_row("tmpfs", join_in(args.binary, args.tmpfs_dir, args.tmpfs_dir, size, args.runs))
    table_row(f"tmpfs -> {disk}", join_in(args.binary, args.tmpfs_dir, args.disk_dir, size, args.runs))
    for kind in ("xfs", "btrfs"):
        for extra_bytes, label in ((0, kind), (1000, f"{kind}, second source off block boundaries")):
            try:
                with loop_file_system(kind, args.disk_dir, 5 * size + (1 << 30)) as mount_point:
                    table_row(label, join_in(args.binary, mount_point, mount_point, size, args.runs, extra_bytes))
            except OSError as reason:
                print(f"| {label} | skipped: {reason} | | | | |")


def growth(args):
    print(f"\nOne source on tmpfs, median of {args.runs} runs each\n")
    print("| source | linkweft | cat | linkweft per GiB |")
    print("|---|---|---|---|")
    medians = {}
    for size_mib in (256, 1024, 4096):
        with tempfile.TemporaryDirectory(dir=args.tmpfs_dir) as work:
            sources = join_vs_cat.make_sources(work, 1, size_mib * MIB)
            with tempfile.TemporaryDirectory(dir=work) as out:
                result = join_vs_cat.measure(args.binary, sources, out, args.runs)
        medians[size_mib] = median(result["linkweft"])
        print(f"| {size_mib} MiB | {medians[size_mib]:.3f} s | {median(result['cat']):.3f} s |"
              f" {medians[size_mib] / (size_mib / 1024):.3f} s |", flush=True)
    print(f"\n4 GiB / 256 MiB: {medians[4096] / medians[256]:.1f} times the time for 16 times the bytes")


def shared_blocks(args, size):
    print(f"\n2 x {size // MIB} MiB joined where the file system shares blocks: free space\n")
    print("| where | program | time | free before | free after | used by the join |")
    print("|---|---|---|---|---|---|")
    for kind in ("xfs", "btrfs"):
        for extra_bytes, label in ((0, kind), (1000, f"{kind}, second source off block boundaries")):
            try:
                with loop_file_system(kind, args.disk_dir, 5 * size + (1 << 30)) as mount_point:
                    shared_join(args.binary, mount_point, size, extra_bytes, label)
            except OSError as reason:
                print(f"| {label} | skipped: {reason} | | | | |")


def shared_join(binary, mount_point, size, extra_bytes, label):
    """One join by each program onto `mount_point`, with the free space there
    before and after it."""
    sources = join_vs_cat.make_sources(mount_point, 2, size, extra_bytes)
    keys = ("out.bin\r" + "".join(os.path.abspath(path) + "\r" for path in sources) + "\r\r").encode()
    joined = os.path.join(mount_point, "out.bin")

    def run_linkweft():
        return join_vs_cat.timed([os.path.abspath(binary)], stdin_bytes=keys, cwd=mount_point)

    def run_cat():
        with open(joined, "wb") as out:
            return join_vs_cat.timed(["cat", *sources], stdout=out)

    for program, run in (("linkweft", run_linkweft), ("cat", run_cat)):
        before = free_bytes(mount_point)
        took = run()
        after = free_bytes(mount_point)
        print(f"| {label} | {program} | {took:.3f} s | {before / MIB:.0f} MiB | {after / MIB:.0f} MiB |"
              f" {(before - after) / MIB:.1f} MiB |", flush=True)
        os.remove(joined)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", default="build/linkweft")
    parser.add_argument("--size-mib", type=int, default=1024)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--disk-dir", default="/var/tmp")
    parser.add_argument("--tmpfs-dir", default="/dev/shm")
    parser.add_argument("--parts", default="table,growth,shared")
    args = parser.parse_args()
    if file_system_type(args.tmpfs_dir) != "tmpfs":
        raise SystemExit(f"{args.tmpfs_dir} is not tmpfs")
    print(f"load before: {open('/proc/loadavg').read().split()[0:3]}")
    size = args.size_mib * MIB
    parts = args.parts.split(",")
    if "table" in parts:
        file_system_table(args, size)
    if "growth" in parts:
        growth(args)
    if "shared" in parts:
        shared_blocks(args, size)
    print(f"\nload after: {open('/proc/loadavg').read().split()[0:3]}")


if __name__ == "__main__":
    main()
