#!/usr/bin/env bash
# Include discipline of the tree. Every quoted include names its folder from one include root:
# src/ (core folders and the programs), the checkout (client/..., bench/...) or tests/; the generated
# pelvoria_config.h is the one bare name. Angle brackets are for the system's and third parties'
# headers only. Each include is first resolved to the file it names, as the compiler would find it
# (from the including file's folder, then src/, tests/ and the checkout; ".", ".." and "//" folded,
# an absolute path taken from the checkout), so no spelling of a path gets round the rules. Fails when
#   - a header's name from its root is the name of another header from another root,
#   - a quoted include has no folder or is not the name from its root of the header it resolves to,
#   - an angle-bracket include resolves to a header of the tree (or to pelvoria_config.h),
#     which would pass by the layer rules below,
#   - an include names its header otherwise than by a quoted or angle-bracket path (a macro),
#   - a folder of src/ includes a folder of the same or a higher layer (the order of src/README.md),
#     so that no cycle can form between folders and the core includes no program,
#   - a subfolder of a program includes a subfolder of the same program of the same or a higher
#     layer (the program's own files at its top, its start-up, may include any of them).
# One pass: one find for the headers, one grep for the includes, one awk for the rules.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1

# Layers of src/, lowest first: a folder includes only folders of lower layers.
LAYERS="pacc=0 base=0 wire=0 terminal=1 crypto=1 log=2 config=3 db=3 serial=3
        hostlink=4 front=4 vantor=5 kelsid=5"

# Layers of the programs' subfolders, lowest first, by the same rule.
SUBLAYERS="kelsid/setup=0 kelsid/front=1 kelsid/driver=2 kelsid/families=3 kelsid/castles=3
           kelsid/merchant=3 kelsid/bmp=3 kelsid/worker=4
           vantor/setup=0 vantor/pos=1 vantor/front=2 vantor/worker=3 vantor/services=4"

folders=""
for dir in src/*/ src/vantor/*/ src/kelsid/*/; do dir=${dir%/}; folders="$folders ${dir#src/}"; done

# Every header of the tree by its path from the checkout, then every include line (file:line:text).
{
  find src tests client bench jni -name '*.h'
  echo "--includes--"
  grep -rnE '^[[:space:]]*(#|%:)[[:space:]]*(include|include_next|import)([^[:alnum:]_]|$)' \
    src client tests bench jni 2>/dev/null
} | awk -v layers="$LAYERS $SUBLAYERS" -v folders="$folders" -v top="$(pwd -P)" -v ltop="$PWD" '
  # Name of a header from its root: src/x/y.h -> x/y.h, tests/x/y.h -> x/y.h, client/... as is.
  function rootname(path) {
    if (path ~ /^(src|tests)\//) return substr(path, index(path, "/") + 1)
    return path
  }
  # Absolute path with ".", ".." and empty parts folded (".." above / stays at /).
  function fold(path,   n, parts, i, depth, kept, out) {
    n = split(path, parts, "/")
    depth = 0
    for (i = 1; i <= n; i++) {
      if (parts[i] == "" || parts[i] == ".") continue
      if (parts[i] == "..") { if (depth > 0) depth--; continue }
      kept[++depth] = parts[i]
    }
    out = ""
    for (i = 1; i <= depth; i++) out = out "/" kept[i]
    return out == "" ? "/" : out
  }
  # The path from the checkout that include name reaches from folder base of the checkout ("" for
  # the checkout itself), or "" when it leaves the checkout. A name the compiler takes as absolute
  # is taken from the checkout under its physical or its logical path.
  function reach(base, name,   path) {
    path = (substr(name, 1, 1) == "/") ? fold(name) : fold(top "/" base "/" name)
    if (substr(path, 1, length(top) + 1) == top "/") return substr(path, length(top) + 2)
    if (substr(path, 1, length(ltop) + 1) == ltop "/") return substr(path, length(ltop) + 2)
    return ""
  }
  # The header of the tree that include name of file names: from the folder of the file, then from
  # each include root of the build; "pelvoria_config.h" for the generated header; "" for none.
  function resolve(file, name,   dir, r, i, bases, path) {
    dir = file; sub(/\/[^\/]*$/, "", dir)
    bases[1] = dir; bases[2] = "src"; bases[3] = "tests"; bases[4] = ""
    for (i = 1; i <= 4; i++) {
      path = reach(bases[i], name)
      if (path in tree) return path
    }
    r = fold("/" name)
    if (r ~ /\/pelvoria_config\.h$/) return "pelvoria_config.h"
    return ""
  }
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
  !in_includes {
    tree[$0] = 1
    name = rootname($0)
    if (name in known && !(name in dup)) { dup[name] = 1; dups[++ndup] = name }
    known[name] = 1
    next
  }
  {
    # file:line:text; file names hold no colon.
    c1 = index($0, ":"); file = substr($0, 1, c1 - 1); rest = substr($0, c1 + 1)
    c2 = index(rest, ":"); line = substr(rest, 1, c2 - 1); text = substr(rest, c2 + 1)
    match(text, /^[[:space:]]*(#|%:)[[:space:]]*/)
    hash = index(substr(text, 1, RLENGTH), "#") > 0
    text = substr(text, RLENGTH + 1)
    match(text, /^[a-z_]+/)
    keyword = substr(text, 1, RLENGTH)
    text = substr(text, RLENGTH + 1); sub(/^[[:space:]]+/, "", text)
    open = substr(text, 1, 1)
    # Outside C and C++ files only the plain include of a path is judged (not "# include the...").
    plain = hash && keyword == "include" && (open == "<" || open == "\"")
    if (!plain && file !~ /\.(h|hh|hpp|c|cc|cpp|cxx|inc|ipp)$/) next
    if (open != "<" && open != "\"") {
      print file ":" line ": include names no header by its path: write the path in quotes" > "/dev/stderr"
      fail = 1
      next
    }
    shut = (open == "<") ? ">" : "\""
    name = substr(text, 2); name = substr(name, 1, index(name, shut) - 1)
    found = resolve(file, name)
    if (open == "<") {
      if (found != "" || name in known || name == "pelvoria_config.h") {
        shown = (found == "" || found == name || rootname(found) == name) ? "" : " (" found ")"
        print file ":" line ": include <" name "> is a header of the tree" shown ": quote it" > "/dev/stderr"
        fail = 1
      }
      next
    }
    if (name == "pelvoria_config.h") next
    if (index(name, "/") == 0 || !(name in known) || found == "" || rootname(found) != name) {
      print file ":" line ": include \"" name "\" does not name a header from an include root" > "/dev/stderr"
      fail = 1
    }
    # The layers judge the header the include reaches, however its path is written.
    if (found != "") name = rootname(found)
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
