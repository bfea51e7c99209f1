#!/usr/bin/env bash
# Sets up what is missing, builds the program and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)

bash scripts/setup.sh

BUILD=${ZENTAVO_BUILD:-"$ROOT/build"}
export CCACHE_DIR=${CCACHE_DIR:-"$HOME/.cache/zentavo-ccache"}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZENTAVO_TESTS=OFF
cmake --build "$BUILD" -j "$(nproc)"

if [ -x "$BUILD/bin/Zentavo" ]; then
  exec "$BUILD/bin/Zentavo" "$@"
fi
echo "The program itself is not built yet: the libraries in $BUILD are all there is so far."
