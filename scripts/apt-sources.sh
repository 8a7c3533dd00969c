# shellcheck shell=bash
# Debian's source packages through apt: the archive's source entries turned on when needed, apt-get
# update that waits for another apt run, and the versions of a source package apt knows.
# Sourced after common.sh (norvo_as_root); depends on apt and dpkg.

# Lets apt-get fetch source packages: adds deb-src to the Debian sources, once. Returns 0 when the
# sources changed (an apt-get update is due), 1 when they already allowed it.
norvo_enable_deb_src() {
  local deb822=/etc/apt/sources.list.d/debian.sources
  if [ -f "$deb822" ]; then
    grep -qE '^Types:.*deb-src' "$deb822" && return 1
    norvo_as_root sed -i -E 's/^Types:[[:space:]]*deb[[:space:]]*$/Types: deb deb-src/' "$deb822"
    return 0
  fi
  local list=/etc/apt/sources.list.d/norvo-deb-src.list
  [ -f "$list" ] && return 1
  grep -qE '^deb-src ' /etc/apt/sources.list 2>/dev/null && return 1
  sed -n -E 's/^deb /deb-src /p' /etc/apt/sources.list 2>/dev/null | norvo_as_root tee "$list" >/dev/null
  return 0
}

# apt-get update, waiting for another apt run that holds the lists lock.
norvo_apt_update() {
  local _
  for _ in 1 2 3 4 5 6; do
    norvo_as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 update -qq && return 0
    sleep 20
  done
  return 1
}

# norvo_source_versions PACKAGE: the versions of Debian's source package PACKAGE that apt knows,
# newest first, one a line; nothing when apt knows none.
norvo_source_versions() {
  local versions=() v i j t
  mapfile -t versions < <(apt-cache showsrc "$1" 2>/dev/null | sed -n -E 's/^Version: *//p' | sort -u)
  for ((i = 1; i < ${#versions[@]}; i++)); do
    for ((j = i; j > 0; j--)); do
      dpkg --compare-versions "${versions[j - 1]}" lt "${versions[j]}" || break
      t=${versions[j]}; versions[j]=${versions[j - 1]}; versions[j - 1]=$t
    done
  done
  for v in "${versions[@]}"; do echo "$v"; done
}

# norvo_source_entries PACKAGE...: when apt knows no source of one of the PACKAGEs, turns the source
# entries on and updates apt's lists (as root: done before a run under sudo goes on as its user). A
# source that still cannot be had is left for whoever fetches it to report.
norvo_source_entries() {
  local package
  for package in "$@"; do
    [ -n "$(norvo_source_versions "$package")" ] && continue
    norvo_enable_deb_src || true
    norvo_apt_update >&2 || true
    return 0
  done
}
