#!/usr/bin/env python3
"""count_results.py on JUnit files as ctest writes them: what counts as
passed, failed and skipped, and the reason each skip is named with."""

import os
import subprocess
import sys
import tempfile
import unittest

COUNT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "count_results.py")


def gtest_output(name, body):
    return f"[ RUN      ] {name}\n{body}[  SKIPPED ] {name} (0 ms)\n[  SKIPPED ] 1 test, listed below:\n"


# name, status, <skipped> message or None, output: what ctest writes of each.
CASES = [
    ("Join.Passes", "run", None, "[       OK ] Join.Passes (3 ms)\n"),
    ("Join.Fails", "fail", None, "expected 1\n"),
    ("Mount.Skips", "notrun", "SKIP_REGULAR_EXPRESSION_MATCHED",
     gtest_output("Mount.Skips", "/t/a.cpp:9: Skipped\nneeds its mounts kept\nfrom the machine's\n")),
    ("Mount.SkipsSilently", "notrun", "SKIP_REGULAR_EXPRESSION_MATCHED",
     gtest_output("Mount.SkipsSilently", "/t/a.cpp:9: Skipped\n\n")),
    ("Holes.Traced", "notrun", "SKIP_REGULAR_EXPRESSION_MATCHED",
     gtest_output("Holes.Traced", "/t/b.cpp:7: Skipped\nno holes here\nGoogle Test trace:\n/t/b.cpp:5: sparse\n")),
    ("Width.Script", "notrun", "SKIP_RETURN_CODE=77", "reading the data\nno UnicodeData.txt here\n"),
    ("Gone.Program", "notrun", "Unable to find executable: /b/gone", ""),
    ("Off.ByChoice", "disabled", None, ""),
]


def junit(cases):
    rows = []
    for name, status, message, output in cases:
        skipped = f'<skipped message="{message}"/>' if message else ""
        rows.append(f'<testcase name="{name}" status="{status}">{skipped}<system-out>{output}</system-out></testcase>')
    return "<testsuite>" + "".join(rows) + "</testsuite>"


class CountResults(unittest.TestCase):
    def count(self, *arguments):
        return subprocess.run([sys.executable, COUNT, *arguments], capture_output=True, text=True)

    def test_each_outcome_is_counted_once_and_each_skip_named_with_its_reason(self):
        with tempfile.TemporaryDirectory() as directory:
            path = os.path.join(directory, "junit.xml")
            with open(path, "w") as file:
                file.write(junit(CASES))
            counted = self.count("--also-passed", "4", f"asan={path}")
        self.assertEqual(counted.returncode, 1)  # one failed, one not found
        self.assertEqual(counted.stdout.splitlines(), [
            "skipped in asan: Mount.Skips: needs its mounts kept from the machine's",
            "skipped in asan: Mount.SkipsSilently: no reason given",
            "skipped in asan: Holes.Traced: no holes here",
            "skipped in asan: Width.Script: no UnicodeData.txt here",
            "skipped in asan: Off.ByChoice: disabled",
            "all: 5 passed, 2 failed, 5 skipped",
        ])

    def test_a_run_without_failures_succeeds_and_sums_every_stage(self):
        with tempfile.TemporaryDirectory() as directory:
            paths = []
            for stage, cases in (("suite", CASES[:1]), ("wine", [CASES[0], CASES[5]])):
                paths.append(os.path.join(directory, stage + ".xml"))
                with open(paths[-1], "w") as file:
                    file.write(junit(cases))
            counted = self.count(f"suite={paths[0]}", f"wine={paths[1]}")
        self.assertEqual(counted.returncode, 0)
        self.assertEqual(counted.stdout.splitlines()[-1], "all: 2 passed, 0 failed, 1 skipped")

    def test_a_stage_without_results_fails_the_count(self):
        counted = self.count("release=/nonexistent/junit.xml")
        self.assertEqual(counted.returncode, 1)
        self.assertIn("release: no results", counted.stderr)


if __name__ == "__main__":
    unittest.main()
