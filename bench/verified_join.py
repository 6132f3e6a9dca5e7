#!/usr/bin/env python3
"""A join checked against the proof that came with its parts, beside the
user's way without linkweft and beside its floor: a split of --parts parts
(47 by default) of --part-mib MiB each, on tmpfs and on the disk, for each
kind of proof:
  whole SHA-256   film.sha256 of the whole file, as sha256sum writes it
  parts SFV       film.sfv, a CRC-32 of each part, as cksfv writes it
  parts SHA-256   film.sha256 listing each part, as sha256sum film.0* writes it
  PAR2 index      film.par2 over the parts (par2 c -r1), no damage

    bench/verified_join.py --binary build/linkweft [--runs 5] [--parts 47] [--part-mib 22]
                           [--places tmpfs,disk] [--tmpfs-dir /dev/shm] [--disk-dir /var/tmp]
                           [--proofs whole-sha256,parts-sfv,parts-sha256,par2] [--warm-memory-gib 0]

The rows, each in turns (every round runs each once, the first going last
in the next), from the same state, the median of --runs rounds:
  linkweft, checked    the parts joined by a pattern into `film`, checked
                       against the proof beside them, the digests computed
                       behind the copy
  linkweft, unchecked  the same join without the proof: nothing read back,
                       nothing computed
  user's way           the proof's own checker and cat: `cat && sha256sum -c film.sha256`
                       for the whole, `cksfv -q -f film.sfv && cat`, `sha256sum -c && cat`,
                       `par2 v -q film.par2 && cat` for the parts
  library's digest     libgcrypt's own digest of the same parts' bytes (SHA-256,
                       CRC-32, or MD5 for PAR2's index), read from the page cache
                       in pieces of a MiB, on one core: the floor of any check
  cat                  `cat parts > film`
The load average stands in each row, read as it started.

Measured on the development machine (15 cores of a virtual machine shared
with other work; the disk ext4, its page cache warm), 47 parts of 22 MiB,
medians of 3: checked / user's way and checked / max(unchecked, library):
  tmpfs  whole SHA-256 0.28, 1.16; parts SFV 0.12, 1.26; parts SHA-256 0.29,
         1.14; PAR2 0.50, 0.94
  disk   whole SHA-256 0.25, 0.88; parts SFV 0.21, 1.01; parts SHA-256 0.23,
         0.90; PAR2 0.46, 0.93
On tmpfs the copy and the digest's reading back share one memory: the
checked join of an SFV took 0.34 s to the unchecked 0.27 s. PAR2's MD5 of
every byte (2.0 s a GiB on one core) is its floor.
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

MIB = 1 << 20


class Gcrypt:
    """libgcrypt's digests through its C interface."""

    ALGORITHMS = {"sha256": (8, 32), "md5": (1, 16), "crc32": (302, 4)}

    def __init__(self):
        self.library = ctypes.CDLL("libgcrypt.so.20")
        self.library.gcry_check_version.restype = ctypes.c_char_p
        self.library.gcry_check_version(None)
        self.library.gcry_md_read.restype = ctypes.POINTER(ctypes.c_ubyte)

    def digest_of(self, kind, paths):
        algorithm, length = self.ALGORITHMS[kind]
        handle = ctypes.c_void_p()
        self.library.gcry_md_open(ctypes.byref(handle), algorithm, 0)
        buffer = bytearray(MIB)
        view = (ctypes.c_char * MIB).from_buffer(buffer)
        for path in paths:
            with open(path, "rb", buffering=0) as part:
                while (got := part.readinto(buffer)) > 0:
                    self.library.gcry_md_write(handle, view, ctypes.c_size_t(got))
        digest = bytes(self.library.gcry_md_read(handle, algorithm)[:length]).hex()
        self.library.gcry_md_close(handle)
        return digest


# name: (the file made beside the parts, the command that makes it, the
# user's own way with {parts} and {out} in it, the line linkweft says, the
# library's kind)
PROOFS = {
    "whole-sha256": ("film.sha256", "sha256sum film > film.sha256",
                     "cat {parts} > {out}/film && cd {out} && sha256sum --quiet -c {work}/film.sha256",
                     b"film.sha256: OK", "sha256"),
    "parts-sfv": ("film.sfv", "cksfv -q film.0* > film.sfv", "cksfv -q -f film.sfv && cat {parts} > {out}/film",
                  b"film.sfv: OK, ", "crc32"),
    "parts-sha256": ("film.sha256", "sha256sum film.0* > film.sha256",
                     "sha256sum --quiet -c film.sha256 && cat {parts} > {out}/film", b"film.sha256: OK, ", "sha256"),
    "par2": ("film.par2", "par2 c -q -q -r1 -n1 film.par2 film.0* > /dev/null",
             "par2 v -q -q film.par2 > /dev/null && cat {parts} > {out}/film", b"film.par2: OK, ", "md5"),
}


