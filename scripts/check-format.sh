#!/usr/bin/env bash
# Fails on any C++ source or header of the tree that the tree's .clang-format would change, and
# names each (`clang-format -i <file>` formats it).
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files -- '*.cpp' '*.h' | grep -E '^(src|client|jni|tests|bench)/')
out="$(clang-format --dry-run "${files[@]}" 2>&1)" || {
  echo "$out" >&2
  echo "clang-format could not check the tree" >&2
  exit 1
}
report="$(grep -E '^[^ ]+:[0-9]+:[0-9]+: (warning|error):' <<<"$out" | cut -d: -f1 | sort -u || true)"
if [ -n "$report" ]; then
  echo "$report" >&2
  echo "the files above differ from .clang-format (clang-format -i <file>)" >&2
  exit 1
fi
echo "clang-format: ${#files[@]} files as .clang-format has them"
