#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer + UndefinedBehaviorSanitizer) and runs
# each one in turn. Usage: fuzz/run.sh [SECONDS_PER_TARGET] [TARGET...]   (default 20 s, all targets)
# New inputs go to the build directory's corpus; the seeds in fuzz/corpus/ are only read. A crash
# leaves its input in build/fuzz/artifacts/ and makes the script fail.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/setup.sh
vellora_install_with_fuzzer "${VELLORA_BUILD_PACKAGES[@]}"

seconds=${1:-20}
shift || true
build=${VELLORA_FUZZ_BUILD_DIR:-build/fuzz}

CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELLORA_TESTS=OFF \
  -DVELLORA_FUZZ=ON -DVELLORA_WERROR=ON >/dev/null

targets=("$@")
if [ "${#targets[@]}" -eq 0 ]; then
  for seeds in fuzz/corpus/*/; do
    name=$(basename "$seeds")
    # A target whose unit has not landed yet has seeds but no source.
    [ -f "fuzz/${name}_fuzz.cpp" ] && targets+=("$name")
  done
fi
cmake --build "$build" -j "$(vellora_jobs)" --target "${targets[@]/#/fuzz_}"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
mkdir -p "$build/artifacts"
for name in "${targets[@]}"; do
  work="$build/corpus/$name"
  mkdir -p "$work"
  echo "fuzz_$name: ${seconds} s"
  "$build/fuzz/fuzz_$name" "$work" "fuzz/corpus/$name" -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=2048 -max_len=8192 -print_final_stats=1 -artifact_prefix="$build/artifacts/$name-" \
    2>"$build/fuzz_$name.log" || {
    tail -n 60 "$build/fuzz_$name.log" >&2
    echo "fuzz_$name found a failure; the input is in $build/artifacts/" >&2
    exit 1
  }
  grep -E '^stat::number_of_executed_units|^#[0-9]+.*DONE' "$build/fuzz_$name.log" | tail -n 2 || true
done
