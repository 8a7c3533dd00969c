#!/usr/bin/env bash
# debian-system.sh: throwaway minimal Debian 12 systems for the package tests. Needs root (debootstrap,
# chroot, mounts) and, the first time, the network.
#   image            prints the path of the cached system image (a minbase debootstrap of bookworm
#                    with its package lists, as a tarball), making it first when it is missing
#   unpack DIR       unpacks the image into the fresh folder DIR
#   run DIR CMD...   runs CMD inside DIR as root, in a mount namespace of its own that holds /proc,
#                    /dev, the host's X socket folder (for a virtual display) and the shared cache of
#                    downloaded packages; the mounts end with CMD, whatever happens to it. CMD starts
#                    with a plain environment (PATH, HOME, LANG): pass more through env(1)
#   remove DIR       removes a system made by unpack (never crossing into a mount)
# The cache folder is NORVO_DEBIAN_CACHE, by default build-cache/debian in the tree; the mirror is
# NORVO_DEBIAN_MIRROR, by default deb.debian.org.
set -euo pipefail

NORVO_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cache="${NORVO_DEBIAN_CACHE:-$NORVO_ROOT/build-cache/debian}"
mirror="${NORVO_DEBIAN_MIRROR:-http://deb.debian.org/debian}"
suite=bookworm
image="$cache/$suite-minbase.tar.gz"

fail() {
  echo "debian-system.sh: $*" >&2
  exit 1
}

[ "$(id -u)" -eq 0 ] || fail "needs root (debootstrap, chroot and mounts)"

# The Debian archive's sources as a fresh system has them: the release, its updates and security.
write_sources() {
  local security="${NORVO_DEBIAN_SECURITY_MIRROR:-http://deb.debian.org/debian-security}"
  cat >"$1/etc/apt/sources.list" <<EOF
deb $mirror $suite main
deb $mirror $suite-updates main
deb $security $suite-security main
EOF
}

# In a chroot no service may start, and the host's name servers answer.
prepare_root() {
  printf '#!/bin/sh\nexit 101\n' >"$1/usr/sbin/policy-rc.d"
  chmod 755 "$1/usr/sbin/policy-rc.d"
  cp -L /etc/resolv.conf "$1/etc/resolv.conf" 2>/dev/null || true
}

make_image() {
  command -v debootstrap >/dev/null || fail "debootstrap is not installed"
  mkdir -p "$cache"
  work=$(mktemp -d "$cache/image.XXXXXX")
  trap 'remove_root "$work/root"; rm -rf "$work"' EXIT
  echo "Making a minimal Debian $suite system in $work (debootstrap, once)" >&2
  if ! debootstrap --variant=minbase "$suite" "$work/root" "$mirror" >"$work/debootstrap.log" 2>&1; then
    tail -n 5 "$work/debootstrap.log" >&2
    fail "debootstrap of $suite from $mirror failed"
  fi
  write_sources "$work/root"
  prepare_root "$work/root"
  run_in "$work/root" apt-get update -qq || fail "apt-get update in the new system failed"
  run_in "$work/root" apt-get clean
  rm -f "$work/root/etc/resolv.conf"
  tar --numeric-owner -C "$work/root" -czf "$work/image.tar.gz" . || fail "cannot pack the image"
  mv "$work/image.tar.gz" "$image"
}

# run_in DIR CMD...: as described for "run" above; with RUN_EXEC set, the command takes this
# process's place (so that its caller may wait for it, or signal it, by this process's id).
run_in() {
  local dir="$1"; shift
  [ -d "$dir/proc" ] || fail "$dir is not a system made by unpack"
  mkdir -p "$cache/archives/partial" "$dir/tmp/.X11-unix"
  # Everything mounted here belongs to this namespace alone and goes when the command ends.
  ${RUN_EXEC:+exec} unshare --mount --propagation private -- /bin/sh -e -c '
    dir="$1" archives="$2"; shift 2
    mount -t proc proc "$dir/proc"
    mount --rbind /dev "$dir/dev"
    [ -d /tmp/.X11-unix ] && mount --bind /tmp/.X11-unix "$dir/tmp/.X11-unix"
    mount --bind "$archives" "$dir/var/cache/apt/archives"
    exec chroot "$dir" /usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin:/usr/games \
      HOME=/root LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive "$@"
  ' run-in "$dir" "$cache/archives" "$@"
}

remove_root() {
  local dir="$1"
  [ -e "$dir" ] || return 0
  # A mount left inside (there should be none: run_in's mounts live in their own namespace) stops
  # the removal rather than letting it reach the host's /dev.
  if grep -q " $(realpath "$dir")/" /proc/self/mounts; then
    fail "$dir still has mounts inside: not removing it"
  fi
  rm -rf --one-file-system "$dir"
}

case "${1:-}" in
  image)
    [ -f "$image" ] || make_image
    echo "$image"
    ;;
  unpack)
    [ $# -eq 2 ] || fail "usage: debian-system.sh unpack DIR"
    [ -f "$image" ] || fail "no image in $cache: run debian-system.sh image first"
    mkdir -p "$2"
    tar --numeric-owner -C "$2" -xzf "$image"
    chmod 755 "$2"  # the system's /, which its users must be able to cross
    prepare_root "$2"
    ;;
  run)
    [ $# -ge 3 ] || fail "usage: debian-system.sh run DIR CMD..."
    shift
    RUN_EXEC=1 run_in "$@"
    ;;
  remove)
    [ $# -eq 2 ] || fail "usage: debian-system.sh remove DIR"
    remove_root "$2"
    ;;
  *)
    echo "usage: debian-system.sh image | unpack DIR | run DIR CMD... | remove DIR" >&2
    exit 2
    ;;
esac
