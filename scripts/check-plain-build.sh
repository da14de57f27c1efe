#!/usr/bin/env bash
# Checks that a plain configure asks only for what it builds. With the test packages' pkg-config
# files and CMake packages hidden from CMake, `cmake -S . -B DIR` must say in one line each which
# optional part is off and which package would bring it, and build the game. Then the console and the
# game alone must configure and build with no pkg-config module and no font at all.
# Usage: scripts/check-plain-build.sh [SCRATCH_DIR]   (default build/plain-check, emptied first)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/setup.sh
scratch=${1:-build/plain-check}
jobs=$(vellora_jobs)
rm -rf "$scratch"
mkdir -p "$scratch/pkgconfig" "$scratch/no-pkgconfig"

fail=0
expect_line() { # LOG PATTERN
  if ! grep -qE "$2" "$1"; then
    echo "plain build: no line matching '$2' in $1" >&2
    fail=1
  fi
}

# What the test packages bring for CMake to find: their pkg-config modules, and their CMake
# packages (<prefix>/cmake/NAME/NAMEConfig.cmake), which CMake is told not to look for.
test_files=$(dpkg -L "${VELLORA_TEST_PACKAGES[@]}" 2>/dev/null || true)
mapfile -t hidden_pc < <(grep -E '\.pc$' <<<"$test_files" | xargs -r -n1 basename | sort -u)
disable=()
while read -r name; do
  [ -n "$name" ] && disable+=("-DCMAKE_DISABLE_FIND_PACKAGE_$name=ON")
done < <(sed -nE 's|.*/cmake/([^/]+)/\1Config\.cmake$|\1|p' <<<"$test_files" | sort -u)
IFS=: read -r -a pc_path <<<"$(pkg-config --variable pc_path pkg-config)"
for dir in "${pc_path[@]}"; do
  for pc in "$dir"/*.pc; do
    [ -e "$pc" ] || continue
    name=$(basename "$pc")
    printf '%s\n' "${hidden_pc[@]}" | grep -qxF "$name" && continue
    [ -e "$scratch/pkgconfig/$name" ] || ln -s "$pc" "$scratch/pkgconfig/$name"
  done
done

log=$scratch/native.log
if ! PKG_CONFIG_LIBDIR="$PWD/$scratch/pkgconfig" cmake -S . -B "$scratch/native" -DCMAKE_BUILD_TYPE=Release \
  "${disable[@]}" >"$log" 2>&1; then
  cat "$log" >&2
  echo "plain build: the configure failed without the test packages" >&2
  exit 1
fi
expect_line "$log" '^-- Tests: off \(install .*libgtest-dev.*\)$'
expect_line "$log" '^-- Tests: off \(install .*libvterm-dev.*\)$'
expect_line "$log" '^-- Fuzzing: off \(.*clang.*\)$'
expect_line "$log" '^-- The page: off \(.*emscripten.*\)$'
expect_line "$log" '^-- The session benchmark: off \(install .*libvterm-dev.*\)$'
# An off line asks to install only what is missing: each package it names is either not installed
# or one of those hidden from this configure.
hidden_packages=$(for p in "${VELLORA_TEST_PACKAGES[@]}"; do
  if dpkg -L "$p" 2>/dev/null | grep -qE '\.pc$|/cmake/([^/]+)/\1Config\.cmake$'; then
    echo "$p"
  fi
done)
while read -r line; do
  asked=${line#*install }
  asked=${asked%%)*}
  asked=${asked%% and *}
  asked=${asked%%,*}
  for p in $asked; do
    if [ -z "$(vellora_missing_packages "$p")" ] && ! grep -qxF "$p" <<<"$hidden_packages"; then
      echo "plain build: '$line' asks to install $p, which is installed" >&2
      fail=1
    fi
  done
done < <(grep -E '^-- .*: off \(.*install ' "$log")
cmake --build "$scratch/native" -j "$jobs" --target vellora >/dev/null
[ -x "$scratch/native/src/vellora" ] || { echo "plain build: no game built" >&2; fail=1; }

# The console and the game on the standard library alone: no pkg-config module, no font.
log=$scratch/pure.log
if ! PKG_CONFIG_LIBDIR="$PWD/$scratch/no-pkgconfig" cmake -S . -B "$scratch/pure" -DVELLORA_NATIVE=OFF \
  -DVELLORA_FONT="$PWD/$scratch/no-such-font.psf" >"$log" 2>&1; then
  cat "$log" >&2
  echo "plain build: the standard-library-only configure failed" >&2
  exit 1
fi
expect_line "$log" '^-- The pixel renderer: off \(install console-data\)$'
cmake --build "$scratch/pure" -j "$jobs" --target vellora_console vellora_game >/dev/null

[ "$fail" -eq 0 ] && echo "plain build: the game builds with the build packages alone"
exit "$fail"
