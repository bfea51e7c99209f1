#!/usr/bin/env bash
# The fuzz targets of tests/fuzz, built with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) in a build folder of their own.
#   scripts/fuzz.sh MINUTES   fuzzes every target for MINUTES in parallel; inputs that crash,
#                             leak, hang or run out of memory are copied to
#                             tests/fuzz/regressions/<target>/ (commit them with the fix)
#   scripts/fuzz.sh --replay  runs every input of the corpora and regression folders once (CI)
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)

MODE=${1:-}
if [ "$MODE" != "--replay" ] && ! [[ "$MODE" =~ ^[0-9]+$ ]]; then
  echo "usage: scripts/fuzz.sh MINUTES | --replay" >&2
  exit 2
fi

CLANG=$(command -v clang++-14 || command -v clang++ || true)
if [ -z "$CLANG" ]; then
  echo "clang is not installed (scripts/setup.sh installs it): fuzz targets skipped" >&2
  [ "$MODE" = "--replay" ] && exit 0 || exit 1
fi
CLANG_C=$(command -v "${CLANG/clang++/clang}" || command -v clang)

BUILD=${ZENTAVO_FUZZ_BUILD:-"$ROOT/build-fuzz"}
JOBS=${ZENTAVO_JOBS:-$(nproc)}
export CCACHE_DIR=${CCACHE_DIR:-"$HOME/.cache/zentavo-ccache"}
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-5G}
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-"$ROOT"}

# Only the fuzz targets and the libraries they link are built.
cmake -S . -B "$BUILD" -G Ninja \
  -DCMAKE_C_COMPILER="$CLANG_C" \
  -DCMAKE_CXX_COMPILER="$CLANG" \
  -DCMAKE_BUILD_TYPE=Debug \
  -DZENTAVO_TESTS=OFF \
  -DZENTAVO_BENCH=OFF \
  -DZENTAVO_FUZZ=ON \
  -DCMAKE_CXX_FLAGS="-O1 -g" >/dev/null
cmake --build "$BUILD" -j "$JOBS" --target fuzz_targets

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-"halt_on_error=1:detect_leaks=1"}
export LSAN_OPTIONS=${LSAN_OPTIONS:-"suppressions=$ROOT/tests/lsan.supp:print_suppressions=0"}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-"halt_on_error=1:print_stacktrace=1"}

if [ "$MODE" = "--replay" ]; then
  exec ctest --test-dir "$BUILD" -L fuzz -j "$JOBS" --output-on-failure
fi

SECONDS_EACH=$((MODE * 60))
WORK="$BUILD/fuzz-work"
SOURCE="$ROOT/tests/fuzz"
pids=()
names=()
for exe in "$BUILD"/fuzz/fuzz_*; do
  [ -x "$exe" ] && [ -f "$exe" ] || continue
  name=${exe##*/fuzz_}
  dir="$WORK/$name"
  # The work corpus carries on from the last run; findings are this run's only.
  rm -rf "$dir/artifacts"
  mkdir -p "$dir/corpus" "$dir/artifacts"
  # New coverage goes to the work corpus; the seeds and regressions stay as they are.
  seeds=()
  for d in "$SOURCE/corpus/$name" "$SOURCE/regressions/$name"; do
    [ -d "$d" ] && seeds+=("$d")
  done
  options=$(cat "$exe.options" 2>/dev/null || true)
  # shellcheck disable=SC2086
  "$exe" "$dir/corpus" "${seeds[@]}" -max_total_time="$SECONDS_EACH" -timeout=10 -rss_limit_mb=4096 $options \
    -fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 -artifact_prefix="$dir/artifacts/" \
    >"$dir/log.txt" 2>&1 &
  pids+=($!)
  names+=("$name")
  echo "fuzzing $name for $MODE min (log: $dir/log.txt)"
done
for pid in "${pids[@]}"; do
  wait "$pid" || true
done

found=0
for name in "${names[@]}"; do
  for f in "$WORK/$name"/artifacts/*; do
    [ -f "$f" ] || continue
    mkdir -p "$SOURCE/regressions/$name"
    target="$SOURCE/regressions/$name/$(basename "$f")"
    if [ ! -e "$target" ]; then
      cp "$f" "$target"
      echo "new finding: ${target#"$ROOT"/}"
      found=$((found + 1))
    fi
  done
done
echo "$found new finding(s)"
[ "$found" -eq 0 ]
