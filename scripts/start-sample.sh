#!/usr/bin/env bash
# Builds the servers for a local working directory, fills it with the sample configuration and
# starts them: kelsid in the background, vantor in the foreground (Ctrl-C stops both).
# `start-sample.sh vantor` or `start-sample.sh kelsid` runs that one server alone in the
# foreground; further arguments go to the server.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh

. scripts/short-root.sh
HOME_DIR="$PWD/sample-home"
# The working directory must be short: when the checkout path is long, fall back to this user's
# and this checkout's own directory under /tmp, beside the test trees' (scripts/short-root.sh).
[ ${#HOME_DIR} -ge 60 ] && HOME_DIR="$(pelvoria_short_root)-sample"
pelvoria_own_dir "$HOME_DIR"
cmake -S . -B build-sample -G Ninja -DPELVORIA_HOME="$HOME_DIR" -DPELVORIA_TESTS=OFF
cmake --build build-sample
cp -n sample/*.ini "$HOME_DIR"/ 2>/dev/null || true
echo "Working directory: $HOME_DIR"

case "${1:-}" in
  vantor|kelsid)
    program="$1"
    shift
    exec "build-sample/$program" "$@"
    ;;
esac

build-sample/kelsid "$@" >"$HOME_DIR/kelsid.out" 2>&1 &
KELSID_PID=$!
trap 'kill "$KELSID_PID" 2>/dev/null || true' EXIT
echo "kelsid started (pid $KELSID_PID, console in $HOME_DIR/kelsid.out)"
build-sample/vantor "$@"
