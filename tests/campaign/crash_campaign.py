#!/usr/bin/env python3
"""Cuts scripted joins of real files short with SIGKILL, SIGTERM or SIGINT
at random moments, and checks what each leaves behind.

    tests/campaign/crash_campaign.py --binary build/tests/linkweft [--trials 300]
        [--seconds S --least-trials N] [--seed 18] [--first-trial 0] [--disk-dir DIR]
        [--tmpfs-dir /dev/shm] [--scale 1] [--kernel-copy-refused-by FAULT_PRELOAD_LIBRARY]

Each trial makes a small working directory on the disk or on tmpfs: a few
sources, dense and sparse, and a destination that is missing, older and
longer, or report.txt itself; report.txt may also be one of the sources. It
joins them once to its end, which must give exactly the files a join gives
and status 0, then again from the same files with a signal sent at a random
moment of that run's length. Afterwards:

  - the destination and report.txt are what the program's writes leave
    after some number of them, the last possibly cut short (SIGKILL), or
    after a whole number of sources with at most a copy cut short between
    two transfers and no count for it (SIGTERM), or after a whole number of
    sources (SIGINT, which waits for the next prompt): so the destination is
    the old one written over from byte 0 by the sources end to end, old
    bytes past them intact, and the report a prefix of the whole report;
  - no other file changed and none was made;
  - the exit status is the one the signal gives (STATUS_WHEN_CUT_SHORT), or
    0 when the files show the join complete (the signal came at or after
    its end).

SIGTERM and SIGINT are sent only once the program catches them (its
/proc/<pid>/status says so): before that the system's program loader is
still at work, and no program can catch a signal yet.

A trial is the same for the same seed and number (but for the moment the
signal lands), so a failing one is replayed with --first-trial N --trials 1.
With --seconds, no trial starts once that many seconds have passed, unless
fewer than --least-trials have run: a loaded machine runs fewer trials in
the same time instead of running out of it. The last line says how many
ran, from which, and the seed.
Each trial's files are deleted when it has been checked; at most a few
MiB are there at a time. --scale makes every source up to that many times
longer, with as many MiB more at a time. --kernel-copy-refused-by loads
the tests' fault library into the program, refusing every copy in the
kernel (as between two file systems), so that with sources that long the
copies read ahead on a thread of their own. The program runs in a session of its own, without
a terminal, taking the replies on standard input.
"""

import argparse
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time

# The status each signal gives when it ends a run before DONE!.
STATUS_WHEN_CUT_SHORT = {
    signal.SIGKILL: -signal.SIGKILL,
    signal.SIGTERM: -signal.SIGTERM,
    signal.SIGINT: -signal.SIGINT,
}
NORMAL_END = 0

REPORT = "report.txt"
MIB = 1 << 20


class Files:
    """The working directory's files as a join is expected to leave them:
    name -> bytearray, absent when the file does not exist."""

    def __init__(self, contents):
        self.contents = {name: bytearray(data) for name, data in contents.items()}

    def copy(self):
        return Files(self.contents)

    def apply(self, op, keep=None):
        """Applies `op`; a write keeps only its first `keep` bytes if given."""
        kind, name = op[0], op[1]
        if kind == "create":
            self.contents.setdefault(name, bytearray())
        elif kind == "truncate":
            self.contents[name] = bytearray()
        else:
            offset, data = op[2], op[3]
            if keep is not None:
                data = data[:keep]
            held = self.contents[name]
            if len(held) < offset:
                held.extend(bytes(offset - len(held)))
            held[offset:offset + len(data)] = data


