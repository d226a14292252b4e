#!/usr/bin/env bash
# Installs every Debian package the project needs to build, run and test.
# Safe to run again: apt skips what is already there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config g++-multilib
  clang libclang-rt-14-dev
  qtbase5-dev qtbase5-dev-tools libqt5opengl5-dev
  libqcustomplot-dev
  libspdlog-dev libfmt-dev
  libusb-1.0-0-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev libfftw3-dev
  umockdev libumockdev-dev libglib2.0-dev
  xvfb xauth xdotool libgl1-mesa-dri
  libqt5svg5-dev fonts-droid-fallback fonts-dejavu-core fonts-wqy-microhei
  xdg-utils poppler-utils
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
