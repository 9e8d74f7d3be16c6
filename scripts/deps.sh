#!/usr/bin/env bash
# Installs the build and test dependencies on a Debian machine (as root) when any is missing,
# and netcat-openbsd for the README's example queries (nc).
# Usage: scripts/deps.sh [fuzz]   fuzz: also clang and its fuzzer runtime (scripts/fuzz.sh).
set -euo pipefail
PKGS="cmake ninja-build g++ clang-tidy clang-format libsqlite3-dev libgtest-dev libbenchmark-dev libssl-dev openssl util-linux openjdk-17-jdk-headless netcat-openbsd"
FUZZ_PKGS="clang libclang-rt-14-dev"
[ "${1:-}" = "fuzz" ] && PKGS="$PKGS $FUZZ_PKGS"
missing=""
for p in $PKGS; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
echo "Installing:$missing"
$SUDO apt-get update -q
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q $missing
