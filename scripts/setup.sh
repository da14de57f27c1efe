# Sourced by play.sh, test.sh and bench.sh: installs the Debian packages the build needs, once.
# Usage: vellora_install_packages PACKAGE...   (vellora_install_with_fuzzer PACKAGE... adds clang and
# its libFuzzer runtime)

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

# apt and dpkg wait for each other's lock (another install running beside this one) instead of failing.
VELLORA_APT=(apt-get -o DPkg::Lock::Timeout=600 -o Acquire::Retries=3)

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
  if [ -z "${VELLORA_APT_UPDATED:-}" ]; then
    # The package lists' lock has no timeout of its own: an update running beside this one is waited
    # for here, for as long as the dpkg lock would be.
    local attempt output
    for attempt in $(seq 120); do
      if output=$("${sudo[@]}" env DEBIAN_FRONTEND=noninteractive "${VELLORA_APT[@]}" update -qq 2>&1); then
        [ -z "$output" ] || echo "$output" >&2
        break
      fi
      if [ "$attempt" -eq 120 ] || ! grep -q 'Could not get lock' <<<"$output"; then
        echo "$output" >&2
        return 1
      fi
      sleep 5
    done
    VELLORA_APT_UPDATED=yes
  fi
  # A release that lacks a part says so in one line, rather than in apt's words for the first name.
  local absent=() p
  for p in "${missing[@]}"; do
    apt-cache show --no-all-versions "$p" >/dev/null 2>&1 || absent+=("$p")
  done
  if [ "${#absent[@]}" -ne 0 ]; then
    echo "$(vellora_release) has no package ${absent[*]}" >&2
    return 1
  fi
  echo "Installing: ${missing[*]}" >&2
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive "${VELLORA_APT[@]}" install -y -qq --no-install-recommends \
    "${missing[@]}" >&2
}

# The release this runs on, as it names itself: "Debian GNU/Linux 12 (bookworm)".
vellora_release() {
  local PRETTY_NAME=""
  [ -r /etc/os-release ] && . /etc/os-release
  echo "${PRETTY_NAME:-This system}"
}

# libFuzzer's runtime comes apart from clang, in a package named after clang's major version
# (libclang-rt-14-dev on Debian 12, libclang-rt-19-dev on Debian 13): the one of the installed clang.
vellora_clang_runtime_package() {
  local major
  major=$(clang --version 2>/dev/null | sed -nE '1s/.*clang version ([0-9]+)\..*/\1/p')
  if [ -z "$major" ]; then
    echo "clang is not installed, or says no version: its libFuzzer runtime cannot be chosen" >&2
    return 1
  fi
  echo "libclang-rt-$major-dev"
}

# clang (with the rest of PACKAGE...), then the libFuzzer runtime that matches it.
vellora_install_with_fuzzer() { # PACKAGE...
  vellora_install_packages "$@" clang
  local runtime
  runtime=$(vellora_clang_runtime_package)
  vellora_install_packages "$runtime"
}

# What building and playing needs.
# console-data ships the VGA font that the window's glyph table is generated from.
VELLORA_BUILD_PACKAGES=(build-essential cmake pkg-config libncurses-dev libsdl2-dev console-data libpng-dev)
# What the browser build needs: Debian's emscripten (and the font the picture is drawn with); the
# site's icons are drawn on the build machine and written with its libpng.
VELLORA_WEB_PACKAGES=(build-essential cmake emscripten console-data python3 libpng-dev)
# What the test suite needs on top.
# dpkg-dev and file: cpack reads the package's dependencies off the binary with dpkg-shlibdeps; the
# package is then checked as Debian (lintian, and devscripts' hardening-check) and software centres
# (appstream) read it, and the Flatpak manifest is read with python3-yaml. diffoscope shows what
# differs when two builds of the package or the site are not the same.
# The window's tests: a private X server typed at with xdotool, and Xlib to read its screen back.
# clang's libFuzzer runtime follows clang's version: vellora_install_with_fuzzer brings both.
VELLORA_TEST_PACKAGES=(libgtest-dev libgmock-dev libvterm-dev faketime clang
  xvfb xdotool libx11-dev dpkg-dev file desktop-file-utils lintian devscripts appstream python3-yaml
  diffoscope-minimal
  # The browser test: headless Chromium over the DevTools protocol; the sound tests record a
  # private PulseAudio server.
  chromium python3-websockets pulseaudio pulseaudio-utils
  # The window's speech test runs a private speech-dispatcher that writes down what it is asked to say.
  speech-dispatcher libspeechd2
  # The window on Wayland: a headless sway, its screenshots (grim) and typing (wtype); the
  # decorations SDL's Wayland windows draw where a compositor wants them drawn by the client.
  sway grim wtype libdecor-0-plugin-1-cairo)

vellora_jobs() { nproc 2>/dev/null || echo 2; }
