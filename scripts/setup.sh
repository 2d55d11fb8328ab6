#!/usr/bin/env bash
# Installs the Debian 12 packages ferrule needs to build, test and demo, and
# only those that are missing. Runs apt-get as root, or through sudo otherwise.
set -euo pipefail

packages=(
  cmake g++ make pkg-config
  libftdi1-dev libusb-1.0-0-dev liblodepng-dev libre2-dev
  googletest libgtest-dev libbenchmark-dev
  libxml2-dev # the tests read the --junit reports back with a real XML parser
  umockdev libumockdev-dev
  clang libclang-rt-14-dev
  valgrind clang-tidy cppcheck libboost-dev python3
  dpkg-dev file binutils lintian # the Debian package: its Depends, and its checks
  bsdextrautils # hexdump, which the peek tests compare with
  gcc-mipsel-linux-gnu binutils-mipsel-linux-gnu # real MIPS executables for the ELF tests
  zsh fish # the generated completions, tried in each shell
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "setup: need root or sudo to install: ${missing[*]}" >&2; exit 1; }
  as_root=(sudo)
fi
echo "setup: running: ${as_root[*]} apt-get update"
"${as_root[@]}" apt-get update -qq
echo "setup: running: ${as_root[*]} apt-get install -y ${missing[*]}"
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
