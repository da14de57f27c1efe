#!/usr/bin/env bash
# Builds the release build and the benchmarks, then measures the real program in a pseudo-terminal
# (bytes per changed cell, CPU, memory, waiting, key latency against an ncurses echo floor, start-up),
# the sound (callback CPU, aliasing), the pixel renderer, the window under Xvfb (first frame, CPU
# while waiting, memory, key to picture; beside a minimal SDL2 window's, in turns) and under a
# headless sway (first frame, memory), and the browser build (compressed size, load to the title
# screen). Prints the tables and writes bench/results.json with the commit it measured.
# Benchmarks report; they never fail because a goal is missed.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/setup.sh
vellora_install_packages "${VELLORA_BUILD_PACKAGES[@]}" "${VELLORA_WEB_PACKAGES[@]}" libvterm-dev xvfb xdotool \
  libxtst-dev libxdamage-dev sway grim wtype chromium python3-websockets
jobs=$(vellora_jobs)

# VELLORA_BUILD_DIR measures a release build in another directory instead of the preset's.
build=${VELLORA_BUILD_DIR:-build/release}
if [ -z "${VELLORA_BUILD_DIR:-}" ]; then
  cmake --preset release >/dev/null
else
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DVELLORA_TESTS=OFF >/dev/null
fi
targets=(vellora vellora_bench_session vellora_echo_floor vellora_bench_audio vellora_bench_render
  vellora_bench_window vellora_minimal_window)
cmake --build "$build" -j "$jobs" --target "${targets[@]}" >/dev/null

commit=$(git rev-parse HEAD 2>/dev/null || echo unknown)
if [ "$commit" != unknown ] && ! git diff --quiet HEAD -- src 2>/dev/null; then
  commit="$commit-dirty"
fi

# The sound device is measured with a sound server too. When none is running and PulseAudio is
# installed, a private one with a null sink runs for the length of the benchmark.
server=no
server_pid=
stop_server() { [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null || true; }
trap stop_server EXIT
if command -v pactl >/dev/null 2>&1 && pactl info >/dev/null 2>&1; then
  server=yes
elif command -v pulseaudio >/dev/null 2>&1 && command -v pactl >/dev/null 2>&1; then
  pulseaudio --daemonize=no --exit-idle-time=-1 -n --load=module-null-sink \
    --load=module-native-protocol-unix --log-target=stderr >/dev/null 2>&1 &
  server_pid=$!
  for _ in $(seq 50); do
    pactl info >/dev/null 2>&1 && { server=yes; break; }
    sleep 0.1
  done
fi
# Named outright, so that programs with a runtime folder of their own (on the benchmark's Wayland
# compositor) find it too.
if [ "$server" = yes ] && [ -z "${PULSE_SERVER:-}" ]; then
  PULSE_SERVER=$(pactl info 2>/dev/null | sed -n 's/^Server String: //p')
  [ -n "$PULSE_SERVER" ] && export PULSE_SERVER
fi

"$build/bench/vellora_bench_session" --program "$build/src/vellora" \
  --floor "$build/bench/vellora_echo_floor" --json bench/results.json \
  --commit "$commit" --sound-server "$server"
echo
"$build/bench/vellora_bench_audio"
echo
"$build/bench/vellora_bench_render"
echo
window_json=$(mktemp)
"$build/bench/vellora_bench_window" --program "$build/src/vellora" --minimal "$build/bench/vellora_minimal_window" \
  --runs 7 --json "$window_json"
/usr/bin/python3 - "$window_json" bench/results.json <<'PY'
import json, sys
window = json.load(open(sys.argv[1]))
results = json.load(open(sys.argv[2]))
results["window"] = window
json.dump(results, open(sys.argv[2], "w"), indent=2)
PY
rm -f "$window_json"
echo
./web.sh --build-only >/dev/null
/usr/bin/python3 bench/web_bench.py --site build/web/site --json bench/results.json
echo
echo "written: bench/results.json"
