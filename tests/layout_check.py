#!/usr/bin/env python3
"""The maps of the code name every product header: each header of frame/,
console/, files/ and join/ in the README's Layout, each of host/ in
host/README.md, as a name in backticks (`name_sets`, `name_sets.h` or with
its folder). Prints each header named in neither and fails.

    layout_check.py SOURCE_DIR"""

import os
import re
import sys

CORE = ("frame", "console", "files", "join")


def named(page, folder, stem):
    forms = {stem, stem + ".h", f"{folder}/{stem}", f"{folder}/{stem}.h"}
    if folder.startswith("host/"):
        short = folder.split("/", 1)[1]
        forms |= {f"{short}/{stem}.h", f"{short}/{stem}"}
    return any(f"`{form}`" in page for form in forms)


def layout_of(readme):
    start = readme.find("\n## Layout\n")
    if start < 0:
        return ""
    end = readme.find("\n## ", start + 1)
    return readme[start:end if end >= 0 else len(readme)]


def main():
    source = sys.argv[1]
    with open(os.path.join(source, "README.md"), encoding="utf-8") as file:
        layout = layout_of(file.read())
    with open(os.path.join(source, "host", "README.md"), encoding="utf-8") as file:
        hosts = file.read()
    folders = list(CORE) + [f"host/{name}" for name in sorted(os.listdir(os.path.join(source, "host")))
                            if os.path.isdir(os.path.join(source, "host", name))]
    missing = []
    for folder in folders:
        for entry in sorted(os.listdir(os.path.join(source, folder))):
            if not entry.endswith(".h"):
                continue
            page = hosts if folder.startswith("host/") else layout
            if not named(page, folder, entry[:-2]):
                missing.append(f"{folder}/{entry}")
    for header in missing:
        where = "host/README.md" if header.startswith("host/") else "the README's Layout"
        print(f"{header} is named nowhere: name it in {where}", file=sys.stderr)
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
