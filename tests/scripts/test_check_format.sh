#!/usr/bin/env bash
# Self-test of scripts/check-format.sh: on a small git tree of its own (a copy of the script and
# of the tree's .clang-format beside a few sources) a tree with a file clang-format would change
# fails, naming that file and no other, and the same tree once the file is formatted passes.
# Usage: test_check_format.sh <path of check-format.sh> <path of .clang-format>
set -uo pipefail
script="$1"
style="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
tree="$work/tree"
failures=0

fail() {
  echo "FAIL: $1"
  failures=$((failures + 1))
}

mkdir -p "$tree/scripts" "$tree/src/base" "$tree/tests/base"
cp "$script" "$tree/scripts/check-format.sh"
cp "$style" "$tree/.clang-format"
printf '%s\n' '// sound' 'int sound(int value) {' '    return value + 1;' '}' >"$tree/src/base/Sound.cpp"
printf '%s\n' '// shapeless' 'int  shapeless( int value ){return value+1;}' >"$tree/tests/base/Shapeless.cpp"
git -C "$tree" init -q
git -C "$tree" add -A

# check <case>: runs the script in the tree; sets out and rc.
check() {
  out="$(bash "$tree/scripts/check-format.sh" 2>&1)"
  rc=$?
}

check
if [ $rc -eq 0 ]; then fail "a tree with an unformatted file passes (exit 0)"; fi
if [[ "$out" != *"tests/base/Shapeless.cpp"* ]]; then fail "the unformatted file is not named"; fi
if [[ "$out" == *"src/base/Sound.cpp"* ]]; then fail "a formatted file is named"; fi
unformatted="$out"

clang-format -i "$tree/tests/base/Shapeless.cpp"
check
if [ $rc -ne 0 ]; then fail "the formatted tree fails (exit $rc)"; fi
if [[ "$out" == *"Shapeless.cpp"* ]]; then fail "a formatted tree still names a file"; fi

if [ $failures -ne 0 ]; then
  echo "check-format.sh said on the unformatted tree:"
  echo "$unformatted"
  echo "and on the formatted tree:"
  echo "$out"
  echo "$failures case(s) failed"
  exit 1
fi
echo "check-format.sh: an unformatted file fails and is named, a formatted tree passes"
