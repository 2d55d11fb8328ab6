#!/usr/bin/env bash
# Static analysis of src/ with the compile commands of a configured build:
#   scripts/static_analysis.sh BUILD_DIR clang-tidy|cppcheck
# clang-tidy takes its checks from .clang-tidy; cppcheck's are set below. Prints each
# finding and exits non-zero on any.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=$1 tool=$2
[ -f "$build/compile_commands.json" ] || { echo "static_analysis: no $build/compile_commands.json" >&2; exit 1; }
mapfile -t sources < <(find src -name '*.cpp' | sort)
log=$(mktemp)
trap 'rm -f "$log"' EXIT
case $tool in
clang-tidy)
  # One file a process: the analyzer's va_list check carries state from one file to the
  # next, and then takes a va_list just started for one never started.
  printf '%s\n' "${sources[@]}" | xargs -P "$(nproc)" -n 1 clang-tidy -p "$build" --quiet >"$log" 2>&1
  status=$?
  # Only the findings, without clang-tidy's "N warnings generated" chatter.
  grep -vE '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$|^Suppressed [0-9]+ warnings|^Use -header-filter' "$log"
  ;;
cppcheck)
  # useStlAlgorithm would only restyle plain loops over a handful of slots.
  cppcheck --enable=warning,style,performance,portability --std=c++20 --language=c++ \
    --inline-suppr --suppress=useStlAlgorithm --error-exitcode=1 --quiet \
    -DFERRULE_VERSION=\"0\" -I src "${sources[@]}" >"$log" 2>&1
  status=$?
  cat "$log"
  ;;
*)
  echo "usage: static_analysis.sh BUILD_DIR clang-tidy|cppcheck" >&2
  exit 2
  ;;
esac
[ "$status" -eq 0 ] && echo "$tool: src/ is clean" || echo "$tool: findings in src/" >&2
exit "$status"
