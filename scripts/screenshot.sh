#!/usr/bin/env bash
# Makes docs/screenshot.png: the title screen as a real terminal shows it, in an 80x30 xterm with
# the VGA palette on a virtual X display.
# Usage: scripts/screenshot.sh [output.png]
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out=${1:-$root/docs/screenshot.png}
# shellcheck source=scripts/setup.sh
. "$root/scripts/setup.sh"
vellora_install_packages "${VELLORA_BUILD_PACKAGES[@]}" xvfb xterm imagemagick fonts-dejavu-core x11-utils

work=$(mktemp -d)
xvfb_pid=
xterm_pid=
cleanup() {
  [ -n "$xterm_pid" ] && kill "$xterm_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

build=$root/build/screenshot
if ! { cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVELLORA_TESTS=OFF &&
       cmake --build "$build" -j"$(vellora_jobs)" --target vellora; } >"$work/build.log" 2>&1; then
  cat "$work/build.log" >&2
  exit 1
fi
game=$build/src/vellora

# Xvfb picks a free display itself and writes its number to the pipe.
mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
read -r number <"$work/display"
export DISPLAY=:$number

# The game's 16 colours from their definition, in the terminal's (ANSI) order, which swaps blue and
# red, cyan and brown.
mapfile -t game_colours < <(sed -n '/kPalette/,/};/p' "$root/src/screen/palette.h" | grep -o '0x[0-9A-Fa-f]\{6\}' |
  cut -c3-)
ansi=(0 4 2 6 1 5 3 7)
palette=()
for i in $(seq 0 15); do
  palette+=("${game_colours[$((ansi[i % 8] + i / 8 * 8))]}")
done
resources=()
for i in "${!palette[@]}"; do
  resources+=(-xrm "XTerm*color$i: #${palette[$i]}")
done

xterm -geometry 80x30 -fa 'DejaVu Sans Mono' -fs 13 -bg black -fg '#AAAAAA' -cr '#AAAAAA' -bw 0 -b 4 +sb \
  -u8 -title vellora "${resources[@]}" -xrm 'XTerm*cursorBlink: false' \
  -e env TERM=xterm-256color LANG=C.UTF-8 LC_ALL=C.UTF-8 SDL_AUDIODRIVER=dummy "$game" 2>"$work/xterm.log" &
xterm_pid=$!

# The window appears first; the title screen follows once the game has drawn it.
window=
for _ in $(seq 50); do
  window=$(xwininfo -name vellora 2>/dev/null | awk '/Window id:/ {print $4}') || true
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || { echo "the xterm window did not appear" >&2; cat "$work/xterm.log" >&2; exit 1; }
sleep 2

import -window "$window" "png:$work/shot.png"
mkdir -p "$(dirname "$out")"
mv "$work/shot.png" "$out"
echo "wrote $out ($(stat -c %s "$out") bytes)"
