#!/usr/bin/env bash
# Runs one fuzz target for a while from its seed corpus and sums up what it did:
#   run_fuzzer.sh BINARY SEED_CORPUS SECONDS [libFuzzer options...]
# New inputs go to a scratch corpus, so the checked-in seeds stay as they are; an input
# that finds something is kept as fuzz-<target>-crash-... in the current directory.
# The exit status is libFuzzer's: non-zero on any finding.
set -uo pipefail
binary=$(realpath "$1") seeds=$(realpath "$2") seconds=$3
shift 3
name=$(basename "$binary")
work=$(mktemp -d)
log=$(mktemp)
trap 'rm -rf "$work" "$log"' EXIT
"$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=1024 -print_final_stats=1 \
  -artifact_prefix="$PWD/$name-" "$@" "$work" "$seeds" >"$log" 2>&1
status=$?
done_line=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -n 1)
runs=$(sed -nE 's/^stat::number_of_executed_units: *([0-9]+)/\1/p' "$log")
cov=$(sed -nE 's/.* cov: ([0-9]+).*/\1/p' <<<"$done_line")
ft=$(sed -nE 's/.* ft: ([0-9]+).*/\1/p' <<<"$done_line")
corpus=$(sed -nE 's/.* corp: ([0-9]+).*/\1/p' <<<"$done_line")
if [ "$status" -ne 0 ]; then
  cat "$log"
  echo "$name: FINDING (libFuzzer exit status $status) after ${runs:-?} executions"
  exit "$status"
fi
echo "$name: ${runs:-?} executions in ${seconds}s, coverage ${cov:-?} edges, ${ft:-?} features, corpus ${corpus:-?} inputs"
