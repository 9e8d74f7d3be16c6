# Sourced by the scripts that configure a tree of their own: the root of the short directories
# (working directory, device directory, test working directories) such a tree is built on. File
# names are built on the working directory into 100-character buffers, so the root stays short
# and under /tmp rather than inside the checkout. It is this user's and this checkout's own:
# $PELVORIA_TEST_ROOT when set, else /tmp/pelvoria-<uid>-<8 hex digits of the checkout's path>,
# so two users or two checkouts never share one.

# Prints the root for the checkout in the current directory.
pelvoria_short_root() {
  if [ -n "${PELVORIA_TEST_ROOT:-}" ]; then
    printf '%s\n' "$PELVORIA_TEST_ROOT"
    return
  fi
  local digest
  digest="$(pwd -P | sha256sum | cut -c1-8)"
  printf '/tmp/pelvoria-%s-%s\n' "$(id -u)" "$digest"
}

# Makes directory dir (and its parents) unless it exists; fails when it belongs to another user,
# who may have made it first under the same name.
pelvoria_own_dir() {
  mkdir -p "$1"
  if [ ! -O "$1" ]; then
    echo "$1 belongs to another user: set PELVORIA_TEST_ROOT to a directory of your own" >&2
    return 1
  fi
}
