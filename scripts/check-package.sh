#!/usr/bin/env bash
# Builds the Debian package from the release build and checks what it holds and what it depends
# on, then runs the packaged program from an unpacked copy; checks that the program is hardened as
# Debian's hardening-check sees it, its desktop entry and metainfo as desktops and software centres
# read them, the package as Debian's lintian does, and that the Flatpak manifest reads.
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
id=io.github.vellora.Vellora

fail=0
contents=$(dpkg-deb -c "$deb" | awk '{print $NF}')
# Debian's games go to /usr/games, and nothing of the game to /usr/bin.
for wanted in ./usr/games/vellora ./usr/share/man/man6/vellora.6.gz ./usr/share/applications/$id.desktop \
  ./usr/share/metainfo/$id.metainfo.xml ./usr/share/doc/vellora/copyright ./usr/share/doc/vellora/changelog.gz; do
  if ! grep -qxF "$wanted" <<<"$contents"; then
    echo "package lacks $wanted" >&2
    fail=1
  fi
done
if grep -q '^\./usr/bin/' <<<"$contents"; then
  echo "package puts a program in /usr/bin: $(grep '^\./usr/bin/' <<<"$contents" | tr '\n' ' ')" >&2
  fail=1
fi
if ! grep -qE "^\./usr/share/icons/hicolor/[0-9]+x[0-9]+/apps/$id\.png\$" <<<"$contents"; then
  echo "package lacks the icon $id.png" >&2
  fail=1
fi
depends=$(dpkg-deb -f "$deb" Depends)
depended=$(tr ',' '\n' <<<"$depends" | awk '{print $1}')
# The C++ runtime is linked into the game (src/runner/CMakeLists.txt), so libstdc++6 is not among them.
for library in libc6 libncursesw6 libsdl2-2.0-0; do
  if ! grep -qxF "$library" <<<"$depended"; then
    echo "package does not depend on $library: $depends" >&2
    fail=1
  fi
done

unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$deb" "$unpacked"
version=$(grep -m1 -oE 'project\(vellora VERSION [0-9.]+' CMakeLists.txt | awk '{print $3}')
if [ "$("$unpacked/usr/games/vellora" --version 2>&1)" != "vellora $version" ]; then
  echo "the packaged program does not report version $version" >&2
  fail=1
fi
if ! gzip -dc "$unpacked/usr/share/man/man6/vellora.6.gz" | sed -n 1p | grep -qF "\"Vellora $version\""; then
  echo "the packaged manual does not name version $version" >&2
  fail=1
fi

# Hardened as Debian builds its packages. Debian 12's C start-up files carry no mark of indirect
# branch tracking, so the linker leaves it off every program linked here, whatever the game's own
# code is compiled with: the control-flow line is shown, not required. Branch protection (BTI and
# pointer authentication) is arm64's, which newer hardening-checks (Debian 13's) ask of every
# architecture: shown too, and required only where the machine has it.
not_required=(--nocfprotection)
checks=$(hardening-check --help 2>&1 || true)
if [ "$(dpkg --print-architecture)" != arm64 ] && [[ $checks == *--nobranchprotection* ]]; then
  not_required+=(--nobranchprotection)
fi
hardening-check "${not_required[@]}" "$unpacked/usr/games/vellora" || fail=1

desktop=$unpacked/usr/share/applications/$id.desktop
metainfo=$unpacked/usr/share/metainfo/$id.metainfo.xml
if [ -f "$desktop" ]; then
  desktop-file-validate "$desktop" || fail=1
  # The entry starts the packaged program, found on the PATH that has /usr/games, with the icon of
  # the same name.
  command=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop" | head -n 1)
  if [ -z "$command" ] || [ ! -x "$unpacked/usr/games/$command" ]; then
    echo "the desktop entry does not start the packaged game: Exec=$command" >&2
    fail=1
  fi
  if ! grep -qxF "Icon=$id" "$desktop"; then
    echo "the desktop entry does not name the icon $id" >&2
    fail=1
  fi
fi
if [ -f "$metainfo" ]; then
  appstreamcli validate --no-net "$metainfo" || fail=1
  if ! grep -qF "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo"; then
    echo "the metainfo does not launch $id.desktop" >&2
    fail=1
  fi
  # The screenshots are the ones in docs/, published from there.
  for image in $(grep -oE '<image[^>]*>[^<]+' "$metainfo" | sed 's/.*>//'); do
    if [ ! -f "docs/$(basename "$image")" ]; then
      echo "the metainfo shows a screenshot that docs/ does not hold: $image" >&2
      fail=1
    fi
  done
  release=$(grep -m1 -oE '<release version="[^"]+"' "$metainfo" | cut -d'"' -f2)
  if [ "$release" != "$version" ]; then
    echo "the metainfo's latest release is $release, not $version" >&2
    fail=1
  fi
fi

# lintian fails on errors and on any hardening tag; what else it says is shown.
lintian_tags=$(lintian --fail-on error --display-info "$deb" 2> >(grep -v 'running with root privileges' >&2)) || fail=1
[ -z "$lintian_tags" ] || printf '%s\n' "$lintian_tags"
if grep -q ' hardening-' <<<"$lintian_tags"; then
  echo "lintian finds the packaged program not hardened" >&2
  fail=1
fi

python3 - "flatpak/$id.yml" "$id" <<'EOF' || fail=1
import sys
import yaml

path, app_id = sys.argv[1], sys.argv[2]
manifest = yaml.safe_load(open(path))
args = manifest.get("finish-args", [])
module = manifest["modules"][-1]
problems = [what for what, bad in [
    ("id is not " + app_id, manifest.get("id") != app_id),
    ("the runtime is not the freedesktop platform", manifest.get("runtime") != "org.freedesktop.Platform"
     or manifest.get("sdk") != "org.freedesktop.Sdk" or not manifest.get("runtime-version")),
    ("the command is not vellora", manifest.get("command") != "vellora"),
    ("a socket is missing", not {"--socket=wayland", "--socket=fallback-x11", "--socket=pulseaudio"} <= set(args)),
    ("it asks for files", any(a.startswith(("--filesystem", "--persist")) for a in args)),
    ("the game is not built with cmake from this checkout", not module.get("buildsystem", "").startswith("cmake")
     or not any(s.get("type") == "dir" for s in module.get("sources", []))),
] if bad]
for problem in problems:
    print("flatpak manifest %s: %s" % (path, problem), file=sys.stderr)
sys.exit(1 if problems else 0)
EOF

[ "$fail" -eq 0 ] && echo "package: $(basename "$deb") holds the game in /usr/games, its manual, desktop entry, metainfo and icon"
exit "$fail"
