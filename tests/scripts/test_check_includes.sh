#!/usr/bin/env bash
# Self-test of scripts/check-includes.sh: on a small tree of its own (a copy of the script beside
# fake src/, client/, tests/, bench/ and jni/ folders) sound includes pass silently, and every
# spelling of a path that reaches a header it may not ("." and ".." parts, "//", an absolute
# path, a path through the checkout's own name, a directive other than a plain include) fails
# with the file and line of the include. Usage: test_check_includes.sh <path of check-includes.sh>
set -uo pipefail
script="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
tree="$work/tree"
failures=0

# put <file> <line>...: writes a file of the fake tree.
put() {
  local file="$tree/$1"
  shift
  mkdir -p "$(dirname "$file")"
  printf '%s\n' "$@" >"$file"
}

# The sound tree: each folder includes what its layer and root allow.
inc='#include'
mkdir -p "$tree/scripts" "$tree/bench" "$tree/jni"
cp "$script" "$tree/scripts/check-includes.sh"
put src/base/Text.h '// text'
put src/base/Text.cpp "$inc \"base/Text.h\"" "$inc <string>" "$inc \"pelvoria_config.h\""
put src/kelsid/worker/PinpadWorker.h '// worker'
put src/kelsid/worker/PinpadWorker.cpp "$inc \"kelsid/worker/PinpadWorker.h\"" "$inc \"base/Text.h\""
put src/kelsid/Glue.h '// glue'
put src/vantor/worker/Worker.h '// worker'
put client/kelsid/Client.h '// client'
put client/kelsid/Client.cpp "$inc \"client/kelsid/Client.h\"" "$inc \"kelsid/worker/PinpadWorker.h\""
put tests/sim/Sim.h '// sim'
put tests/kelsid/test_worker.cpp "$inc \"sim/Sim.h\"" "$inc \"kelsid/worker/PinpadWorker.h\"" \
  "$inc <gtest/gtest.h>"
put jni/kelsid/Bridge.cpp "$inc \"client/kelsid/Client.h\"" "$inc <jni.h>"
put tests/scripts/notes.cmake '# include the groups' '# import nothing'

out="$(bash "$tree/scripts/check-includes.sh" 2>&1)"
rc=$?
if [ $rc -ne 0 ] || [ -n "$out" ]; then
  echo "FAIL: the sound tree is refused (exit $rc):"
  echo "$out"
  failures=$((failures + 1))
fi

# refused <file> <include line> <part of the message>: a case of its own, in a file of its own
# (a number is put before the file's extension); all cases are judged in one run below.
cases=()
refused() {
  local file="${1%.*}$((${#cases[@]} + 1)).${1##*.}"
  put "$file" "$2"
  cases+=("$file:1: $3")
}

worker=kelsid/worker/PinpadWorker.h
angle='is a header of the tree'
quoted='does not name a header from an include root'
spellings=("$worker" "./$worker" "kelsid//worker/PinpadWorker.h" "base/../$worker" "../src/$worker"
           "src/$worker" "../tree/src/$worker" "$tree/src/$worker" "../$worker")
for path in "${spellings[@]}"; do
  refused src/base/Probe.cpp "$inc <$path>" "include <$path> $angle"
  refused src/base/Probe.cpp "$inc \"$path\"" 'src/base may not include kelsid/'
done
for path in "${spellings[@]:1}"; do
  refused src/base/Probe.cpp "$inc \"$path\"" "include \"$path\" $quoted"
done
refused src/base/Probe.cpp "$inc <./pelvoria_config.h>" "include <./pelvoria_config.h> $angle"
refused src/base/Probe.cpp "$inc \"./pelvoria_config.h\"" "include \"./pelvoria_config.h\" $quoted"
refused src/base/Probe.cpp '#include_next <kelsid/worker/PinpadWorker.h>' "include <$worker> $angle"
refused src/base/Probe.cpp '%:include <kelsid/worker/PinpadWorker.h>' "include <$worker> $angle"
refused src/base/Probe.cpp '#import "kelsid/worker/PinpadWorker.h"' 'src/base may not include kelsid/'
refused src/base/Probe.cpp "$inc WORKER_HEADER" 'include names no header by its path'
refused src/base/Probe.cpp "$inc \"Text.h\"" "include \"Text.h\" $quoted"
# Within a program: a lower subfolder reaches a higher one by a detour through its own.
refused src/kelsid/setup/Probe.h "$inc \"kelsid/setup/../worker/PinpadWorker.h\"" \
  'src/kelsid/setup may not include kelsid/worker/'
# The folder of the including file comes first: jni/kelsid/Glue.h, not src/kelsid/Glue.h.
put jni/kelsid/Glue.h '// bridge glue'
refused jni/Probe.cpp "$inc \"kelsid/Glue.h\"" "include \"kelsid/Glue.h\" $quoted"

out="$(bash "$tree/scripts/check-includes.sh" 2>&1)"
rc=$?
if [ $rc -eq 0 ]; then
  echo "FAIL: the tree with the refused includes passes"
  failures=$((failures + 1))
fi
for want in "${cases[@]}"; do
  if [[ "$out" != *"$want"* ]]; then
    echo "FAIL: expected \"$want\""
    failures=$((failures + 1))
  fi
done
if [ $failures -ne 0 ]; then
  echo "check-includes.sh said:"
  echo "$out"
  echo "$failures case(s) failed"
  exit 1
fi
echo "check-includes.sh: sound includes pass, ${#cases[@]} detours are refused"
