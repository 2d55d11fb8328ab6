#!/usr/bin/env bash
# Checks the Debian package build_package.sh made: its control fields, that it holds
# exactly what a user needs (nothing from the tests, benchmarks or virtual console),
# that those files are the ones in the source tree (the completions, the ones the build
# wrote), that the packed binary carries Debian's hardening and runs.
#   check_package.sh OUT_DIR SOURCE_DIR VERSION BUILD_TYPE CXX_COMPILER_ID COMPLETIONS_DIR
set -euo pipefail
out=$1 source=$2 version=$3 build_type=$4 compiler=$5 completions=$6
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

shopt -s nullglob
debs=("$out"/*.deb)
if [ ${#debs[@]} -ne 1 ]; then
  echo "check_package: expected one .deb in $out, found: ${debs[*]:-none}" >&2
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
package_version=$(dpkg-deb -f "$deb" Version)
expect "upstream version" "$version" "${package_version%-*}"
expect "latest changelog entry" "$package_version" "$(dpkg-parsechangelog -l "$source/packaging/changelog" -S Version)"
expect Maintainer "ferrule developers <maintainers@ferrule.invalid>" "$(dpkg-deb -f "$deb" Maintainer)"
expect Suggests bash-completion "$(dpkg-deb -f "$deb" Suggests)"

# Depends as dpkg-shlibdeps writes it: every entry with the least version the binary
# needs; the libraries ferrule links, and none that only the tests or the virtual
# console use.
depends=$(dpkg-deb -f "$deb" Depends)
names=$(tr ',' '\n' <<<"$depends" | sed -E 's/^ +//; s/ .*//' | LC_ALL=C sort)
for needed in libc6 libftdi1-2 libusb-1.0-0 liblodepng0 libre2-9; do
  grep -qx "$needed" <<<"$names" || expect "Depends has $needed" "$needed" "$depends"
done
unexpected=$(grep -vxE 'libc6|libftdi1-2|libusb-1\.0-0|liblodepng0|libre2-9|libgcc-s1|libstdc\+\+6' <<<"$names" || true)
expect "Depends beyond libc6, libgcc-s1, libstdc++6, libftdi1-2, libusb-1.0-0, liblodepng0, libre2-9" "" "$unexpected"
unversioned=$(tr ',' '\n' <<<"$depends" | sed -E 's/^ +//' | grep -vE '^[a-z0-9.+-]+ \(>= [^)]+\)$' || true)
expect "Depends entries without a version" "" "$unversioned"

# Every entry but the directories, with its mode and owner.
listing=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $1, $2, $6 }' | LC_ALL=C sort -k3)
expect contents "-rwxr-xr-x root/root ./usr/bin/ferrule
-rw-r--r-- root/root ./usr/lib/udev/rules.d/70-ferrule.rules
-rw-r--r-- root/root ./usr/share/bash-completion/completions/ferrule
-rw-r--r-- root/root ./usr/share/doc/ferrule/changelog.Debian.gz
-rw-r--r-- root/root ./usr/share/doc/ferrule/copyright
-rw-r--r-- root/root ./usr/share/fish/vendor_completions.d/ferrule.fish
-rw-r--r-- root/root ./usr/share/lintian/overrides/ferrule
-rw-r--r-- root/root ./usr/share/man/man1/ferrule.1.gz
-rw-r--r-- root/root ./usr/share/zsh/vendor-completions/_ferrule" "$listing"

dpkg-deb -x "$deb" "$work/root"
root=$work/root/usr
same() { # what source packed
  cmp -s "$2" "$3" || expect "$1" "same as $2" different
}
same "udev rule" "$source/packaging/70-ferrule.rules" "$root/lib/udev/rules.d/70-ferrule.rules"
same "bash completion" "$completions/ferrule" "$root/share/bash-completion/completions/ferrule"
same "zsh completion" "$completions/_ferrule" "$root/share/zsh/vendor-completions/_ferrule"
same "fish completion" "$completions/ferrule.fish" "$root/share/fish/vendor_completions.d/ferrule.fish"
same "lintian overrides" "$source/packaging/ferrule.lintian-overrides" "$root/share/lintian/overrides/ferrule"
gzip -dc "$root/share/man/man1/ferrule.1.gz" >"$work/ferrule.1"
same "manual page" "$source/man/ferrule.1" "$work/ferrule.1"
gzip -dc "$root/share/doc/ferrule/changelog.Debian.gz" >"$work/changelog"
same changelog "$source/packaging/changelog" "$work/changelog"

# The copyright file read back into LICENSE's form: "Copyright (c)" with the Copyright
# field, then the License field's continuation lines unindented, "." as an empty line.
# (lintian checks the file's form.)
copyright=$root/share/doc/ferrule/copyright
{
  printf 'MIT License\n\nCopyright (c) %s\n\n' "$(sed -n 's/^Copyright: //p' "$copyright")"
  sed -n '/^License:/,$p' "$copyright" | tail -n +2 | sed -E 's/^ //; s/^\.$//'
} >"$work/LICENSE"
same "licence in the copyright file" "$source/LICENSE" "$work/LICENSE"

# Debian's hardening: PIE, full RELRO, the stack protector, and fortified libc calls
# where the build optimises.
binary=$root/bin/ferrule
dynamic=$(readelf -dW "$binary")
grep -qE 'FLAGS_1.*\bPIE\b' <<<"$dynamic" || expect "binary" PIE "not PIE"
grep -qE 'BIND_NOW|FLAGS_1.*\bNOW\b' <<<"$dynamic" || expect "binary" "bound now" "bound lazily"
readelf -lW "$binary" | grep -q GNU_RELRO || expect "binary" RELRO "no RELRO segment"
symbols=$(readelf --dyn-syms -W "$binary")
grep -q '__stack_chk_fail' <<<"$symbols" || expect "binary" "stack protector" "no __stack_chk_fail"
# Only GCC's: glibc 2.36 gives C++ compiled by clang none of its fortified wrappers.
case $compiler/$build_type in
GNU/Release | GNU/RelWithDebInfo | GNU/MinSizeRel)
  grep -qE '__[a-z]+_chk\b' <<<"$symbols" || expect "binary" "fortified calls" "no __*_chk function"
  ;;
esac

# The stripped binary still runs, and answers --version with no adapter at hand.
expect "ferrule --version" "ferrule $version" "$("$binary" --version 2>&1)"

exit $failed
