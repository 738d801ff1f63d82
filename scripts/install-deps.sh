#!/usr/bin/env bash
# Installs every Debian package that the build, the tests, the benchmarks and
# the fuzzers need, on Debian 12 or 13, then fetches the one version of
# Debian's gsoap source package that the build pins (gsoap/SHA256SUMS) into a
# cache outside the work tree. The build compiles the engine and its
# generator soapcpp2 from that source, so no gsoap package is installed.
# Safe to run again: apt-get skips what is already there, and verified
# sources are not fetched twice.
#
#   --with-mmdebstrap   also install mmdebstrap, which scripts/test-in-debian.sh
#                       makes the other release's root with
#
# VSC_GSOAP_SOURCE_CACHE names the source cache; the default is
# ${XDG_CACHE_HOME:-$HOME/.cache}/velsoapclient/gsoap-source.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

# The Debian release whose archive carries the pinned source version. The
# newest release's: it stays in Debian's archive longest.
pinned_suite=trixie

# The same names on Debian 12 and 13; each release's default versions of
# Boost (1.74, 1.83) and clang/llvm (14, 19).
packages=(
  build-essential g++ cmake pkg-config ninja-build
  flex bison
  libssl-dev openssl
  libboost-dev libboost-system-dev
  zlib1g-dev
  googletest libgtest-dev libgmock-dev
  libbenchmark-dev
  libxml2-dev
  clang libclang-rt-dev llvm
  valgrind
  patch xz-utils ca-certificates
)
for arg in "$@"; do
  case $arg in
    --with-mmdebstrap) packages+=(mmdebstrap) ;;
    *) echo "usage: install-deps.sh [--with-mmdebstrap]" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ "${#missing[@]}" -gt 0 ]; then
  SUDO=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
      echo "install-deps: these Debian packages are missing: ${missing[*]}" >&2
      echo "install-deps: run this script as root, or install sudo, or install them yourself:" >&2
      echo "    apt-get install ${missing[*]}" >&2
      exit 2
    fi
    SUDO=(sudo)
  fi
  export DEBIAN_FRONTEND=noninteractive
  "${SUDO[@]}" apt-get update -q
  "${SUDO[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# --- The engine's source --------------------------------------------------
# The build pins the files by checksum (gsoap/SHA256SUMS); this fetches them
# with apt's own source download, through a private apt configuration whose
# deb-src entries are made from the archives the system's apt already names.
# The system's apt configuration is never changed.
pins="$root/gsoap/SHA256SUMS"
cache=${VSC_GSOAP_SOURCE_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/velsoapclient/gsoap-source}
mkdir -p "$cache"

verified() { (cd "$cache" && sha256sum --quiet --strict -c "$pins" >/dev/null 2>&1); }

if verified; then
  exit 0
fi

source_package=$(sed -n 's/.*  \([^_]*\)_[^_]*\.debian\.tar\..*/\1/p' "$pins")
source_version=$(sed -n 's/.*  [^_]*_\([^_]*\)\.debian\.tar\..*/\1/p' "$pins")
if [ -z "$source_package" ] || [ -z "$source_version" ]; then
  echo "install-deps: $pins names no .debian tarball" >&2
  exit 2
fi

apt_dir="$cache/apt"
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
bash "$root/scripts/archive-lines.sh" deb-src "$pinned_suite" > "$apt_dir/sources.list"
if [ ! -s "$apt_dir/sources.list" ]; then
  echo "install-deps: the system's apt names no archive to take the engine's source from" >&2
  exit 2
fi
apt_private=(-o "Dir::Etc::SourceList=$apt_dir/sources.list" -o "Dir::Etc::SourceParts=/nonexistent"
             -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache"
             -o "APT::Sandbox::User=$(id -un)")

echo "install-deps: fetching the source of $source_package $source_version into $cache"
# An archive without source indices (a third-party one) fails its part of the
# update; the download below says whether the source was found.
apt-get "${apt_private[@]}" -q update >"$apt_dir/update.log" 2>&1 \
  || echo "install-deps: some archives gave no source index (see $apt_dir/update.log)"
(cd "$cache" && apt-get "${apt_private[@]}" -q source --download-only "$source_package=$source_version" \
   >"$apt_dir/source.log" 2>&1) || {
  echo "install-deps: apt could not download $source_package $source_version:" >&2
  tail -n 20 "$apt_dir/source.log" >&2
  exit 2
}
if ! verified; then
  echo "install-deps: the downloaded source of $source_package does not match gsoap/SHA256SUMS:" >&2
  (cd "$cache" && sha256sum -c "$pins") >&2 || true
  exit 2
fi
echo "install-deps: engine source verified"
