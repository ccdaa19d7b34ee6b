#!/usr/bin/env bash
# Runs every benchmark built under <build>/bench; those that show windows run on a virtual display.
# The reading soak lasts SOAK_MINUTES (60 unless set).
set -euo pipefail
SCRIPTS="$(cd "$(dirname "$0")" && pwd)"
BUILD=${1:-build}
cd "$BUILD/bench" 2>/dev/null || { echo "no benchmarks built"; exit 0; }
export ONDIX_BIN_DIR="$(cd ../bin && pwd)"
for b in ./*; do
  [ -x "$b" ] && [ -f "$b" ] || continue
  echo "== ${b#./}"
  args=()
  [ "${b#./}" = reading_soak_bench ] && args=("${SOAK_MINUTES:-60}")
  "$SCRIPTS/with-display.sh" "$b" "${args[@]}" 2>&1 || echo "(failed: $?)"
done
