#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite three times: a plain
# build (GCC), a clang build, and one under AddressSanitizer + UndefinedBehaviorSanitizer;
# the signal- and timing-sensitive tests again and again on the plain build; the product
# alone, without the tests' dependencies; then clang-tidy and cppcheck over src/, and each
# libFuzzer target for a bounded time (clang build). Every build treats warnings as errors.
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

# The tests that a race between processes, signals and timers would make fail now and
# then, run up to REPEATS times each on the plain build so that the race shows here
# before it lands (a minute or two). The slow ones that only wait out long timeouts are
# left to the suite. A name missing from the suite fails the step, so that a renamed test
# is not silently dropped.
REPEATS=20
repeated=(
  UsbRunner.PassesOnTheSignalsThatEndAJob
  Demo.ProgramPrintsAndMovesFilesUntilInterrupted
  HostileConsole.AClosedOutputEndsTheSession
  OutputFile.SignalDuringTheWriteLeavesNoTemporaryFile
  Pcdrv.InterruptedSessionKeepsEveryWrittenByte
  SlowConsole.ARequestSplitAcrossTransfersIsAnswered
  SlowConsole.LatencyIsSetAfterEveryOpen
  vconsole.Standin.ASlowConsolesAnswerComesAfterItsDelay
  vconsole.Ft232rRealTime.PartFilledPacketsWaitForTheLatencyTimer
  vconsole.Ft232rRealTime.TheTimerRunsFromTheLastPacketSent
  vconsole.Ft232rRealTime.LatencyRequestsSetTheTimerUntilUnplugged
  UsbChip.EmptyReadsAddUpToASlowConsolesSilence
  UsbChip.PartFilledPacketsWaitForTheLatencyTheHostSet
  WatchThrough.EachRebuildRunsOnceWithItsNewBody/standin
  Watch.AttachedThroughoutWithTheOldProgramsFilesClosed
  MaxTime.EndsAStuckOperationInOrder
  PcdrvStall.WhatADroppedPhaseGaveBackIsTextOnly/standin
  ConsoleWatch.AStopSignalEndsASessionMatchingLongLines
)
run_repeated() {
  echo "== signal and timing tests, up to $REPEATS times each"
  local log pattern
  log=$(mktemp)
  pattern="^($(IFS='|'; echo "${repeated[*]//./\\.}"))\$"
  (cd build && ctest --repeat "until-fail:$REPEATS" -j "$(nproc)" --no-tests=error \
    --output-on-failure -R "$pattern") >"$log" 2>&1
  local status=$?
  local line
  line=$(grep -E 'tests failed out of [0-9]+' "$log" | tail -n 1)
  if [ "$status" -eq 0 ] && [ "$line" = "100% tests passed, 0 tests failed out of ${#repeated[@]}" ]; then
    echo "$line"
    passed=$((passed + 1))
  else
    grep -vE '^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed' "$log"
    echo "expected every one of the ${#repeated[@]} tests to pass $REPEATS times" >&2
    failed=$((failed + 1))
  fi
  rm -f "$log"
}

# The product as the README installs it: no tests, benchmarks or virtual console, and so
# none of googletest, Google Benchmark and umockdev looked for.
run_product_only() {
  echo "== product-only build"
  if bash scripts/build.sh build-product -DFERRULE_TESTS=OFF -DFERRULE_BENCH=OFF -DFERRULE_WERROR=ON &&
    ! grep -E '^(GTest|UMOCKDEV|benchmark)_' build-product/CMakeCache.txt; then
    passed=$((passed + 1))
  else
    echo "the product-only build failed or looked for a test dependency" >&2
    failed=$((failed + 1))
  fi
}

clang=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
run_suite plain build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFERRULE_WERROR=ON
run_repeated
run_product_only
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
