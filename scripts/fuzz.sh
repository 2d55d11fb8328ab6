#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, in build-fuzz/) and runs each for a while from
# its seed corpus in fuzz/corpus/, printing its executions and coverage:
#   scripts/fuzz.sh [SECONDS] [TARGET...]     (default: 600 seconds, every target)
# Exits non-zero on any finding; the input that found it is kept in build-fuzz/fuzz/.
# The test suite runs the same targets for FERRULE_FUZZ_SECONDS (10) each.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
seconds=${1:-600}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(pcdrv cli psexe elf)
bash scripts/setup.sh || exit 1
bash scripts/build.sh build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFERRULE_FUZZ=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ || exit 1
# The same options the test suite gives each target (fuzz/CMakeLists.txt).
options_of() {
  sed -nE "s/^ferrule_fuzz_target\($1 (.*)\)$/\1/p" "$root/fuzz/CMakeLists.txt"
}
status=0
for target in "${targets[@]}"; do
  # shellcheck disable=SC2046
  (cd build-fuzz/fuzz && bash "$root/fuzz/run_fuzzer.sh" "./fuzz_$target" "$root/fuzz/corpus/$target" \
    "$seconds" $(options_of "$target")) || status=1
done
exit "$status"
