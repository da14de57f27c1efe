#!/usr/bin/env bash
# Installs what is missing, builds the release build and starts the game.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/setup.sh
vellora_install_packages "${VELLORA_BUILD_PACKAGES[@]}"
cmake --preset release >/dev/null
cmake --build --preset release -j "$(vellora_jobs)" >/dev/null
exec build/release/src/vellora
