#!/usr/bin/env bash
# A long fault soak: SEEDS seeds (default 1000) over every session, through the shipped
# binary against the virtual console, in the plain build (build/):
#   scripts/soak.sh [SEEDS] [FIRST]
# Prints the tally per session and the totals (seeds run, faults injected, violations);
# each violation is described with the command that runs its seed again. Exits
# non-zero on any violation. The test suite runs a short soak of the same kind.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root" || exit 1
seeds=${1:-1000}
first=${2:-1}
bash scripts/setup.sh || exit 1
bash scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFERRULE_WERROR=ON || exit 1
build/tests/ferrule_soak --seeds "$seeds" --first "$first"
status=$?
if [ "$status" -ne 0 ]; then
  echo "soak: violations found; run a seed again with build/tests/ferrule_soak --first SEED --seeds 1 --session NAME --show" >&2
fi
exit "$status"
