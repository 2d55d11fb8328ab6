#!/usr/bin/env bash
# Builds the Debian package of a configured and built tree into a scratch
# directory and checks it: its control fields, that it holds exactly what a user
# needs (nothing from the tests, benchmarks or virtual console), that those files
# are the ones in the source tree, and that the packed binary runs.
#   check_package.sh BUILD_DIR SOURCE_DIR VERSION
set -euo pipefail
build=$1 source=$2 version=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  echo "check_package: cpack failed" >&2
  exit 1
fi
shopt -s nullglob
debs=("$work"/out/*.deb)
if [ ${#debs[@]} -ne 1 ]; then
  echo "check_package: expected one .deb, found: ${debs[*]:-none}" >&2
  exit 1
fi
deb=${debs[0]}

failed=0
expect() { # what expected actual
  if [ "$2" != "$3" ]; then
    printf 'check_package: %s\n  expected: %s\n  actual:   %s\n' "$1" "${2//$'\n'/ }" "${3//$'\n'/ }" >&2
    failed=1
  fi
}

expect Package ferrule "$(dpkg-deb -f "$deb" Package)"
expect Version "$version" "$(dpkg-deb -f "$deb" Version)"
expect Depends "libftdi1-2, liblodepng0" "$(dpkg-deb -f "$deb" Depends)"
expect Maintainer "ferrule developers" "$(dpkg-deb -f "$deb" Maintainer)"

# Every entry but the directories, with its mode and owner.
listing=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $1, $2, $6 }' | LC_ALL=C sort -k3)
expect contents "-rwxr-xr-x root/root ./usr/bin/ferrule
-rw-r--r-- root/root ./usr/lib/udev/rules.d/70-ferrule.rules
-rw-r--r-- root/root ./usr/share/bash-completion/completions/ferrule
-rw-r--r-- root/root ./usr/share/man/man1/ferrule.1.gz" "$listing"

dpkg-deb -x "$deb" "$work/root"
root=$work/root/usr
cmp -s "$source/packaging/70-ferrule.rules" "$root/lib/udev/rules.d/70-ferrule.rules" || expect "udev rule" same different
cmp -s "$source/packaging/ferrule.bash-completion" "$root/share/bash-completion/completions/ferrule" ||
  expect completion same different
gzip -dc "$root/share/man/man1/ferrule.1.gz" | cmp -s "$source/man/ferrule.1" - || expect "manual page" same different
# The stripped binary still runs, and answers --version with no adapter at hand.
expect "ferrule --version" "ferrule $version" "$("$root/bin/ferrule" --version 2>&1)"

exit $failed
