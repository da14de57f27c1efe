#!/usr/bin/env bash
# Checks that the Debian package and the site are reproducible: built from a copy of this checkout
# in another folder (with a path of another length, and no history), both must come out byte for
# byte as the ones built here. The copy holds the files git knows of and would add, as they are in
# the working tree; SOURCE_DATE_EPOCH is the last commit's time, as a build from a clone takes it.
# The builds here are reused (scripts/check-package.sh and ./web.sh --build-only make them); what
# is missing is built alongside the copy's. diffoscope, where installed, shows what differs.
# Usage: scripts/check-reproducible.sh [SCRATCH_DIR]   (default build/reproducible, emptied first)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/setup.sh
scratch=${1:-build/reproducible}
# Two builds at a time, the machine's jobs shared between them.
jobs=$(($(vellora_jobs) / 2))
[ "$jobs" -ge 1 ] || jobs=1
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}
export SOURCE_DATE_EPOCH
# Debian's emscripten finds its acorn through Node's module path.
export NODE_PATH=/usr/share/nodejs

rm -rf "$scratch"
copy=$scratch/another/folder/for/the/same/source
mkdir -p "$copy"
git ls-files -z --cached --others --exclude-standard |
  while IFS= read -r -d '' file; do [ -e "$file" ] && printf '%s\0' "$file"; done |
  tar --null -T - -cf - | tar -xf - -C "$copy"

package() { # SOURCE_DIR LOG: the release build and its package
  (cd "$1" && cmake --preset release && cmake --build --preset release -j "$jobs" && rm -f build/release/vellora_*.deb &&
    cd build/release && cpack -G DEB) >"$2" 2>&1
}
site() { # SOURCE_DIR LOG: the browser build's site
  (cd "$1" && cmake --preset web && cmake --build --preset web -j "$jobs") >"$2" 2>&1
}
pids=()
{ package "$copy" "$scratch/copy-package.log" && site "$copy" "$scratch/copy-site.log"; } &
pids+=($!)
# Here, the builds are brought up to date (nothing to do after the package check and the page's
# build); then the package is made again, at the same time stamp.
{ package . "$scratch/package.log" && site . "$scratch/site.log"; } &
pids+=($!)
fail=0
for pid in "${pids[@]}"; do
  wait "$pid" || fail=1
done
if [ "$fail" -ne 0 ]; then
  tail -n 30 "$scratch"/*.log >&2
  echo "reproducible: a build failed (logs in $scratch)" >&2
  exit 1
fi

differ() { # WHAT HERE THERE
  echo "reproducible: $1 differs between $2 and $3" >&2
  if command -v diffoscope >/dev/null 2>&1; then
    diffoscope --no-progress "$2" "$3" 2>&1 | head -n 80 >&2 || true
  fi
  fail=1
}
deb=$(ls build/release/vellora_*.deb)
copy_deb=$copy/build/release/$(basename "$deb")
cmp -s "$deb" "$copy_deb" || differ "the package" "$deb" "$copy_deb"
if ! diff -rq build/web/site "$copy/build/web/site" >/dev/null; then
  differ "the site" build/web/site "$copy/build/web/site"
fi

if [ "$fail" -eq 0 ]; then
  echo "reproducible: $(basename "$deb") and the site ($(ls build/web/site | wc -l) files) are the same from another folder"
  rm -rf "$scratch"
fi
exit "$fail"
