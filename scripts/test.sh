#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite three times: a plain
# build (GCC), a clang build, and one under AddressSanitizer + UndefinedBehaviorSanitizer;
# the signal- and timing-sensitive tests again and again on the plain build; the product
# alone, without the tests' dependencies; then clang-tidy and cppcheck over src/, and each
# libFuzzer target for a bounded time (clang build). Every build treats warnings as errors.
# It prints one line per step with the time it took (a test suite's line ends with ctest's
# summary); a step that fails prints what it said, the failing tests' output for a suite.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root" || exit 1

# "plain build" and its time, then whatever the step adds to its line.
started=0
begin_step() {
  started=$SECONDS
}
end_step() {
  local name=$1
  shift
  printf '%-18s %4ds%s\n' "$name" $((SECONDS - started)) "${1:+  $1}"
}

# What ctest printed, without the lines of the tests that passed and of those starting.
failures_only() {
  grep -vE '^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed|^ *Start +[0-9]+: ' "$1" || true
}

# Runs a step quietly: its output only when it fails.
quiet_step() {
  local name=$1 log
  shift
  log=$(mktemp)
  begin_step
  if "$@" >"$log" 2>&1; then
    end_step "$name"
    rm -f "$log"
    return 0
  fi
  end_step "$name" "FAILED"
  cat "$log"
  rm -f "$log"
  return 1
}

quiet_step setup bash scripts/setup.sh || exit 1

passed=0
failed=0
run_suite() {
  local name=$1 dir=$2
  shift 2
  quiet_step "$name build" bash scripts/build.sh "$dir" "$@" || { failed=$((failed + 1)); return; }
  local log
  log=$(mktemp)
  begin_step
  (cd "$dir" && ctest --output-on-failure -j "$(nproc)") >"$log" 2>&1
  # "100% tests passed, 0 tests failed out of 42"
  local line total bad
  line=$(grep -E 'tests failed out of [0-9]+' "$log" | tail -n 1)
  end_step "$name tests" "${line:-no summary from ctest}"
  if [ -z "$line" ]; then
    failures_only "$log"
    failed=$((failed + 1))
  else
    bad=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/' <<<"$line")
    total=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\2/' <<<"$line")
    [ "$bad" -eq 0 ] || failures_only "$log"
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
  ResetThrough.TheWaitAfterTheResetIsTheOneAsked/usb
  ProgressThrough.NotesReachAPipeBeforeTheResetWaitEnds/standin
  Watch.ADirectoryRemovedAndMadeAgainIsWaitedFor
  PcdrvStall.WhatADroppedPhaseGaveBackIsTextOnly/standin
  ConsoleWatch.AStopSignalEndsASessionMatchingLongLines
  FastThrough.UploadsOfManyBlocksToAWriteFailHonestlyOrLandExactly/usb
)
run_repeated() {
  local log pattern
  log=$(mktemp)
  pattern="^($(IFS='|'; echo "${repeated[*]//./\\.}"))\$"
  begin_step
  (cd build && ctest --repeat "until-fail:$REPEATS" -j "$(nproc)" --no-tests=error \
    --output-on-failure -R "$pattern") >"$log" 2>&1
  local status=$?
  local line
  line=$(grep -E 'tests failed out of [0-9]+' "$log" | tail -n 1)
  end_step "repeated x$REPEATS" "${line:-no summary from ctest}"
  if [ "$status" -eq 0 ] && [ "$line" = "100% tests passed, 0 tests failed out of ${#repeated[@]}" ]; then
    passed=$((passed + 1))
  else
    failures_only "$log"
    echo "expected every one of the ${#repeated[@]} tests to pass $REPEATS times" >&2
    failed=$((failed + 1))
  fi
  rm -f "$log"
}

# The product as the README installs it: no tests, benchmarks or virtual console, and so
# none of googletest, Google Benchmark and umockdev looked for.
product_only() {
  bash scripts/build.sh build-product -DFERRULE_TESTS=OFF -DFERRULE_BENCH=OFF -DFERRULE_WERROR=ON &&
    ! grep -E '^(GTest|UMOCKDEV|benchmark)_' build-product/CMakeCache.txt
}
run_product_only() {
  if quiet_step "product-only build" product_only; then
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
  if quiet_step "$tool" bash scripts/static_analysis.sh build "$tool"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
  fi
done
run_suite fuzz build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFERRULE_FUZZ=ON -DFERRULE_WERROR=ON "${clang[@]}"

echo "total: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
