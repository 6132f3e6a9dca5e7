#!/usr/bin/env python3
"""The closing count of ./run-tests, read from the JUnit files that each of
its ctest runs wrote: every skipped test named with its reason, then one
line with what passed, failed and was skipped in all of them.

    count_results.py [--also-passed N] STAGE=JUNIT.xml ...

--also-passed adds runs that are no ctest tests (the fuzz targets)."""

import argparse
import re
import sys
import xml.etree.ElementTree as ElementTree

# What ctest writes as the <skipped> message of a test that skipped itself:
# GoogleTest's skip line found in its output, or the exit status a script
# skips with. Any other test that did not run (its program missing, say)
# failed.
SKIP_MESSAGES = re.compile(r"^(SKIP_REGULAR_EXPRESSION_MATCHED|SKIP_RETURN_CODE=\d+)$")
# GoogleTest's "file:line: Skipped", the reason, then "[  SKIPPED ] name".
GTEST_SKIP = re.compile(r"^[^\n]*: Skipped\n(.*?)^\[  SKIPPED \]", re.S | re.M)


def skip_reason(output):
    found = GTEST_SKIP.search(output)
    if found:
        # Where a test traces its case, the trace follows the reason.
        reason = " ".join(found.group(1).split("\nGoogle Test trace:")[0].split())
        return reason or "no reason given"
    # A script's reason is the last thing it said.
    lines = [line.strip() for line in output.splitlines() if line.strip()]
    return lines[-1] if lines else "no reason given"


def outcome(case):
    """'passed', 'failed' or 'skipped' for a <testcase>."""
    status = case.get("status")
    if status == "run":
        return "passed"
    if status == "disabled":
        return "skipped"
    skipped = case.find("skipped")
    if status == "notrun" and skipped is not None and SKIP_MESSAGES.match(skipped.get("message", "")):
        return "skipped"
    return "failed"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--also-passed", type=int, default=0)
    parser.add_argument("runs", nargs="+", metavar="STAGE=JUNIT.xml")
    arguments = parser.parse_args()
    counts = {"passed": arguments.also_passed, "failed": 0, "skipped": 0}
    for run in arguments.runs:
        stage, _, path = run.partition("=")
        try:
            cases = ElementTree.parse(path).getroot().iter("testcase")
        except (OSError, ElementTree.ParseError) as error:
            print(f"{stage}: no results ({error})", file=sys.stderr)
            return 1
        for case in cases:
            result = outcome(case)
            counts[result] += 1
            if result == "skipped":
                reason = "disabled" if case.get("status") == "disabled" else skip_reason(case.findtext("system-out") or "")
                print(f"skipped in {stage}: {case.get('name')}: {reason}")
    print(f"all: {counts['passed']} passed, {counts['failed']} failed, {counts['skipped']} skipped")
    return 1 if counts["failed"] else 0


if __name__ == "__main__":
    sys.exit(main())
