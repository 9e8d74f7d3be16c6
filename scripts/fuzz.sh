#!/usr/bin/env bash
# Builds the fuzz targets of tests/fuzz in a clang tree (build-fuzz) and runs each for a bounded
# time on a copy of its seed corpus, several at once. Usage: scripts/fuzz.sh [seconds] [target...]
# Fails when a target finds a crash, a leak or undefined behaviour: the input is copied into the
# target's corpus (tests/fuzz/corpus/<target>/) to be kept as a regression seed once mended.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/short-root.sh
. scripts/jobs.sh
bash scripts/deps.sh fuzz

SECONDS_EACH="${1:-60}"; [ $# -gt 0 ] && shift
TREE=build-fuzz
# Short working directory of the fuzz build (file names are built on it; scripts/short-root.sh);
# the targets make their own working directories under /tmp and remove them.
ROOT="$(pelvoria_short_root)-fuzz"
RSS_LIMIT_MB=2048
TIMEOUT_S=10
pelvoria_own_dir "$ROOT"
mkdir -p "$ROOT/home" "$ROOT/dev"

cmake -S . -B "$TREE" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
  -DPELVORIA_FUZZ=ON -DPELVORIA_TESTS=OFF -DPELVORIA_BENCH=OFF -DPELVORIA_STRICT=ON \
  -DPELVORIA_HOME="$ROOT/home" -DPELVORIA_DEV_DIR="$ROOT/dev" >/dev/null
cmake --build "$TREE" --target fuzz

if [ $# -gt 0 ]; then
  targets=("$@")
else
  # One target per source, named after it (tests/fuzz/fuzz.cmake).
  mapfile -t targets < <(find tests/fuzz -maxdepth 1 -name 'fuzz_*.cpp' -printf '%f\n' |
                         sed 's/\.cpp$//' | sort)
fi
[ ${#targets[@]} -gt 0 ] || { echo "no fuzz target built" >&2; exit 1; }

RUN="$TREE/fuzz-run"
rm -rf "$RUN"
mkdir -p "$RUN"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

# One target: a copy of its corpus grows under $RUN; the target's standard output is closed.
run_one() {
  local t="$1" seeds="tests/fuzz/corpus/$1" work="$RUN/$1"
  mkdir -p "$work/corpus" "$work/findings"
  [ -d "$seeds" ] && cp -r "$seeds/." "$work/corpus/"
  local rc=0
  "$TREE/fuzz/$t" "$work/corpus" -max_total_time="$SECONDS_EACH" -rss_limit_mb="$RSS_LIMIT_MB" \
    -timeout="$TIMEOUT_S" -close_fd_mask=1 -print_final_stats=1 \
    -artifact_prefix="$work/findings/" >"$work/log" 2>&1 || rc=$?
  echo "$rc" >"$work/rc"
}

jobs_max="$(pelvoria_jobs)"
for t in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs_max" ]; do wait -n || true; done
  run_one "$t" &
done
wait

failed=0
for t in "${targets[@]}"; do
  work="$RUN/$t"
  done_line="$(grep -E '^#[0-9]+[[:space:]]+DONE' "$work/log" | tail -1 || true)"
  echo "$t: ${done_line:-no final stats line: stopped early}"
  findings=("$work"/findings/*)
  if [ "$(cat "$work/rc" 2>/dev/null || echo 1)" -ne 0 ] || [ -e "${findings[0]}" ]; then
    failed=1
    echo "$t FAILED; its log: $work/log" >&2
    grep -E 'ERROR:|SUMMARY:|runtime error' "$work/log" | head -5 >&2 || true
    for f in "${findings[@]}"; do
      [ -e "$f" ] || continue
      mkdir -p "tests/fuzz/corpus/$t"
      cp "$f" "tests/fuzz/corpus/$t/"
      echo "  input kept as tests/fuzz/corpus/$t/$(basename "$f"): mend the fault, then commit it" >&2
    done
  fi
done
exit $failed
