#!/usr/bin/env bash
# Installs what is missing, builds, and runs the shipped ferrule binary against
# the virtual console: a reset, an upload and a download of console memory, and
# a VRAM capture. Everything lands in build/demo/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh
bash scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo

demo=$root/build/demo
rm -rf "$demo"
mkdir -p "$demo/console"
export VCONSOLE_DIR=$demo/console
export LD_PRELOAD=$root/build/vconsole/libvconsole_ftdi.so
ferrule=$root/build/src/ferrule

step() { printf '\n$ ferrule %s\n' "$*"; "$ferrule" "$@"; echo "(exit status $?)"; }

head -c 5000 /dev/urandom >"$demo/payload.bin"
step -r
step -u -f "$demo/payload.bin" -a 0x80010000
step -d -f "$demo/downloaded.bin" -a 0x80010000 -s 5000
step -v 0 0 1024 512 -f "$demo/vram.png"

echo
if cmp -s "$demo/payload.bin" "$demo/downloaded.bin"; then
  echo "The download matches the upload byte for byte."
else
  echo "The download differs from the upload!" >&2
  exit 1
fi
echo "Files: $demo/payload.bin, $demo/downloaded.bin, $demo/vram.png"
echo "Console state (RAM, VRAM, flash, logs): $demo/console"
