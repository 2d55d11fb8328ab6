#!/usr/bin/env bash
# Builds the Debian package of a configured and built tree into OUT_DIR (emptied
# first), for the package checks that follow.
#   build_package.sh BUILD_DIR OUT_DIR
set -euo pipefail
build=$1 out=$2
rm -rf "$out"
mkdir -p "$out"
if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1; then
  cat "$out/cpack.log"
  echo "build_package: cpack failed" >&2
  exit 1
fi
shopt -s nullglob
debs=("$out"/*.deb)
if [ ${#debs[@]} -ne 1 ]; then
  echo "build_package: expected one .deb, found: ${debs[*]:-none}" >&2
  exit 1
fi
