#!/usr/bin/env bash
# The bash completion, called as bash calls it: options, files after -f,
# directories after -p, nothing where a number goes.
#   check_completion.sh COMPLETION_FILE
set -euo pipefail
# shellcheck source=/dev/null
source "$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir sub
touch sub.bin other.txt
export LC_ALL=C

# Completes the last word of the line; prints the choices sorted on one line.
complete_line() {
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  _ferrule
  if [ ${#COMPREPLY[@]} -gt 0 ]; then printf '%s\n' "${COMPREPLY[@]}" | sort | paste -sd ' '; fi
}

all="-a -c -d -e -f -p -q -r -s -u -v -w"
failed=0
check() { # expected words...
  local expected=$1
  shift
  local actual
  actual=$(complete_line "$@")
  if [ "$actual" != "$expected" ]; then
    printf 'check_completion: "%s"\n  expected: %s\n  actual:   %s\n' "$*" "$expected" "$actual" >&2
    failed=1
  fi
}

long="--adapter --address --console --download --exe --execute --file --flash --help --latency --list --pcdrv --quiet --reset --size --timeout --upload --verify --version --vram"
check "$all" ferrule ""
check "$long" ferrule --
check "$long" ferrule -r --
check "--reset" ferrule -u --re
check "sub sub.bin" ferrule --file s
check "sub sub.bin" ferrule -e -f x --exe s
check "sub" ferrule --pcdrv s
check "" ferrule --size ""
check "" ferrule --timeout ""
check "" ferrule --latency ""
check "" ferrule --adapter ""
check "" ferrule --vram 0 1 ""
check "$all" ferrule -u -
check "sub sub.bin" ferrule -u -f s
check "other.txt sub sub.bin" ferrule -f ""
check "sub" ferrule -c -p s
check "sub" ferrule -c -p ""
check "" ferrule -a ""
check "" ferrule -d -s ""
check "" ferrule -v 0 ""
check "" ferrule -v 0 0 1 ""
check "$all" ferrule -v 0 0 1 1 -
exit $failed
