#!/usr/bin/env python3
"""Sends SIGTERM to linkweft in the middle of a large copy and prints how
long it takes to end, over several runs, with the bytes it had copied; then
the same with SIGINT, which lets the copy finish.

    bench/termination_latency.py [--binary build/linkweft] [--size-mib 4096] [--runs 5] [--dir DIR]
                                 [--ext4-image-gib N] [--busy-writer]

linkweft runs without a controlling terminal (setsid), its replies on a pipe
that stays open, its screen to /dev/null. The signal goes out once the
destination holds a quarter of the source.

--ext4-image-gib makes the files' place a fresh ext4 of that size on a loop
device, its image in --dir (root only); --busy-writer keeps another program
writing to the same file system meanwhile (dd of 256 MiB at a time, each
flushed), as a backup or a build beside the join would.
"""

import argparse
import contextlib
import os
import signal
import statistics
import subprocess
import tempfile
import time


def make_source(path, size):
    chunk = os.urandom(1 << 20)
    with open(path, "wb") as out:
        for _ in range(size >> 20):
            out.write(chunk)


def size_of(path):
    try:
        return os.path.getsize(path)
    except FileNotFoundError:
        return 0


def signalled_run(binary, work, source_size, number):
    """Seconds from the signal to the end, the bytes copied, the status."""
    destination = os.path.join(work, "OUT.BIN")
    if os.path.exists(destination):
        os.remove(destination)
    os.sync()
    program = subprocess.Popen(["setsid", binary], cwd=work, stdin=subprocess.PIPE,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    program.stdin.write(b"OUT.BIN\nBIG.BIN\n")
    program.stdin.flush()
    while size_of(destination) < source_size // 4:
        time.sleep(0.001)
    start = time.perf_counter()
    program.send_signal(number)
    status = program.wait()
    elapsed = time.perf_counter() - start
    program.stdin.close()
    return elapsed, size_of(destination), status


@contextlib.contextmanager
def ext4_on_loop(image_dir, gib):
    """A fresh ext4 of `gib` GiB mounted from an image in `image_dir`."""
    with tempfile.TemporaryDirectory(dir=image_dir) as place:
        image = os.path.join(place, "ext4.img")
        mount_point = os.path.join(place, "mnt")
        os.mkdir(mount_point)
        subprocess.run(["truncate", "-s", f"{gib}G", image], check=True)
        subprocess.run(["mkfs.ext4", "-q", "-F", image], check=True)
        subprocess.run(["mount", "-o", "loop", image, mount_point], check=True)
        try:
            yield mount_point
        finally:
            subprocess.run(["umount", mount_point], check=True)


@contextlib.contextmanager
def busy_writer(work, how="conv=fdatasync"):
    """Another program writing to `work`'s file system, 256 MiB at a time, `how` dd
    writes it: flushing each time, or with oflag=direct."""
    writer = subprocess.Popen(["sh", "-c", f"while :; do dd if=/dev/zero of=BUSY bs=1M count=256 {how} "
                               "status=none; done"], cwd=work, start_new_session=True)
    try:
        yield
    finally:
        os.killpg(writer.pid, signal.SIGKILL)
        writer.wait()
        with contextlib.suppress(FileNotFoundError):
            os.remove(os.path.join(work, "BUSY"))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", default="build/linkweft")
    parser.add_argument("--size-mib", type=int, default=4096)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--dir", default=None, help="where the files go (default: a temporary one)")
    parser.add_argument("--ext4-image-gib", type=int, default=0, help="a loop-mounted ext4 of this size instead")
    parser.add_argument("--busy-writer", action="store_true", help="another program writing meanwhile")
    args = parser.parse_args()
    binary = os.path.abspath(args.binary)
    source_size = args.size_mib << 20

    with contextlib.ExitStack() as stack:
        place = stack.enter_context(ext4_on_loop(args.dir, args.ext4_image_gib)) if args.ext4_image_gib else args.dir
        work = stack.enter_context(tempfile.TemporaryDirectory(dir=place))
        make_source(os.path.join(work, "BIG.BIN"), source_size)
        if args.busy_writer:
            stack.enter_context(busy_writer(work))
        for name, number in (("SIGTERM", signal.SIGTERM), ("SIGINT", signal.SIGINT)):
            runs = [signalled_run(binary, work, source_size, number) for _ in range(args.runs)]
            times = [elapsed for elapsed, _, _ in runs]
            copied = [size >> 20 for _, size, _ in runs]
            statuses = sorted({status for _, _, status in runs})
            print(f"{name}: each {[round(t * 1000) for t in times]} ms")
            print(f"{name}: ended {statistics.median(times) * 1000:.1f} ms after the signal (median of "
                  f"{args.runs}, longest {max(times) * 1000:.1f} ms); MiB copied {copied} of "
                  f"{args.size_mib}; exit statuses {statuses}")


if __name__ == "__main__":
    main()
