#!/usr/bin/env bash
# Builds the browser build (WebAssembly, with Debian's emscripten) into build/web/site and serves it
# on http://127.0.0.1:8080/. The site is static: any plain file server will serve it as well. Served
# over https or from 127.0.0.1, it installs as an app and plays offline after one visit.
#   ./web.sh               build, then serve until Ctrl-C (VELLORA_WEB_PORT picks another port)
#   ./web.sh --build-only  build only
set -euo pipefail
cd "$(dirname "$0")"
. scripts/setup.sh

build_only=no
case "${1:-}" in
  --build-only) build_only=yes ;;
  "") ;;
  *) echo "usage: $0 [--build-only]" >&2; exit 2 ;;
esac

vellora_install_packages "${VELLORA_WEB_PACKAGES[@]}"
# Debian's emscripten finds its acorn through Node's module path.
export NODE_PATH=/usr/share/nodejs
cmake --preset web >/dev/null
cmake --build --preset web -j "$(vellora_jobs)" >/dev/null
site=build/web/site
echo "built: $site/ ($(ls "$site" | tr '\n' ' '))"
[ "$build_only" = yes ] && exit 0

port=${VELLORA_WEB_PORT:-8080}
echo "Vellora in a browser: http://127.0.0.1:$port/   (Ctrl-C stops the server)"
exec python3 -m http.server "$port" --bind 127.0.0.1 --directory "$site"
