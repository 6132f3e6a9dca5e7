#!/usr/bin/env python3
"""layout_check.py on a tree of its own: a header named in its map passes,
one added and named nowhere fails, naming it."""

import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "layout_check.py")


def make_tree(root, headers):
    for folder in ("frame", "console", "files", "join", "host/shared"):
        os.makedirs(os.path.join(root, folder), exist_ok=True)
    with open(os.path.join(root, "README.md"), "w") as file:
        file.write("# X\n\n## Layout\n\n| `join/` | the dialogue (`dialogue`) and `report.h` |\n\n## After\n\n`plan`\n")
    with open(os.path.join(root, "host", "README.md"), "w") as file:
        file.write("| `shared/command_line.h` | the command line |\n")
    for header in headers:
        open(os.path.join(root, header), "w").close()


class LayoutCheck(unittest.TestCase):
    def check(self, headers):
        with tempfile.TemporaryDirectory() as root:
            make_tree(root, headers)
            return subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)

    def test_every_header_named_passes(self):
        done = self.check(["join/dialogue.h", "join/report.h", "host/shared/command_line.h"])
        self.assertEqual(done.returncode, 0, done.stderr)

    def test_a_header_named_nowhere_fails_and_is_named(self):
        for header, page in (("join/plan.h", "the README's Layout"), ("host/shared/keys.h", "host/README.md"),
                             ("files/name_sets.h", "the README's Layout")):
            with self.subTest(header):
                done = self.check(["join/dialogue.h", header])
                self.assertEqual(done.returncode, 1)
                self.assertEqual(done.stderr, f"{header} is named nowhere: name it in {page}\n")


if __name__ == "__main__":
    unittest.main()
