#!/usr/bin/env bash
# Checks what a library's include path shows:
#   floors_check.sh COMPILER INCLUDE_DIRS ALLOWED FORBIDDEN...
# INCLUDE_DIRS is the library's include path, its directories joined by
# colons. A file that includes the header ALLOWED must compile with it; one
# that includes any FORBIDDEN header must fail because that header is not
# found.
set -euo pipefail
compiler=$1
IFS=: read -r -a directories <<<"$2"
allowed=$3
shift 3
flags=(-std=c++20 -fsyntax-only -x c++ -)
for directory in "${directories[@]}"; do flags+=(-I"$directory"); done
# From a directory of nothing: the compiler looks for an include from
# standard input in the current directory first.
scratch=$(mktemp -d)
trap 'rmdir "$scratch"' EXIT
cd "$scratch"

compile() { printf '#include "%s"\n' "$1" | "$compiler" "${flags[@]}" 2>&1; }

status=0
if ! output=$(compile "$allowed"); then
  echo "$allowed should compile, but:" >&2
  echo "$output" >&2
  status=1
fi
for forbidden in "$@"; do
  if output=$(compile "$forbidden"); then
    echo "$forbidden compiles, but lies on a floor this library may not use" >&2
    status=1
  elif ! grep -qE "$forbidden'?: No such file|'$forbidden' file not found" <<<"$output"; then
    echo "$forbidden fails for another reason than not being found:" >&2
    echo "$output" >&2
    status=1
  fi
done
exit "$status"
