#!/usr/bin/env bash
# Include discipline of the tree. Every quoted include names its folder from one include root:
# src/ (core folders and the programs), the checkout (client/..., bench/...) or tests/; the generated
# pelvoria_config.h is the one bare name. Fails when
#   - a header's name from its root is the name of another header from another root,
#   - a quoted include has no folder or names no header under a root,
#   - a folder of src/ includes a folder of the same or a higher layer (the order of src/README.md),
#     so that no cycle can form between folders and the core includes no program.
set -uo pipefail
cd "$(dirname "$0")/.."
fail=0

# Name of every header from its root: src/x/y.h -> x/y.h, tests/x/y.h -> x/y.h, client/... as is.
names() {
  find src tests -name '*.h' | sed -E 's#^(src|tests)/##'
  find client bench jni -name '*.h'
}
dups=$(names | sort | uniq -d)
if [ -n "$dups" ]; then
  echo "headers with the same name under two include roots:" >&2
  echo "$dups" >&2
  fail=1
fi

known=$(names | sort -u)
while IFS=: read -r file line text; do
  name=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]+"([^"]+)".*/\1/' <<<"$text")
  [ "$name" = "pelvoria_config.h" ] && continue
  if [[ "$name" != */* ]] || ! grep -qxF "$name" <<<"$known"; then
    echo "$file:$line: include \"$name\" does not name a header from an include root" >&2
    fail=1
  fi
done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]+"' src client tests bench jni 2>/dev/null)

# Layers of src/, lowest first: a folder includes only folders of lower layers.
declare -A layer=([pacc]=0 [base]=0 [wire]=0 [crypto]=1 [log]=2 [config]=3 [db]=3 [serial]=3
                  [hostlink]=4 [front]=4 [vantor]=5 [kelsid]=5 [terminal]=1)
for dir in src/*/; do
  from=$(basename "$dir")
  if [ -z "${layer[$from]+x}" ]; then
    echo "src/$from has no layer in scripts/check-includes.sh" >&2; fail=1; continue
  fi
  while IFS=: read -r file line to; do
    [ "$to" = "$from" ] && continue
    if [ -z "${layer[$to]+x}" ] || [ "${layer[$to]}" -ge "${layer[$from]}" ]; then
      echo "$file:$line: src/$from may not include $to/" >&2
      fail=1
    fi
  done < <(grep -rnoE '^[[:space:]]*#[[:space:]]*include[[:space:]]+"[a-z]+/' "$dir" |
           sed -E 's/^([^:]+):([0-9]+):.*"([a-z]+)\/$/\1:\2:\3/')
done
exit $fail
