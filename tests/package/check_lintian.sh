#!/usr/bin/env bash
# Debian's package checker on the package build_package.sh made: fails on any error
# or warning, and prints every finding (info included) so a failure shows them all.
#   check_lintian.sh OUT_DIR
set -euo pipefail
shopt -s nullglob
debs=("$1"/*.deb)
if [ ${#debs[@]} -ne 1 ]; then
  echo "check_lintian: expected one .deb in $1, found: ${debs[*]:-none}" >&2
  exit 1
fi
lintian --fail-on error,warning --display-info --info "${debs[0]}"
