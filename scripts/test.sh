#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite three times: a plain
# build (GCC), a clang build, and one under AddressSanitizer + UndefinedBehaviorSanitizer;
# then clang-tidy and cppcheck over src/, and each libFuzzer target for a bounded time
# (clang build). Every build treats warnings as errors.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root" || exit 1
bash scripts/setup.sh || exit 1

passed=0
failed=0
run_suite() {
  local name=$1 dir=$2
  shift 2
  echo "== $name build"
  bash scripts/build.sh "$dir" "$@" || { failed=$((failed + 1)); return; }
  echo "== $name tests"
  local log
  log=$(mktemp)
  (cd "$dir" && ctest --output-on-failure -j "$(nproc)") 2>&1 | tee "$log" | grep -vE '^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed' || true
  # "100% tests passed, 0 tests failed out of 42"
  local line total bad
  line=$(grep -E 'tests failed out of [0-9]+' "$log" | tail -n 1)
  if [ -z "$line" ]; then
    failed=$((failed + 1))
  else
    bad=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/' <<<"$line")
    total=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\2/' <<<"$line")
    passed=$((passed + total - bad))
    failed=$((failed + bad))
  fi
  rm -f "$log"
}

clang=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
run_suite plain build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFERRULE_WERROR=ON
run_suite clang build-clang -DCMAKE_BUILD_TYPE=Release -DFERRULE_WERROR=ON "${clang[@]}"
run_suite sanitized build-asan -DCMAKE_BUILD_TYPE=Debug -DFERRULE_SANITIZE=ON -DFERRULE_BENCH=OFF \
  -DFERRULE_WERROR=ON
for tool in clang-tidy cppcheck; do
  echo "== $tool"
  if bash scripts/static_analysis.sh build "$tool"; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
done
run_suite fuzz build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFERRULE_FUZZ=ON -DFERRULE_WERROR=ON "${clang[@]}"

echo "total: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
