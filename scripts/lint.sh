#!/usr/bin/env bash
# Static checks: every source and header formatted as .clang-format has it, then clang-tidy with
# the checks of .clang-tidy over every source of the tree (the compile commands of a configured
# tree, nothing is built), clang's own warnings under the tree's warning flags among them, so a
# warning only clang gives fails too. Any finding fails.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/short-root.sh
. scripts/jobs.sh
bash scripts/deps.sh
bash scripts/check-format.sh
TREE=build-lint
ROOT="$(pelvoria_short_root)-lint"
cmake -S . -B "$TREE" -G Ninja -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
  -DPELVORIA_HOME="$ROOT/home" -DPELVORIA_DEV_DIR="$ROOT/dev" >/dev/null
run-clang-tidy -p "$TREE" -quiet -j "$(pelvoria_jobs)" "$PWD/(src|client|jni|tests|bench)/" > "$TREE/tidy.log" 2>&1 || {
  grep -E "(warning|error):" "$TREE/tidy.log" | sort -u >&2
  echo "clang-tidy found the above" >&2
  exit 1
}
echo "clang-tidy: no findings"
