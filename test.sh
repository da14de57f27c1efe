#!/usr/bin/env bash
# Installs what is missing, builds the test build (AddressSanitizer + UndefinedBehaviorSanitizer)
# and runs the whole suite; then the tone player's tests under ThreadSanitizer. The test presets
# require every test package: a missing one fails the run rather than leaving tests out.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/setup.sh
vellora_install_with_fuzzer "${VELLORA_BUILD_PACKAGES[@]}" "${VELLORA_TEST_PACKAGES[@]}" "${VELLORA_WEB_PACKAGES[@]}"
jobs=$(vellora_jobs)
# The system's sound libraries keep a few allocations for the life of the process.
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"

cmake --preset asan
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs"

# The browser build, played in headless Chromium; its canvas is compared with the native reference
# pictures of the asan build.
./web.sh --build-only
/usr/bin/python3 tests/web/browser_test.py --site build/web/site --reference build/asan/tests/web/vellora_web_reference
# The hidden reader: what a screen reader is given, and a whole game played from it alone.
/usr/bin/python3 tests/web/reader_test.py --site build/web/site --reference build/asan/tests/web/vellora_web_reference
# Installed and offline: the manifest, the service worker, a build served later.
/usr/bin/python3 tests/web/offline_test.py --site build/web/site --reference build/asan/tests/web/vellora_web_reference
# On a phone, in portrait and landscape, played by tapping the on-screen keypad alone, also in large
# print; a narrow desktop window.
/usr/bin/python3 tests/web/phone_test.py --site build/web/site --reference build/asan/tests/web/vellora_web_reference

cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs" --target vellora_tests vellora_window_tests
TSAN_OPTIONS=halt_on_error=1 build/tsan/tests/vellora_tests --gtest_filter='Tone*:*Tone*:Speaker*'
TSAN_OPTIONS=halt_on_error=1 build/tsan/tests/window/vellora_window_tests --gtest_filter='Handover*'

# The game built with link-time optimisation: no two definitions of one name anywhere in it.
cmake --preset lto >/dev/null
cmake --build --preset lto -j "$jobs" --target vellora

if [ -x fuzz/run.sh ]; then
  fuzz/run.sh
fi

# The Debian package from the release build: what it holds and what it depends on, and that its
# program is hardened.
scripts/check-package.sh
# The same package and site from a copy in another folder, byte for byte.
scripts/check-reproducible.sh

# A plain configure with the test packages hidden from CMake still builds the game, and says what is off.
scripts/check-plain-build.sh
