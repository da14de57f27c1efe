#!/usr/bin/env bash
# Tries the README's two commands on a fresh Debian 13 ("trixie"), as a new player would: makes a
# minimal Debian 13 with debootstrap in CHROOT_DIR (from the archive this machine's apt already uses),
# clones this checkout's last commit into it, and runs there
#   ./play.sh               in a terminal of 80 x 30: it must build and start the game, which must
#                           show its title, take a key, and end with status 130 on a Ctrl-C at the bet
#   CI=true ./test.sh       with no terminal: every test must pass
# A CHROOT_DIR made by an earlier run is used again (its installed packages save the downloads); the
# clone in it is made afresh each time. Runs as root (or through sudo); takes a while.
# Usage: scripts/check-debian13.sh [CHROOT_DIR]   (default /var/tmp/vellora-debian13)
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
release=trixie
dir=$(realpath -m "${1:-/var/tmp/vellora-debian13}")

if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null 2>&1 || { echo "check-debian13: needs root (or sudo) for debootstrap and chroot" >&2; exit 1; }
  exec sudo "$repo/scripts/check-debian13.sh" "$dir"
fi
case "$dir/" in
  "$repo"/*) echo "check-debian13: make the chroot outside the checkout, not in $dir" >&2; exit 1 ;;
esac
. scripts/setup.sh
vellora_install_packages debootstrap

started=$(date +%s)
step() { echo "== $(date +%T) ($(($(date +%s) - started)) s) $*"; }

# The host's own Debian archive: its "deb" sources as URI SUITE COMPONENTS..., from both the one-line
# and the deb822 formats.
host_sources() {
  local file
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$file" ] || continue
    sed -nE 's/^[[:space:]]*deb[[:space:]]+(\[[^]]*\][[:space:]]+)?([^[:space:]]+)[[:space:]]+(.*)$/\2 \3/p' "$file"
  done
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] || continue
    awk '
      function flush(  u, s, nu, ns, i, j) {
        if (types ~ /(^| )deb( |$)/ && enabled != "no") {
          nu = split(uris, u, " "); ns = split(suites, s, " ")
          for (i = 1; i <= nu; i++) for (j = 1; j <= ns; j++) print u[i], s[j], components
        }
        types = uris = suites = components = enabled = ""
      }
      /^[[:space:]]*#/ { next }
      /^[[:space:]]*$/ { flush(); next }
      { key = tolower($1); sub(/:$/, "", key); $1 = ""; sub(/^ +/, "") }
      key == "types" { types = $0 } key == "uris" { uris = $0 } key == "suites" { suites = $0 }
      key == "components" { components = $0 } key == "enabled" { enabled = tolower($0) }
      END { flush() }' "$file"
  done
}
. /etc/os-release
host_release=${VERSION_CODENAME:-}
# The same archives for Debian 13: the release itself, its updates and its security archive.
mapfile -t sources < <(host_sources | awk -v host="$host_release" -v new="$release" '
  host != "" && ($2 == host || $2 == host "-updates" || $2 == host "-security") { sub("^" host, new, $2); print }')
mirror=$(printf '%s\n' "${sources[@]}" | awk -v new="$release" '$2 == new { print $1; exit }')
if [ -z "$mirror" ]; then
  echo "check-debian13: no Debian archive for '$host_release' in /etc/apt/sources.list or /etc/apt/sources.list.d" >&2
  exit 1
fi

mounted=()
scratch=$(mktemp -d)
cleanup() {
  local status=$? pid
  # Whatever is still running inside (a daemon a package started, a test's server) holds the mounts.
  for pid in /proc/[0-9]*; do
    [ "$(readlink "$pid/root" 2>/dev/null)" = "$dir" ] && kill -TERM "${pid#/proc/}" 2>/dev/null
  done
  sleep 1
  for pid in /proc/[0-9]*; do
    [ "$(readlink "$pid/root" 2>/dev/null)" = "$dir" ] && kill -KILL "${pid#/proc/}" 2>/dev/null
  done
  local i
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    umount "${mounted[i]}" 2>/dev/null || umount -l "${mounted[i]}" || true
  done
  rm -rf "$scratch"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

if [ ! -f "$dir/.vellora-debootstrap-done" ]; then
  if [ -d "$dir" ] && [ -n "$(ls -A "$dir")" ]; then
    echo "check-debian13: $dir is neither empty nor a chroot this script finished making" >&2
    exit 1
  fi
  step "debootstrap --variant=minbase $release $dir $mirror"
  debootstrap --variant=minbase "$release" "$dir" "$mirror"
  touch "$dir/.vellora-debootstrap-done"
else
  step "using the Debian 13 chroot in $dir"
fi
grep -q "VERSION_CODENAME=$release" "$dir/etc/os-release" || {
  echo "check-debian13: $dir is not Debian 13" >&2
  exit 1
}
printf 'deb %s\n' "${sources[@]}" >"$dir/etc/apt/sources.list"
cp /etc/resolv.conf /etc/hosts "$dir/etc/"
# No daemon of an installed package starts inside the chroot; the tests start their own servers.
printf '#!/bin/sh\nexit 101\n' >"$dir/usr/sbin/policy-rc.d"
chmod 755 "$dir/usr/sbin/policy-rc.d"

mount_in() { # TARGET MOUNT-ARGUMENTS...
  local target=$dir$1
  shift
  mountpoint -q "$target" && return 0
  mount "$@" "$target"
  mounted+=("$target")
}
mount_in /proc -t proc proc
mount_in /sys -t sysfs sysfs
mount_in /dev --bind /dev
mount_in /dev/pts --bind /dev/pts
mount_in /dev/shm -t tmpfs -o mode=1777 tmpfs

commit=$(git rev-parse HEAD)
git diff --quiet HEAD || echo "check-debian13: uncommitted changes are not checked, only $commit" >&2
rm -rf "$dir/root/vellora"
git clone -q --no-hardlinks "$repo" "$dir/root/vellora"
git -C "$dir/root/vellora" checkout -q "$commit"
step "cloned $commit into $dir/root/vellora"

# A command in the clone, as a fresh root login would run it.
chroot_command() { # COMMAND
  printf '%q ' chroot "$dir" /usr/bin/env -i HOME=/root USER=root LOGNAME=root LANG=C.UTF-8 \
    TERM=xterm-256color PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    /bin/bash -c "cd /root/vellora && $1"
}
in_chroot() { eval "$(chroot_command "$1")"; }
# The minimal system has what apt needs and no more; a player's also has the git they cloned with.
in_chroot 'apt-get -o DPkg::Lock::Timeout=600 update -qq && DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends git ca-certificates >/dev/null'

step "./play.sh (Debian $(cat "$dir/etc/debian_version"))"
typescript=$dir/root/play.typescript
rm -f "$typescript"
# The keys a player would press, each once the screen asks for it: any key at the title, Ctrl-C at
# the bet, which breaks off the game, and Enter at the end-of-run prompt (again, until the game has
# gone, as the prompt throws away keys typed before it has been seen for a moment).
send_keys() { # PID of the terminal that plays
  local player=$1
  wait_for() {
    until grep -aqF "$1" "$typescript" 2>/dev/null; do
      kill -0 "$player" 2>/dev/null || return 1
      sleep 1
    done
    sleep 1
  }
  wait_for 'VELLORA III for DOS' && printf '\r' &&
    wait_for 'BET?' && printf '\003' &&
    wait_for '*Break*' || true
  while kill -0 "$player" 2>/dev/null; do
    printf '\r'
    sleep 1
  done
}
keys=$scratch/keys
mkfifo "$keys"
timeout 3600 script -qfec "stty rows 30 cols 80; exec $(chroot_command 'exec ./play.sh')" "$typescript" \
  <"$keys" >/dev/null &
player=$!
send_keys "$player" >"$keys"
set +e
wait "$player"
play_status=$?
set -e
if ! grep -aqF 'VELLORA III for DOS' "$typescript" || ! grep -aqF '*Break*' "$typescript"; then
  tail -c 4000 "$typescript" | cat -v >&2
  echo "check-debian13: ./play.sh did not build and start the game (status $play_status)" >&2
  exit 1
fi
# The game's own status for a break is 130.
if [ "$play_status" -ne 130 ]; then
  echo "check-debian13: the game ended with status $play_status after Ctrl-C, not 130" >&2
  exit 1
fi
step "./play.sh built the game; it showed the title, took a bet's Ctrl-C and ended with status 130"

step "CI=true ./test.sh"
in_chroot 'CI=true ./test.sh' </dev/null
step "Debian 13: ./play.sh started the game and CI=true ./test.sh passed on $commit"
