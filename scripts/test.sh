#!/usr/bin/env bash
# Builds a test tree and runs its tests with CTest.
# Usage: scripts/test.sh [--san SET] [ctest options...]
#   scripts/test.sh                          plain build in build-test, every test
#   scripts/test.sh -j4 -R Vantor            the same, the options given to ctest
#   scripts/test.sh --san address,undefined  ASan+UBSan build in build-asan
#   scripts/test.sh --san thread -L tsan     TSan build in build-tsan (builds and runs the threaded tests only)
# The set may also stand alone first ("", address,undefined or thread), as in earlier uses.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/short-root.sh
. scripts/jobs.sh

usage() {
  sed -n '3,8p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
}

SAN=""
case "${1-}" in
  --san) [ $# -ge 2 ] || usage; SAN="$2"; shift 2 ;;
  --san=*) SAN="${1#--san=}"; shift ;;
  -h|--help) usage ;;
  ""|address,undefined|thread) if [ $# -gt 0 ]; then SAN="$1"; shift; fi ;;
esac
case "$SAN" in
  "") TREE=build-test ;;
  address,undefined) TREE=build-asan ;;
  thread) TREE=build-tsan ;;
  *) echo "unknown sanitizer set: $SAN (address,undefined or thread)" >&2; exit 2 ;;
esac

bash scripts/deps.sh

# The tree's short working and device directories (scripts/short-root.sh), and run/ where each
# test process makes its working directory or its world. A test holds a lock on the directory
# it made while it lives (tests/support/owned_dir.h): those no living process holds, left by a
# test that was killed, are swept here; those of tests running now, in another ctest of the same
# root too, stay.
ROOT="$(pelvoria_short_root)-${TREE#build-}"
pelvoria_own_dir "$ROOT"
mkdir -p "$ROOT/home" "$ROOT/dev" "$ROOT/run"
for dir in "$ROOT"/run/*/; do
  [ -d "$dir" ] || continue
  flock --nonblock "$dir" rm -rf "$dir" 2>/dev/null || true
done

cmake -S . -B "$TREE" -G Ninja -DPELVORIA_SANITIZE="$SAN" \
  -DPELVORIA_HOME="$ROOT/home" -DPELVORIA_DEV_DIR="$ROOT/dev" -DPELVORIA_BENCH=OFF -DPELVORIA_STRICT=ON
cmake --build "$TREE"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
# The plain tree runs half as many tests again at once as the job bound (scripts/jobs.sh: most of
# them wait), a sanitizer tree, whose tests take the cores far longer, as many as the bound;
# options given after these take their place (-j4 over it).
TEST_JOBS="$(pelvoria_test_jobs)"
[ -z "$SAN" ] || TEST_JOBS="$(pelvoria_jobs)"
ctest --test-dir "$TREE" --output-on-failure -j "$TEST_JOBS" "$@"
