#!/usr/bin/env bash
# Plays 10,000 rounds (or the number given) of the release build from redirected standard input in
# a pseudo-terminal, sound off, and checks that the memory reached after round 100 does not grow
# by the end. Fails when the game stops early or the memory grew.
# Usage: scripts/soak.sh [ROUNDS]    (VELLORA_BUILD_DIR: a release build elsewhere than build/release)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/setup.sh
vellora_install_packages "${VELLORA_BUILD_PACKAGES[@]}" libvterm-dev

build=${VELLORA_BUILD_DIR:-build/release}
if [ -z "${VELLORA_BUILD_DIR:-}" ]; then
  cmake --preset release >/dev/null
else
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DVELLORA_TESTS=OFF >/dev/null
fi
cmake --build "$build" -j "$(vellora_jobs)" --target vellora vellora_bench_session >/dev/null

exec "$build/bench/vellora_bench_session" --program "$build/src/vellora" --soak --rounds "${1:-10000}"
