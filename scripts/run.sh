#!/usr/bin/env bash
# Sets up what is missing, builds the program, installs it for this user in ~/.local (program,
# menu entry and icon) and starts the installed program, which keeps its data in the user's
# folders. The data of an earlier start from the build folder is taken along.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)

bash scripts/setup.sh

BUILD=${ZENTAVO_BUILD:-"$ROOT/build"}
PREFIX="$HOME/.local"
export CCACHE_DIR=${CCACHE_DIR:-"$HOME/.cache/zentavo-ccache"}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZENTAVO_TESTS=OFF
cmake --build "$BUILD" -j "$(nproc)"

if [ ! -x "$BUILD/bin/Zentavo" ]; then
  echo "The program itself is not built yet: the libraries in $BUILD are all there is so far."
  exit 0
fi

cmake --install "$BUILD" --prefix "$PREFIX" --strip > /dev/null
echo "Installed Zentavo in $PREFIX: the program in $PREFIX/lib/zentavo, the link $PREFIX/bin/zentavo and the menu entry."
# Menus and icon caches that are not refreshed by watching the folders.
if command -v update-desktop-database > /dev/null; then
  update-desktop-database -q "$PREFIX/share/applications" || true
fi
if [ -f "$PREFIX/share/icons/hicolor/icon-theme.cache" ] && command -v gtk-update-icon-cache > /dev/null; then
  gtk-update-icon-cache -q -t -f "$PREFIX/share/icons/hicolor" || true
fi

bash scripts/migrate-portable-data.sh "$BUILD/bin/Data"

exec "$PREFIX/bin/zentavo" "$@"
