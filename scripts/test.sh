#!/usr/bin/env bash
# Builds a test tree and runs every test. Usage: scripts/test.sh [sanitizers] [ctest args...]
#   scripts/test.sh                    plain build in build-test
#   scripts/test.sh address,undefined  ASan+UBSan build in build-asan
#   scripts/test.sh thread -L tsan     TSan build in build-tsan (threaded tests only)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh

SAN="${1:-}"; [ $# -gt 0 ] && shift
case "$SAN" in
  "") TREE=build-test ;;
  address,undefined) TREE=build-asan ;;
  thread) TREE=build-tsan ;;
  *) echo "unknown sanitizer set: $SAN" >&2; exit 2 ;;
esac
# Short working and device directories of the test build (file names must stay short). Test
# processes make their own working directories under run/ and remove them; those of processes
# that were killed are swept once they are an hour old.
ROOT="${PELVORIA_TEST_ROOT:-/tmp/pelvoria}-${TREE#build-}"
STALE_MINUTES=60
mkdir -p "$ROOT/home" "$ROOT/dev" "$ROOT/run"
find "$ROOT/run" -mindepth 1 -maxdepth 1 -mmin +"$STALE_MINUTES" -exec rm -rf {} +

cmake -S . -B "$TREE" -G Ninja -DPELVORIA_SANITIZE="$SAN" \
  -DPELVORIA_HOME="$ROOT/home" -DPELVORIA_DEV_DIR="$ROOT/dev" -DPELVORIA_BENCH=OFF -DPELVORIA_STRICT=ON
cmake --build "$TREE"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
ctest --test-dir "$TREE" --output-on-failure -j "$(nproc)" "$@"
