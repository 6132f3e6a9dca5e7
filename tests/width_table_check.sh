#!/usr/bin/env bash
# Checks that the width table is what its generator makes today, where
# this machine's Unicode data is the version the table names; skipped
# (status 77) where it is another.
#
#   one_cell_table_check.sh PYTHON GENERATOR TABLE
set -euo pipefail
python=$1 generator=$2 table=$3
named=$(sed -n '1s/.* from Unicode \([0-9.]*\);.*/\1/p' "$table")
here=$("$python" -c 'import unicodedata; print(unicodedata.unidata_version)')
if [ "$named" != "$here" ]; then
  echo "the table is from Unicode $named, this machine's data is $here: not compared"
  exit 77
fi
if ! diff -u "$table" <("$python" "$generator"); then
  echo "$table is not what $generator makes from Unicode $here: run it again" >&2
  exit 1
fi
echo "the table is what the generator makes from Unicode $here"
