#!/usr/bin/env bash
# Builds the project from scratch and runs the plain test stage inside a
# minimal root of Debian 12 or 13, made with mmdebstrap (minbase, no
# /etc/hosts, as a new user's machine would be) from the archives this
# machine's apt already uses. CI runs it for the release the machine is not.
#
#   test-in-debian.sh 12|13 [test.sh stage ...]   (default stage: plain)
#
# The root is cached outside the work tree, in
# ${VSC_ROOT_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/velsoapclient/roots}/debian-N,
# packages installed in it included, so a later run reuses it; remove that
# folder to start again from a fresh root. Each run copies the work tree into
# the root (without build/ and .git) and builds it there from scratch. Needs
# root, or sudo, for mmdebstrap, chroot and the mounts.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
project=$(cd "$here/.." && pwd)

case ${1:-} in
  12) suite=bookworm ;;
  13) suite=trixie ;;
  *) echo "usage: test-in-debian.sh 12|13 [plain|asan|fuzz|tsan ...]" >&2; exit 2 ;;
esac
release=$1
shift
stages=("$@")
[ ${#stages[@]} -gt 0 ] || stages=(plain)

if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then
    exec sudo --preserve-env=VSC_ROOT_CACHE,XDG_CACHE_HOME,HOME bash "$0" "$release" "${stages[@]}"
  fi
  echo "test-in-debian: mmdebstrap, chroot and mount need root: run this as root or install sudo" >&2
  exit 2
fi

start=$SECONDS
cache=${VSC_ROOT_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/velsoapclient/roots}
target=$cache/debian-$release
mkdir -p "$cache"
# One run at a time per root.
exec 9>"$target.lock"
flock 9

if ! command -v mmdebstrap >/dev/null 2>&1; then
  bash "$project/scripts/install-deps.sh" --with-mmdebstrap
fi

# A root is complete once it is renamed into place; a half-made one from an
# interrupted run is made again.
if [ ! -d "$target" ]; then
  echo "=== debian-$release: making a minimal $suite root in $target"
  mapfile -t archives < <(bash "$here/archive-lines.sh" deb "$suite")
  if [ ${#archives[@]} -eq 0 ]; then
    echo "test-in-debian: the system's apt names no archive to make the root from" >&2
    exit 2
  fi
  rm -rf "$target.new"
  mmdebstrap --variant=minbase --include=git,ca-certificates --quiet \
    "$suite" "$target.new" "${archives[@]}"
  rm -f "$target.new/etc/hosts"
  mv "$target.new" "$target"
  echo "=== debian-$release: root made in $(( SECONDS - start ))s"
else
  echo "=== debian-$release: reusing the root in $target"
fi

mounts=()
cleanup() {
  local m
  for (( i=${#mounts[@]}-1; i>=0; i-- )); do
    m=${mounts[$i]}
    umount -R "$m" 2>/dev/null || umount -l "$m" 2>/dev/null || true
  done
}
trap cleanup EXIT
mount_in() {  # mount_in WHAT WHERE [options...]
  local what=$1 where=$target$2
  shift 2
  mkdir -p "$where"
  mount "$@" "$what" "$where"
  mounts+=("$where")
}
mount_in proc /proc -t proc
mount_in /dev /dev --rbind
mount --make-rslave "$target/dev"
# The root's name server is the machine's, so that apt reaches the archives.
cp -L /etc/resolv.conf "$target/etc/resolv.conf"

# The work tree as it is now, uncommitted changes included.
work=$target/work/src
rm -rf "$target/work"
mkdir -p "$work"
tar -C "$project" --exclude=./build --exclude=./.git -cf - . | tar -C "$work" -xf -

echo "=== debian-$release: bash scripts/test.sh ${stages[*]} in the root"
chroot "$target" /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM="${TERM:-dumb}" ${CI:+CI="$CI"} \
  PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
  bash -c 'cd /work/src && bash scripts/test.sh "$@"' test.sh "${stages[@]}"
echo "=== debian-$release: took $(( SECONDS - start ))s"
