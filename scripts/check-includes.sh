#!/usr/bin/env bash
# Include discipline of the tree. Every quoted include names its folder from one include root:
# src/ (core folders and the programs), the checkout (client/..., bench/...) or tests/; the generated
# pelvoria_config.h is the one bare name. Angle brackets are for the system's and third parties'
# headers only. Fails when
#   - a header's name from its root is the name of another header from another root,
#   - a quoted include has no folder or names no header under a root,
#   - an angle-bracket include names a header of the tree (from a root or from the checkout),
#     which would pass by the layer rules below,
#   - a folder of src/ includes a folder of the same or a higher layer (the order of src/README.md),
#     so that no cycle can form between folders and the core includes no program,
#   - a subfolder of a program includes a subfolder of the same program of the same or a higher
#     layer (the program's own files at its top, its start-up, may include any of them).
# One pass: one find for the headers, one grep for the includes, one awk for the rules.
set -uo pipefail
cd "$(dirname "$0")/.."

# Layers of src/, lowest first: a folder includes only folders of lower layers.
LAYERS="pacc=0 base=0 wire=0 terminal=1 crypto=1 log=2 config=3 db=3 serial=3
        hostlink=4 front=4 vantor=5 kelsid=5"

# Layers of the programs' subfolders, lowest first, by the same rule.
SUBLAYERS="kelsid/setup=0 kelsid/front=1 kelsid/driver=2 kelsid/families=3 kelsid/castles=3
           kelsid/merchant=3 kelsid/bmp=3 kelsid/worker=4
           vantor/setup=0 vantor/pos=1 vantor/front=2 vantor/worker=3 vantor/services=4"

folders=""
for dir in src/*/ src/vantor/*/ src/kelsid/*/; do dir=${dir%/}; folders="$folders ${dir#src/}"; done

# Name of every header from its root: src/x/y.h -> x/y.h, tests/x/y.h -> x/y.h, client/... as is;
# then the paths of src/ and tests/ from the checkout ("= " lines), which an angle bracket reaches too.
{
  find src tests -name '*.h' | sed -E 'p; s#^#= #' | sed -E 's#^(src|tests)/##'
  find client bench jni -name '*.h'
  echo "--includes--"
  grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]' src client tests bench jni 2>/dev/null
} | awk -v layers="$LAYERS $SUBLAYERS" -v folders="$folders" '
  BEGIN {
    n = split(layers, pairs, /[[:space:]]+/)
    for (i = 1; i <= n; i++) if (split(pairs[i], kv, "=") == 2) layer[kv[1]] = kv[2] + 0
    fail = 0
    n = split(folders, dirs, /[[:space:]]+/)
    for (i = 1; i <= n; i++) {
      if (dirs[i] == "") continue
      if (!(dirs[i] in layer)) {
        print "src/" dirs[i] " has no layer in scripts/check-includes.sh" > "/dev/stderr"
        fail = 1
      }
    }
  }
  !in_includes && $0 == "--includes--" { in_includes = 1; next }
  !in_includes && substr($0, 1, 2) == "= " { own[substr($0, 3)] = 1; next }
  !in_includes {
    if ($0 in known && !($0 in dup)) { dup[$0] = 1; dups[++ndup] = $0 }
    known[$0] = 1
    next
  }
  {
    # file:line:text; file names hold no colon.
    c1 = index($0, ":"); file = substr($0, 1, c1 - 1); rest = substr($0, c1 + 1)
    c2 = index(rest, ":"); line = substr(rest, 1, c2 - 1); text = substr(rest, c2 + 1)
    q1 = index(text, "\""); a1 = index(text, "<")
    if (a1 > 0 && (q1 == 0 || a1 < q1)) {
      name = substr(text, a1 + 1); name = substr(name, 1, index(name, ">") - 1)
      if (name in known || name in own || name == "pelvoria_config.h") {
        print file ":" line ": include <" name "> is a header of the tree: quote it" > "/dev/stderr"
        fail = 1
      }
      next
    }
    name = substr(text, q1 + 1); name = substr(name, 1, index(name, "\"") - 1)
    if (name == "pelvoria_config.h") next
    if (index(name, "/") == 0 || !(name in known)) {
      print file ":" line ": include \"" name "\" does not name a header from an include root" > "/dev/stderr"
      fail = 1
    }
    if (substr(file, 1, 4) != "src/") next
    from = substr(file, 5); from = substr(from, 1, index(from, "/") - 1)
    if (!(from in layer) || name !~ /^[a-z]+\//) next
    to = substr(name, 1, index(name, "/") - 1)
    if (to != from && (!(to in layer) || layer[to] >= layer[from])) {
      print file ":" line ": src/" from " may not include " to "/" > "/dev/stderr"
      fail = 1
    }
    # Within a program: the subfolder of the file and the one the include names.
    if (to != from) next
    rest = substr(file, 5 + length(from) + 1)
    if (index(rest, "/") == 0) next
    fromsub = from "/" substr(rest, 1, index(rest, "/") - 1)
    if (!(fromsub in layer)) next
    name2 = substr(name, length(to) + 2)
    tosub = (index(name2, "/") == 0) ? "" : to "/" substr(name2, 1, index(name2, "/") - 1)
    if (tosub == fromsub) next
    if (tosub == "" || !(tosub in layer) || layer[tosub] >= layer[fromsub]) {
      print file ":" line ": src/" fromsub " may not include " (tosub == "" ? to "/" : tosub "/") > "/dev/stderr"
      fail = 1
    }
  }
  END {
    if (ndup > 0) {
      print "headers with the same name under two include roots:" > "/dev/stderr"
      for (i = 1; i <= ndup; i++) print dups[i] > "/dev/stderr"
      fail = 1
    }
    exit fail
  }'
