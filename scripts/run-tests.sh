#!/usr/bin/env bash
# run-tests.sh <build folder> <jobs> <rounds> [ctest options...]
#
# Runs the suite of a build once, every test. A test that failed is run again only when it is named
# in scripts/rerunnable-tests.txt (tests that drive a browser or an office suite, each with its
# reason), up to <rounds> more times, and only when every test that failed is named there: any
# other failure fails the run at once. The first run's results stay in <build>/junit.xml (failures
# included), each later round's in <build>/junit-rerun-<round>.xml. The last line printed is
# `re-runs: N (names)`, each test counted once per round it ran again; the names are added to the
# file $ONDIX_RERUN_LOG when it is set (make test counts all its passes there). Exit code 0 only
# when no test outside the list failed and the listed ones passed in the end.
set -u
build=${1:?build folder}
jobs=${2:?jobs}
rounds=${3:?rounds}
shift 3
here=$(cd "$(dirname "$0")" && pwd)
mapfile -t allowed < <(sed -e 's/#.*//' -e 's/[[:space:]]//g' -e '/^$/d' "$here/rerunnable-tests.txt")
cd "$build" || exit 1

# The run's temporary folder is its own: the tests' sandboxes are made in it, and the check after the
# last test (scripts/left-behind.sh) looks at it and the runner's home, so that files other programs
# of the machine write meanwhile in the shared temporary folder are not taken for the tests'.
TMPDIR=$(mktemp -d "${TMPDIR:-/tmp}/ondix-suite.XXXXXX") || exit 1
chmod 755 "$TMPDIR"  # other users of the tests (an unprivileged child of root's) reach their sandboxes
export TMPDIR

# The names of the tests the last ctest run failed ("<number>:<name>" lines).
failedTests() {
  local log=Testing/Temporary/LastTestsFailed.log
  [ -f "$log" ] && sed -n 's/^[0-9]*://p' "$log"
}

isAllowed() {
  local name
  for name in "${allowed[@]}"; do [ "$name" = "$1" ] && return 0; done
  return 1
}

rerun=()
finish() {
  [ -n "${ONDIX_RERUN_LOG:-}" ] && [ ${#rerun[@]} -gt 0 ] && printf '%s\n' "${rerun[@]}" >> "$ONDIX_RERUN_LOG"
  local IFS=' '
  echo "re-runs: ${#rerun[@]} (${rerun[*]})"
  rm -rf "$TMPDIR"
  exit "$1"
}

rm -f Testing/Temporary/LastTestsFailed.log junit-rerun-*.xml
ctest --output-on-failure -j "$jobs" --output-junit junit.xml "$@"
status=$?
[ "$status" -eq 0 ] && finish 0
mapfile -t failed < <(failedTests)
if [ ${#failed[@]} -eq 0 ]; then
  echo "ctest failed (exit code $status) without naming a failed test"
  finish 1
fi
for round in $(seq 1 "$rounds"); do
  outside=()
  for name in "${failed[@]}"; do isAllowed "$name" || outside+=("$name"); done
  if [ ${#outside[@]} -gt 0 ]; then
    echo "Failed, and not to be run again: ${outside[*]}"
    finish 1
  fi
  echo "Run again (round $round of $rounds; they drive other programs, scripts/rerunnable-tests.txt): ${failed[*]}"
  rerun+=("${failed[@]}")
  pattern=$(IFS='|'; echo "${failed[*]}")
  rm -f Testing/Temporary/LastTestsFailed.log
  ctest --output-on-failure -j "$jobs" --output-junit "junit-rerun-$round.xml" "$@" -R "^($pattern)\$"
  [ $? -eq 0 ] && finish 0
  mapfile -t failed < <(failedTests)
  [ ${#failed[@]} -eq 0 ] && finish 1
done
echo "Failed in every round: ${failed[*]}"
finish 1