class Script:
    """One trial's join: the files made first, the replies, and the writes
    the program makes, in order, with the points where it waits at a
    prompt."""

    def __init__(self, rng, trial, scale):
        self.trial = trial
        self.on_tmpfs = rng.random() < 0.5
        self.signal = rng.choice([signal.SIGKILL, signal.SIGTERM, signal.SIGINT])
        self.files = {}  # name -> bytes, or a list of (offset, bytes) parts and a length for a sparse file
        sources = []
        for index in range(rng.randint(1, 4)):
            name = f"part{index}.bin"
            if rng.random() < 0.3:
                length = rng.randint(1, 4 * MIB * scale)
                parts = []
                for _ in range(rng.randint(0, 3)):
                    size = rng.randint(1, 256 << 10)
                    parts.append((rng.randint(0, max(0, length - size)), rng.randbytes(size)))
                self.files[name] = (length, parts)
            else:
                self.files[name] = rng.randbytes(rng.choice([0, rng.randint(1, 4096), rng.randint(1, 2 * MIB * scale)]))
            sources.append(name)
        self.files["untouched.bin"] = rng.randbytes(1000)
        if rng.random() < 0.5:
            self.files[REPORT] = b"an old report\r\n" * rng.randint(1, 50)
        choice = rng.random()
        if choice < 0.3:
            self.destination = "joined.bin"
        elif choice < 0.8:
            self.destination = "joined.bin"
            total = sum(len(self.content(name)) for name in sources)
            self.files["joined.bin"] = rng.randbytes(rng.randint(0, total + total // 2 + 1))
        else:
            self.destination = REPORT
        if self.destination != REPORT and rng.random() < 0.3:
            sources.insert(rng.randint(0, len(sources)), REPORT)
        self.sources = sources
        self._plan()

    def content(self, name):
        made = self.files[name]
        if isinstance(made, bytes):
            return made
        length, parts = made
        data = bytearray(length)
        for offset, part in parts:
            data[offset:offset + len(part)] = part
        return bytes(data[:length])

    def make(self, directory):
        for name, made in self.files.items():
            path = os.path.join(directory, name)
            with open(path, "wb") as out:
                if isinstance(made, bytes):
                    out.write(made)
                    continue
                length, parts = made
                out.truncate(length)
                for offset, part in parts:
                    out.seek(offset)
                    out.write(part[:max(0, length - offset)])

    def replies(self):
        return ("\n".join([self.destination, *self.sources, "", ""]) + "\n").encode()

    def _plan(self):
        """The program's writes in order, as (kind, name[, offset, bytes]),
        and after which of them it waits at a prompt."""
        state = Files({name: self.content(name) for name in self.files})
        self.initial = state.copy()
        ops = []
        prompts = [0]  # the destination prompt comes before any write
        positions = {"destination": 0, "report": 0}

        def do(op):
            ops.append(op)
            state.apply(op)

        def text(data):
            if data:
                do(("write", REPORT, positions["report"], data))
                positions["report"] += len(data)

        do(("create", self.destination))
        do(("truncate", REPORT))
        for piece in [b"NAME OF DESTINATION FILE:", self.destination.encode(), b"\r\n", b"FILES APPENDED:", b"\r\n"]:
            text(piece)
        prompts.append(len(ops))
        self.copies = []  # index of each source's copy among ops
        for name in self.sources:
            text(name.encode())
            data = bytes(state.contents[name])  # its length when opened
            self.copies.append(len(ops))
            if data:
                do(("write", self.destination, positions["destination"], data))
            else:
                self.copies[-1] = None
            positions["destination"] += len(data)
            text(b" %d " % len(data))
            text(b"bytes")
            text(b"\r\n")
            prompts.append(len(ops))
        self.ops = ops
        self.prompts = prompts
        self.final = state


def common_prefix(a, b):
    """How many leading bytes `a` and `b` share."""
    low, high = 0, min(len(a), len(b))
    while low < high:
        middle = (low + high + 1) // 2
        if a[:middle] == b[:middle]:
            low = middle
        else:
            high = middle - 1
    return low


def read_directory(directory):
    found = {}
    for name in os.listdir(directory):
        with open(os.path.join(directory, name), "rb") as f:
            found[name] = f.read()
    return found


def explain(script, found):
    """How the files found fit the script: ("complete" | "prompt" |
    "mid-copy" | "cut", k), or None when they fit no way the program can
    leave them. k is the number of whole writes made."""
    watched = {script.destination, REPORT}
    state = script.initial.copy()
    for k in range(len(script.ops) + 1):
        def matches(candidate):
            return all(found.get(name) == (bytes(candidate.contents[name]) if name in candidate.contents else None)
                       for name in watched)

        if matches(state):
            if k == len(script.ops):
                return ("complete", k)
            return ("prompt" if k in script.prompts else "cut", k)
        if k < len(script.ops):
            op = script.ops[k]
            if op[0] == "write" and op[1] in found:
                offset, data = op[2], op[3]
                keep = min(len(data), common_prefix(found[op[1]][offset:], data))
                # Kept whole, it is the next state, tried next.
                partial = state.copy() if keep < len(data) else None
                if partial is not None:
                    partial.apply(op, keep)
                if partial is not None and matches(partial):
                    return ("mid-copy" if k in script.copies else "cut", k)
            state.apply(op)
    return None


def allowed(script, how):
    """Whether a run cut short by the script's signal may leave `how`."""
    kind, k = how
    if script.signal == signal.SIGKILL or kind == "complete":
        return True
    if script.signal == signal.SIGINT:
        return kind == "prompt"
    # SIGTERM: at a prompt, or between the transfers of a copy, which has no
    # count then.
    return kind == "prompt" or (kind == "mid-copy") or (kind == "cut" and k in script.copies)


def catches_break_signals(pid):
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith("SigCgt:"):
                    caught = int(line.split()[1], 16)
                    wanted = (1 << (signal.SIGINT - 1)) | (1 << (signal.SIGTERM - 1)) | (1 << (signal.SIGHUP - 1))
                    return caught & wanted == wanted
    except FileNotFoundError:
        return True  # it has ended already
    return False


# The environment of every run: the fault library's, when asked for.
PROGRAM_ENVIRONMENT = {}


def run(binary, directory, replies, cut=None):
    """Runs one join in `directory`; with `cut` = (signal, seconds), sends
    the signal that long after the program can take it (SIGKILL: after it
    started). Returns the exit status, the seconds from the start to when
    the program could take the signals and to its end, and its standard
    error."""
    environment = dict(os.environ, **PROGRAM_ENVIRONMENT)
    if cut is not None and cut[0] == signal.SIGKILL:
        # A sanitized program killed in its leak check at the exit reports
        # the thread it could not stop: leaks are for the suite to find.
        environment["ASAN_OPTIONS"] = environment.get("ASAN_OPTIONS", "") + ":detect_leaks=0"
    started = time.perf_counter()
    child = subprocess.Popen([binary], cwd=directory, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                             stderr=subprocess.PIPE, start_new_session=True, env=environment)
    child.stdin.write(replies)
    child.stdin.close()
    if cut is not None and cut[0] == signal.SIGKILL:
        catching = started
    else:
        while not catches_break_signals(child.pid):
            pass
        catching = time.perf_counter()
    if cut is not None:
        number, delay = cut
        while time.perf_counter() - catching < delay:
            pass
        try:
            child.send_signal(number)
        except ProcessLookupError:
            pass
    error = child.stderr.read()
    status = child.wait(timeout=60)
    ended = time.perf_counter()
    return status, (catching - started, ended - started), error.decode(errors="replace")


def describe(script):
    sources = ", ".join(name if name == REPORT else f"{name} ({len(script.content(name))} bytes)"
                        for name in script.sources)
    return (f"trial {script.trial}: {'tmpfs' if script.on_tmpfs else 'disk'}, {signal.Signals(script.signal).name}, "
            f"destination {script.destination}, sources {sources}")


def trial(binary, seed, number, places, scale):
    """Runs trial `number`; returns a failure's description or None, and
    its signal with what the files showed."""
    rng = random.Random(f"{seed}:{number}")
    script = Script(rng, number, scale)
    place = places["tmpfs" if script.on_tmpfs else "disk"]
    directory = tempfile.mkdtemp(prefix=f"trial{number}-", dir=place)
    try:
        script.make(directory)
        status, (catching, took), error = run(binary, directory, script.replies())
        found = read_directory(directory)
        if status != NORMAL_END or explain(script, found) != ("complete", len(script.ops)):
            return (f"{describe(script)}\n  run to its end: status {status}, {error.strip()!r}, files not as joined",
                    (script.signal, "unjoined"))
        expected_names = set(script.final.contents)
        shutil.rmtree(directory)
        os.mkdir(directory)
        script.make(directory)
        # The moment: a fraction of the reference run's length from when the
        # signal can be taken (the fraction is replayed, the length is
        # measured).
        window = took if script.signal == signal.SIGKILL else took - catching
        delay = rng.random() * window
        status, _, error = run(binary, directory, script.replies(), (script.signal, delay))
        found = read_directory(directory)
        how = explain(script, found)
        problems = []
        if how is None:
            sizes = {name: len(data) for name, data in found.items() if name in (script.destination, REPORT)}
            problems.append(f"the destination and report fit no prefix of the join (sizes {sizes})")
        elif not allowed(script, how):
            problems.append(f"left {how[0]} after {how[1]} of {len(script.ops)} writes")
        for name, data in found.items():
            if name not in (script.destination, REPORT) and data != bytes(script.initial.contents[name]):
                problems.append(f"{name} changed")
        if not set(found) <= expected_names:
            problems.append(f"files made: {sorted(set(found) - expected_names)}")
        wanted = {STATUS_WHEN_CUT_SHORT[script.signal]}
        if how is not None and how[0] == "complete":
            wanted.add(NORMAL_END)
        if status not in wanted:
            problems.append(f"status {status}, not {sorted(wanted)}")
        outcome = (script.signal, how[0] if how else "unexplained")
        if problems:
            return f"{describe(script)}, signal {delay * 1000:.2f} ms in\n  " + "\n  ".join(problems) + (
                f"\n  standard error: {error.strip()!r}" if error.strip() else ""), outcome
        return None, outcome
    finally:
        shutil.rmtree(directory, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--binary", required=True)
    parser.add_argument("--trials", type=int, default=300, help="the most trials to run")
    parser.add_argument("--seconds", type=float, help="start no trial after this, once --least-trials have run")
    parser.add_argument("--least-trials", type=int, default=1)
    parser.add_argument("--seed", default="18")
    parser.add_argument("--first-trial", type=int, default=0)
    parser.add_argument("--disk-dir", default="/var/tmp")
    parser.add_argument("--tmpfs-dir", default="/dev/shm")
    parser.add_argument("--scale", type=int, default=1)
    parser.add_argument("--kernel-copy-refused-by")
    arguments = parser.parse_args()
    if arguments.kernel_copy_refused_by:
        PROGRAM_ENVIRONMENT.update(LD_PRELOAD=os.path.abspath(arguments.kernel_copy_refused_by),
                                   FAULT_COPY_REFUSED="1",
                                   ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0")
    binary = os.path.abspath(arguments.binary)
    places = {}
    for kind, where in (("disk", arguments.disk_dir), ("tmpfs", arguments.tmpfs_dir)):
        os.makedirs(where, exist_ok=True)
        places[kind] = tempfile.mkdtemp(prefix="linkweft-campaign-", dir=where)
    failures = 0
    ran = 0
    outcomes = {}  # (signal, what the files showed) -> trials
    started = time.perf_counter()

    def out_of_time():
        return (arguments.seconds is not None and ran >= arguments.least_trials
                and time.perf_counter() - started >= arguments.seconds)

    try:
        for number in range(arguments.first_trial, arguments.first_trial + arguments.trials):
            if out_of_time():
                break
            ran += 1
            failure, outcome = trial(binary, arguments.seed, number, places, arguments.scale)
            outcomes[outcome] = outcomes.get(outcome, 0) + 1
            if failure:
                failures += 1
                print(failure, file=sys.stderr)
                print(f"  replay: {sys.argv[0]} --binary {arguments.binary} --seed {arguments.seed} "
                      f"--first-trial {number} --trials 1", file=sys.stderr)
    finally:
        for where in places.values():
            shutil.rmtree(where, ignore_errors=True)
    asked = "" if ran == arguments.trials else f" of the {arguments.trials} asked, as many as {arguments.seconds:g} s took"
    print(f"{ran} trials{asked}, from {arguments.first_trial} (seed {arguments.seed}): {failures} failed, "
          f"{time.perf_counter() - started:.1f} s")
    for (number, shown), count in sorted(outcomes.items()):
        print(f"  {signal.Signals(number).name} left the files {shown}: {count}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
