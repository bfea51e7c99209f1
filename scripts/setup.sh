#!/usr/bin/env bash
# Installs the Debian packages the project needs, skipping what is already there.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libgl-dev
  libcurl4-openssl-dev libssl-dev zlib1g-dev libdeflate-dev libjpeg62-turbo-dev libxss-dev
  libgtest-dev libgmock-dev libbenchmark-dev libpugixml-dev libcpp-httplib-dev desktop-file-utils
  fonts-font-awesome fonts-crosextra-carlito fonts-liberation2
  # The fuzz targets: clang with libFuzzer's runtime, and llvm-symbolizer for readable reports.
  clang-14 libclang-rt-14-dev llvm-14
  # A private session bus for the desktop-portal tests.
  dbus-daemon
  # The PDF tests read the written files with pdfinfo, pdftotext and pdffonts.
  poppler-utils
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
