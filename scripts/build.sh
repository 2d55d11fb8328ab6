#!/usr/bin/env bash
# Configures and builds one tree, quietly unless something fails:
#   scripts/build.sh DIR [cmake options...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$1
shift
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! { cmake -S "$root" -B "$dir" "$@" && cmake --build "$dir" -j "$(nproc)"; } >"$log" 2>&1; then
  cat "$log"
  echo "build: $dir failed" >&2
  exit 1
fi
