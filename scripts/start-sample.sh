#!/usr/bin/env bash
# Builds vantor for a local working directory, fills it with the sample configuration and
# starts it in the foreground (Ctrl-C stops it).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh

HOME_DIR="$PWD/sample-home"
# The working directory must be short: fall back to /tmp when the checkout path is long.
[ ${#HOME_DIR} -ge 60 ] && HOME_DIR="/tmp/pelvoria-sample"
mkdir -p "$HOME_DIR"
cmake -S . -B build-sample -G Ninja -DPELVORIA_HOME="$HOME_DIR" -DPELVORIA_TESTS=OFF
cmake --build build-sample
cp -n sample/*.ini "$HOME_DIR"/ 2>/dev/null || true
if [ ! -x build-sample/vantor ]; then
  echo "vantor is not built yet; the core runtime built in build-sample."
  exit 0
fi
echo "Working directory: $HOME_DIR"
exec build-sample/vantor "$@"