def make_split(work, parts, part_size):
    """`film` of `parts` parts of pseudo-random bytes, and its split."""
    block = hashlib.sha512(b"linkweft").digest() * (MIB // 64)
    with open(os.path.join(work, "film"), "wb") as whole:
        for index in range(parts):
            for mib in range(part_size // MIB):
                whole.write(bytes(b ^ ((index * 31 + mib) & 0xFF) for b in block[:64]) + block[64:])
    subprocess.run(["split", "-b", str(part_size), "-d", "-a3", "--numeric-suffixes=1", "film", "film."],
                   cwd=work, check=True)
    return sorted(os.path.join(work, name) for name in os.listdir(work) if name.startswith("film.0"))


def rows_for(args, place, where, proof, gcrypt):
    made, maker, users_check, said, library_kind = PROOFS[proof]
    with tempfile.TemporaryDirectory(dir=where) as work:
        parts = make_split(work, args.parts, args.part_mib * MIB)
        subprocess.run(["sh", "-c", maker], cwd=work, check=True)
        os.remove(os.path.join(work, "film"))
        proof_path = os.path.join(work, made)
        kept_aside = proof_path + ".aside"
        with tempfile.TemporaryDirectory(dir=where) as out_dir:
            pattern = os.path.join(work, "film.0*")
            keys = f"film\r{pattern}\r\r\r".encode()
            shell_parts = " ".join(f"'{path}'" for path in parts)
            binary = os.path.abspath(args.binary)

            def linkweft_checked():
                start = time.perf_counter()
                done = subprocess.run(["setsid", "-w", binary], input=keys, cwd=out_dir, capture_output=True,
                                      check=True)
                took = time.perf_counter() - start
                if said not in done.stdout:
                    raise SystemExit(f"the checked join did not say {said.decode()}: {done.stdout[-400:]!r}")
                return took

            def linkweft_unchecked():
                os.rename(proof_path, kept_aside)
                try:
                    return copy_engine.timed([binary], input=keys, cwd=out_dir, stdout=subprocess.DEVNULL)
                finally:
                    os.rename(kept_aside, proof_path)

            def users_way():
                way = users_check.format(parts=shell_parts, out=f"'{out_dir}'", work=f"'{work}'")
                return copy_engine.timed(["sh", "-c", f"cd '{work}' && {way}"])

            def library():
                start = time.perf_counter()
                gcrypt.digest_of(library_kind, parts)
                return time.perf_counter() - start

            runs_of = {
                "linkweft, checked": linkweft_checked,
                "linkweft, unchecked": linkweft_unchecked,
                "user's way": users_way,
                "library's digest": library,
                "cat": lambda: copy_engine.timed(["sh", "-c", f"cat {shell_parts} > '{out_dir}/film'"]),
            }
            started_at_load = copy_engine.load()
            times = copy_engine.race(runs_of, out_dir, args.runs, warm_gib=args.warm_memory_gib)
    medians = {name: statistics.median(values) for name, values in times.items()}
    checked = medians["linkweft, checked"]
    cells = " | ".join(f"{medians[name]:.3f} s" for name in runs_of)
    floor = max(medians["linkweft, unchecked"], medians["library's digest"])
    users = medians["user's way"]
    print(f"| {place} | {proof} | {cells} | {checked / users:.2f} | {checked / floor:.2f} | {started_at_load} |",
          flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--binary", default="build/linkweft")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--parts", type=int, default=47)
    parser.add_argument("--part-mib", type=int, default=22)
    parser.add_argument("--places", default="tmpfs,disk")
    parser.add_argument("--tmpfs-dir", default="/dev/shm")
    parser.add_argument("--disk-dir", default="/var/tmp")
    parser.add_argument("--proofs", default=",".join(PROOFS))
    parser.add_argument("--warm-memory-gib", type=int, default=0)
    args = parser.parse_args()
    gcrypt = Gcrypt()
    print(f"\n{args.parts} parts of {args.part_mib} MiB, median of {args.runs} rounds\n")
    print("| place | proof | linkweft, checked | linkweft, unchecked | user's way | library's digest | cat |"
          " checked / user's way | checked / max(unchecked, library) | load |")
    print("|---|---|---|---|---|---|---|---|---|---|")
    places = {"tmpfs": args.tmpfs_dir, "disk": args.disk_dir}
    for place in args.places.split(","):
        for proof in args.proofs.split(","):
            rows_for(args, place, places[place], proof, gcrypt)


if __name__ == "__main__":
    main()
