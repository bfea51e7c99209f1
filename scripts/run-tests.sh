#!/usr/bin/env bash
# Sets up what is missing, builds every test with AddressSanitizer and UndefinedBehaviorSanitizer,
# runs them all under ctest in parallel, then replays the fuzz targets' inputs.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)

bash scripts/setup.sh

BUILD=${ZENTAVO_TEST_BUILD:-"$ROOT/build-tests"}
JOBS=${ZENTAVO_JOBS:-$(nproc)}
export CCACHE_DIR=${CCACHE_DIR:-"$HOME/.cache/zentavo-ccache"}
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-5G}
# Paths relative to the checkout, so that other checkouts share the cache.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-"$ROOT"}
# The build folder's path stays out of the key (the debug information's paths then come from the
# first build), so that another clone of the checkout builds from the cache.
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}

cmake -S . -B "$BUILD" -G Ninja \
  -DCMAKE_BUILD_TYPE=Debug \
  -DZENTAVO_SANITIZE=ON \
  -DZENTAVO_TESTS=ON \
  -DZENTAVO_BENCH=ON \
  -DCMAKE_CXX_FLAGS="-O1 -g"
cmake --build "$BUILD" -j "$JOBS"

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-"halt_on_error=1:detect_leaks=1:abort_on_error=1"}
export LSAN_OPTIONS=${LSAN_OPTIONS:-"suppressions=$ROOT/tests/lsan.supp:print_suppressions=0"}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-"halt_on_error=1:print_stacktrace=1"}
# --timeout is for tests that set no limit of their own; the test programs' limit is set where
# they are declared (cmake/Zentavo.cmake).
status=0
(cd "$BUILD" && ctest --output-on-failure -j "$JOBS" --timeout 600) || status=$?

# Every fuzz target runs its corpus and regression inputs once, in a clang build of only the
# libraries they read with. They run after a failed test too, so that one run reports both; the
# run fails if either does.
bash scripts/fuzz.sh --replay || status=$?
if [ "$status" -ne 0 ]; then
  echo "run-tests: some tests failed (see above)" >&2
fi
exit "$status"
