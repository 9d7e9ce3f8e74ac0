#!/usr/bin/env bash
# Builds everything and runs every test: once in an optimised build, then the Debian package
# built, installed and run, then under AddressSanitizer and UndefinedBehaviorSanitizer, then
# the fuzz target on a fixed set of inputs.
#   SKIP_SANITIZE=1  leave out the sanitizer run     FUZZ_RUNS=N  fuzz inputs (0: none)
#   SKIP_PACKAGE=1   leave out the package (root)    FUZZ_SEED=N  the fuzzer's random seed
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
export QT_QPA_PLATFORM=offscreen

echo "== build and test (RelWithDebInfo)"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
(cd build && ctest --output-on-failure -j "$jobs" --timeout 900)

if [[ "${SKIP_PACKAGE:-0}" != 1 ]]; then
  echo "== build, install and run the Debian package"
  scripts/package-check.sh
fi

if [[ "${SKIP_SANITIZE:-0}" != 1 ]]; then
  echo "== build and test under AddressSanitizer and UndefinedBehaviorSanitizer"
  cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DEXCELMERGE_SANITIZE=ON \
    -DEXCELMERGE_BENCH=OFF
  cmake --build build-sanitize -j "$jobs"
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
  export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  (cd build-sanitize && ctest --output-on-failure -j "$jobs" --timeout 1800)
fi

# A replayable fuzz run: fixed seeds, a fresh corpus and a fixed random seed, its length counted
# in inputs. Longer exploring runs (scripts/run-fuzz.sh SECONDS) find new inputs; each failing
# one is kept and replayed first.
fuzz_runs=${FUZZ_RUNS:-60000}
fuzz_seed=${FUZZ_SEED:-1}
if [[ "$fuzz_runs" != 0 && -x scripts/run-fuzz.sh ]]; then
  echo "== fuzz: $fuzz_runs inputs from seed $fuzz_seed"
  scripts/run-fuzz.sh --replayable "$fuzz_runs" "$fuzz_seed"
fi
