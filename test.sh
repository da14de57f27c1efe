#!/usr/bin/env bash
# Installs what is missing, builds the test build (AddressSanitizer + UndefinedBehaviorSanitizer)
# and runs the whole suite; then the tone player's tests under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/setup.sh
vellora_install_packages "${VELLORA_BUILD_PACKAGES[@]}" "${VELLORA_TEST_PACKAGES[@]}"
jobs=$(vellora_jobs)

cmake --preset asan
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs"

cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs" --target vellora_tests
TSAN_OPTIONS=halt_on_error=1 build/tsan/tests/vellora_tests --gtest_filter='Tone*:*Tone*'

if [ -x fuzz/run.sh ]; then
  fuzz/run.sh
fi
