#!/usr/bin/env bash
# Configures and builds one tree, quietly unless something fails:
#   scripts/build.sh [--progress] DIR [cmake options...]
# With --progress it says what it builds and shows the build moving: on a terminal one
# line, rewritten, naming the file being compiled or linked; into a pipe a line at each
# tenth of the way.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
progress=false
if [ "${1:-}" = --progress ]; then
  progress=true
  shift
fi
dir=$1
shift
log=$(mktemp)
trap 'rm -f "$log"' EXIT

# Make's "[ 45%] Building CXX object src/CMakeFiles/ferrule_core.dir/link/crc8.cpp.o" as
# "[ 45%] src/link/crc8.cpp", and "[ 98%] Linking CXX executable ferrule" as "[ 98%] linking
# ferrule"; other lines are left out.
condense() {
  local line shown=-10 percent what
  while IFS= read -r line; do
    [[ $line =~ ^\[\ *([0-9]+)%\]\ (Building|Linking)\ [A-Za-z+]+\ [a-z\ ]*\ (.+)$ ]] || continue
    percent=${BASH_REMATCH[1]}
    what=${BASH_REMATCH[3]}
    if [ "${BASH_REMATCH[2]}" = Linking ]; then
      what="linking ${what##*/}"
    else
      what=$(sed -E 's#CMakeFiles/[^/]+\.dir/##; s#\.o$##' <<<"$what")
    fi
    if [ -t 1 ]; then
      printf '\r\033[K  [%3d%%] %s' "$percent" "$what"
    elif [ "$percent" -ge $((shown + 10)) ]; then
      printf '  [%3d%%] %s\n' "$percent" "$what"
      shown=$percent
    fi
  done
  [ ! -t 1 ] || printf '\r\033[K'
}

build() {
  cmake -S "$root" -B "$dir" "$@" && cmake --build "$dir" -j "$(nproc)"
}

status=0
if $progress; then
  echo "build: configuring and building $dir with $(nproc) jobs (the first time takes a few minutes)"
  set +e
  build "$@" 2>&1 | tee "$log" | condense
  status=${PIPESTATUS[0]}
  set -e
else
  build "$@" >"$log" 2>&1 || status=$?
fi
if [ "$status" -ne 0 ]; then
  cat "$log"
  echo "build: $dir failed" >&2
  exit 1
fi
$progress && echo "build: $dir is up to date"
exit 0
