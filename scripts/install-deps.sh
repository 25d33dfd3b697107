#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tests and the demo need; does nothing when
# they are all present.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libopencv-dev libopencv-contrib-dev
  libpng-dev libjpeg-dev libwebp-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libzint-dev
  libaravis-dev aravis-tools libusb-1.0-0-dev
  iproute2 util-linux
  libzxing-dev libdmtx-dev libzbar-dev
  qtbase5-dev
  libqt5test5 fonts-dejavu-core
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
