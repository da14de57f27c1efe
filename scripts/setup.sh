# Sourced by play.sh, test.sh and bench.sh: installs the Debian packages the build needs, once.
# Usage: vellora_install_packages PACKAGE...

vellora_missing_packages() {
  local missing=()
  local p
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$p")
    fi
  done
  printf '%s\n' "${missing[@]}"
}

vellora_install_packages() {
  local missing
  mapfile -t missing < <(vellora_missing_packages "$@")
  [ "${#missing[@]}" -eq 0 ] && return 0
  [ -n "${missing[0]}" ] || return 0
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null 2>&1 || { echo "need root (or sudo) to install: ${missing[*]}" >&2; return 1; }
    sudo=(sudo)
  fi
  echo "Installing: ${missing[*]}" >&2
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
}

# What building and playing needs.
# console-data ships the VGA font that the window's glyph table is generated from.
VELLORA_BUILD_PACKAGES=(build-essential cmake pkg-config libncurses-dev libsdl2-dev console-data libpng-dev)
# What the browser build needs: Debian's emscripten (and the font the picture is drawn with); the
# site's icons are drawn on the build machine and written with its libpng.
VELLORA_WEB_PACKAGES=(build-essential cmake emscripten console-data python3 libpng-dev)
# What the test suite needs on top.
# dpkg-dev and file: cpack reads the package's dependencies off the binary with dpkg-shlibdeps; the
# package is then checked as Debian (lintian) and software centres (appstream) read it, and the
# Flatpak manifest is read with python3-yaml.
# The window's tests: a private X server typed at with xdotool, and Xlib to read its screen back.
VELLORA_TEST_PACKAGES=(libgtest-dev libgmock-dev libvterm-dev faketime clang libclang-rt-14-dev
  xvfb xdotool libx11-dev dpkg-dev file desktop-file-utils lintian appstream python3-yaml
  # The browser test: headless Chromium over the DevTools protocol; the sound tests record a
  # private PulseAudio server.
  chromium python3-websockets pulseaudio pulseaudio-utils
  # The window's speech test runs a private speech-dispatcher that writes down what it is asked to say.
  speech-dispatcher libspeechd2
  # The window on Wayland: a headless sway, its screenshots (grim) and typing (wtype); the
  # decorations SDL's Wayland windows draw where a compositor wants them drawn by the client.
  sway grim wtype libdecor-0-plugin-1-cairo)

vellora_jobs() { nproc 2>/dev/null || echo 2; }
