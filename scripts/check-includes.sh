#!/usr/bin/env bash
# Include discipline of the tree. Every quoted include names its folder from one include root:
# src/ (core folders and the programs), the checkout (client/...) or tests/; the generated
# pelvoria_config.h is the one bare name. Fails when
#   - a header's name from its root is the name of another header from another root,
#   - a quoted include has no folder or names no header under a root,
#   - a core folder includes a program (src/vantor, src/kelsid) or the client libraries.
set -uo pipefail
cd "$(dirname "$0")/.."
fail=0

# Name of every header from its root: src/x/y.h -> x/y.h, tests/x/y.h -> x/y.h, client/... as is.
names() {
  find src tests -name '*.h' | sed -E 's#^(src|tests)/##'
  find client -name '*.h'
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

core_folders=$(find src -mindepth 1 -maxdepth 1 -type d ! -name vantor ! -name kelsid)
if grep -rnE '#[[:space:]]*include[[:space:]]+"(vantor|kelsid|client)/' $core_folders >&2; then
  echo "the core above includes a program" >&2
  fail=1
fi
exit $fail
