#!/usr/bin/env bash
# Checks that wine-run starts a program again when Wine itself failed to
# start it, says so, and stops after three starts; and that a program's own
# failure is passed on as it is, never retried. A stand-in loader plays Wine.
#
#   wine_run_check.sh WINE_RUN
set -euo pipefail
wine_run=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

# A loader that fails Wine's way for the first FAILS starts, then runs the
# "program": prints its arguments, writes to standard error, ends with STATUS.
cat >"$work/loader" <<'LOADER'
#!/bin/sh
case "$1" in wineboot | cmd) exit 0 ;; esac
count=$(cat "$STARTS" 2>/dev/null || echo 0)
count=$((count + 1))
echo "$count" >"$STARTS"
if [ "$count" -le "$FAILS" ]; then
  [ -n "${SILENT:-}" ] || echo "0024:err:virtual:virtual_alloc_first_teb wine: failed to map the shared user data: c0000018" >&2
  exit 1
fi
echo "ran $*"
echo "its own error" >&2
exit "$STATUS"
LOADER
chmod +x "$work/loader"
: >"$work/system.reg"

# Runs wine-run with the stand-in; the starts of the program it counted.
run() {
  local mode=$1 fails=$2 status=$3
  rm -f "$work/starts"
  set +e
  WINEPREFIX=$work WINE_LOADER=$work/loader WINE_SERVER=true STARTS=$work/starts FAILS=$fails STATUS=$status \
    SILENT=${SILENT:-} sh "$wine_run" $mode program.exe an-argument >"$work/out" 2>"$work/err"
  echo $? >"$work/status"
  set -e
}
starts() { cat "$work/starts"; }
retries_said() { grep -c '^wine-run: ' "$work/err" || true; }

# The suites' way.
run "" 2 0
[ "$(cat "$work/status")" = 0 ] || fail "after two failed starts: status $(cat "$work/status")"
[ "$(cat "$work/out")" = "ran program.exe an-argument" ] || fail "output: $(cat "$work/out")"
[ "$(retries_said)" = 2 ] || fail "retries said: $(cat "$work/err")"
grep -q '^its own error$' "$work/err" || fail "the program's standard error was not passed on"

run "" 5 0
[ "$(cat "$work/status")" = 1 ] || fail "after every start failed: status $(cat "$work/status")"
[ "$(starts)" = 3 ] || fail "started $(starts) times, not three"

run "" 0 7
[ "$(cat "$work/status")" = 7 ] || fail "the program's own status 7 came back as $(cat "$work/status")"
[ "$(retries_said)" = 0 ] || fail "the program's own failure was retried"

# Directly, as on a terminal: Wine says nothing, a start it failed ends at
# once with 1.
SILENT=1 run --direct 1 0
[ "$(cat "$work/status")" = 0 ] || fail "direct, after a failed start: status $(cat "$work/status")"
[ "$(starts)" = 2 ] || fail "direct: started $(starts) times"
[ "$(retries_said)" = 1 ] || fail "direct: retries said: $(cat "$work/err")"

SILENT=1 run --direct 0 5
[ "$(cat "$work/status")" = 5 ] || fail "direct: the program's own status 5 came back as $(cat "$work/status")"
[ "$(starts)" = 1 ] || fail "direct: the program's own failure was retried"

((failures == 0)) || exit 1
echo passed
