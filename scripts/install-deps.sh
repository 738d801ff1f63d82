#!/usr/bin/env bash
# Installs every Debian package that the build, the tests, the benchmarks and
# the fuzzers need. Safe to run again: apt-get skips what is already there.
set -euo pipefail

packages=(
  build-essential g++ cmake pkg-config ninja-build
  gsoap libgsoap-dev
  libssl-dev openssl
  libboost-dev libboost-system-dev
  zlib1g-dev
  googletest libgtest-dev libgmock-dev
  libbenchmark-dev
  libxml2-dev
  clang libclang-rt-dev
  valgrind
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ "${#missing[@]}" -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
