#!/usr/bin/env bash
# Checks that every test of the given GoogleTest programs has a name that is
# short and stable: a parameterised test is named by its suite's name
# generator, never by an index, and no name runs past 100 characters.
set -euo pipefail
limit=100
status=0
for program in "$@"; do
  suite=""
  while IFS= read -r line; do
    line=${line%%#*}        # the parameter's printed value, if any
    line=${line%"${line##*[! ]}"}
    if [[ $line != " "* ]]; then
      suite=$line
      continue
    fi
    name="$suite${line#  }"
    if [[ $name == */* && ${name##*/} =~ ^[0-9]+$ ]]; then
      echo "named by its index, not by a name generator: $name" >&2
      status=1
    fi
    if ((${#name} > limit)); then
      echo "longer than $limit characters: $name" >&2
      status=1
    fi
  done < <("$program" --gtest_list_tests)
done
exit "$status"
