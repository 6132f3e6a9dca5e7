#!/usr/bin/env python3
"""A join checked against the checksum file beside its parts, beside the
user's way without linkweft and beside its floor: 2 parts of 1 GiB (and 2
of 256 MiB) on tmpfs, with `out.sha256` beside them.

    bench/verified_join.py --binary build/linkweft [--runs 5] [--sizes-mib 256,1024]
                           [--tmpfs-dir /dev/shm] [--warm-memory-gib 0]

The rows, each in turns (every round runs each once, the first going last
in the next), from the same state, the median of --runs rounds:
  linkweft, checked   the parts joined by a pattern into `out`, checked
                      against `out.sha256` (the digest computed behind the
                      copy)
  linkweft, unchecked the same join without the checksum file: nothing read
                      back, nothing computed
  cat && sha256sum -c `cat parts > out && sha256sum -c out.sha256`, the
                      user's way today
  library's SHA-256   libgcrypt's own SHA-256 of the same 2 parts' bytes, read
                      from the page cache in pieces of a MiB, on one core:
                      the floor of any check, since a digest runs on one
  cat                 `cat parts > out`
The load average stands in each row, read as it started. The parts live in
memory (tmpfs): what is measured is the copy and the digest, not a disk.
"""

import argparse
import ctypes
import hashlib
import os
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import copy_engine  # noqa: E402
import join_vs_cat  # noqa: E402

MIB = 1 << 20


class Gcrypt:
    """libgcrypt's SHA-256 through its C interface."""

    SHA256 = 8

    def __init__(self):
        self.library = ctypes.CDLL("libgcrypt.so.20")
        self.library.gcry_check_version.restype = ctypes.c_char_p
        self.library.gcry_check_version(None)
        self.library.gcry_md_read.restype = ctypes.POINTER(ctypes.c_ubyte)

    def sha256_of(self, paths):
        handle = ctypes.c_void_p()
        self.library.gcry_md_open(ctypes.byref(handle), self.SHA256, 0)
        buffer = bytearray(MIB)
        view = (ctypes.c_char * MIB).from_buffer(buffer)
        for path in paths:
            with open(path, "rb", buffering=0) as part:
                while (got := part.readinto(buffer)) > 0:
                    self.library.gcry_md_write(handle, view, ctypes.c_size_t(got))
        digest = bytes(self.library.gcry_md_read(handle, self.SHA256)[:32]).hex()
        self.library.gcry_md_close(handle)
        return digest


def sha256_file(paths):
    digest = hashlib.sha256()
    for path in paths:
        with open(path, "rb") as part:
            while chunk := part.read(16 * MIB):
                digest.update(chunk)
    return digest.hexdigest()


def rows_for(args, size, gcrypt):
    with tempfile.TemporaryDirectory(dir=args.tmpfs_dir) as work:
        parts = []
        for index, source in enumerate(join_vs_cat.make_sources(work, 2, size), start=1):
            part = os.path.join(work, f"part.{index:03}")
            os.rename(source, part)
            parts.append(part)
        expected = sha256_file(parts)
        with tempfile.TemporaryDirectory(dir=args.tmpfs_dir) as out_dir:
            out = os.path.join(out_dir, "out")
            checksum = os.path.join(out_dir, "out.sha256")
            pattern = os.path.join(work, "part.*")
            keys = f"out\r{pattern}\r\r\r".encode()
            shell_parts = " ".join(f"'{path}'" for path in parts)
            binary = os.path.abspath(args.binary)

            def with_checksum(run):
                def prepared():
                    with open(checksum, "w") as file:
                        file.write(f"{expected}  out\n")
                    return run()
                return prepared

            def linkweft_checked():
                start = time.perf_counter()
                done = subprocess.run(["setsid", "-w", binary], input=keys, cwd=out_dir, capture_output=True,
                                      check=True)
                took = time.perf_counter() - start
                if b"out.sha256: OK" not in done.stdout:
                    raise SystemExit("the checked join did not say OK")
                return took

            def library():
                start = time.perf_counter()
                if gcrypt.sha256_of(parts) != expected:
                    raise SystemExit("libgcrypt's digest differs from hashlib's")
                return time.perf_counter() - start

            runs_of = {
                "linkweft, checked": with_checksum(linkweft_checked),
                "linkweft, unchecked": lambda: copy_engine.timed([binary], input=keys, cwd=out_dir,
                                                                 stdout=subprocess.DEVNULL),
                "cat && sha256sum -c": with_checksum(lambda: copy_engine.timed(
                    ["sh", "-c", f"cat {shell_parts} > out && sha256sum --quiet -c out.sha256"], cwd=out_dir)),
                "library's SHA-256": library,
                "cat": lambda: copy_engine.timed(["sh", "-c", f"cat {shell_parts} > '{out}'"]),
            }
            started_at_load = copy_engine.load()
            times = copy_engine.race(runs_of, out_dir, args.runs, warm_gib=args.warm_memory_gib)
    medians = {name: statistics.median(values) for name, values in times.items()}
    checked = medians["linkweft, checked"]
    cells = " | ".join(f"{medians[name]:.3f} s" for name in runs_of)
    floor = medians["library's SHA-256"]
    users_way = medians["cat && sha256sum -c"]
    unchecked_over_cat = medians["linkweft, unchecked"] / medians["cat"]
    print(f"| 2 x {size // MIB} MiB | {cells} | {checked / users_way:.2f} | {checked / floor:.2f} |"
          f" {unchecked_over_cat:.2f} | {started_at_load} |", flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--binary", default="build/linkweft")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--sizes-mib", default="256,1024")
    parser.add_argument("--tmpfs-dir", default="/dev/shm")
    parser.add_argument("--warm-memory-gib", type=int, default=0)
    args = parser.parse_args()
    gcrypt = Gcrypt()
    print(f"\nA set of 2 parts on tmpfs, median of {args.runs} rounds\n")
    print("| parts | linkweft, checked | linkweft, unchecked | cat && sha256sum -c | library's SHA-256 | cat |"
          " checked / cat+sha256sum | checked / library | unchecked / cat | load |")
    print("|---|---|---|---|---|---|---|---|---|---|")
    for size_mib in (int(size) for size in args.sizes_mib.split(",")):
        rows_for(args, size_mib * MIB, gcrypt)


if __name__ == "__main__":
    main()
