#!/usr/bin/env bash
# Builds the Debian package from the release build and checks what it holds and what it depends
# on, then runs the packaged program from an unpacked copy.
# Usage: scripts/check-package.sh [BUILD_DIR]   (default build/release, configured and built here)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
jobs=$(nproc 2>/dev/null || echo 2)
cmake --preset release >/dev/null
cmake --build "$build" -j "$jobs" >/dev/null
rm -f "$build"/vellora_*.deb
(cd "$build" && cpack -G DEB >/dev/null 2>&1)
deb=$(ls "$build"/vellora_*.deb)

fail=0
contents=$(dpkg-deb -c "$deb" | awk '{print $NF}')
for wanted in ./usr/bin/vellora ./usr/share/man/man6/vellora.6 ./usr/share/applications/vellora.desktop; do
  if ! grep -qxF "$wanted" <<<"$contents"; then
    echo "package lacks $wanted" >&2
    fail=1
  fi
done
if ! grep -qE '^\./usr/share/icons/hicolor/[0-9]+x[0-9]+/apps/vellora\.png$' <<<"$contents"; then
  echo "package lacks the icon" >&2
  fail=1
fi
depends=$(dpkg-deb -f "$deb" Depends)
depended=$(tr ',' '\n' <<<"$depends" | awk '{print $1}')
for library in libc6 libstdc++6 libncursesw6 libsdl2-2.0-0; do
  if ! grep -qxF "$library" <<<"$depended"; then
    echo "package does not depend on $library: $depends" >&2
    fail=1
  fi
done

unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$deb" "$unpacked"
version=$(grep -m1 -oE 'project\(vellora VERSION [0-9.]+' CMakeLists.txt | awk '{print $3}')
if [ "$("$unpacked/usr/bin/vellora" --version)" != "vellora $version" ]; then
  echo "the packaged program does not report version $version" >&2
  fail=1
fi
if command -v desktop-file-validate >/dev/null 2>&1 && [ -f "$unpacked/usr/share/applications/vellora.desktop" ]; then
  desktop-file-validate "$unpacked/usr/share/applications/vellora.desktop" || fail=1
fi
[ "$fail" -eq 0 ] && echo "package: $(basename "$deb") holds the program, its manual, desktop entry and icon"
exit "$fail"
