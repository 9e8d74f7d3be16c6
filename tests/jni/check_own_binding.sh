#!/usr/bin/env bash
# Fails when a shared library calls one of its own exported functions through the dynamic
# linker (a PLT or GOT relocation against a name it defines): such a call would bind to a
# same-named function of another library loaded first, e.g. a JNI bridge's wrapper bearing the
# name of a client-library entry. Usage: check_own_binding.sh <library>...
set -uo pipefail
fail=0
for lib in "$@"; do
  defined=$(nm -D --defined-only "$lib" | awk '$2 == "T" || $2 == "W" { print $3 }' | sort -u)
  relocated=$(readelf -rW "$lib" | awk '/JUMP_SLOT|GLOB_DAT|R_X86_64_64/ { print $5 }' |
              sed 's/@.*//' | sort -u)
  own=$(comm -12 <(echo "$defined") <(echo "$relocated"))
  if [ -n "$own" ]; then
    echo "$lib binds its own functions through the dynamic linker:" $own
    fail=1
  fi
done
exit $fail
