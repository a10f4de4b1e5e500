#!/usr/bin/env bash
# Installs the Debian 12 packages the project needs, once. Fast when they are
# all present already. Runs apt-get as root, or through sudo.
set -euo pipefail

packages=(
  build-essential cmake pkg-config git
  libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev libgl1-mesa-dev libglu1-mesa-dev
  zlib1g-dev libjpeg62-turbo-dev libpng-dev
  libogg-dev libvorbis-dev portaudio19-dev
  libfreetype-dev fonts-inter libassimp-dev
  libavcodec-dev libavformat-dev libavutil-dev libswscale-dev
  xvfb xauth x11-utils jackd2 xdotool
  p7zip-full unar ffmpeg imagemagick vorbis-tools libjpeg-turbo-progs binutils sox
  clang libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
# jackd asks whether to enable real-time priority; take the default.
echo "jackd2 jackd/tweak_rt_limits boolean false" | $sudo debconf-set-selections
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
