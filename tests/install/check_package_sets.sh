#!/bin/sh
# The set-up by purpose: scripts/start installs the start set alone, and that set holds
# nothing that only the tests, the package, fuzzing or the benchmarks use. Each package is
# listed once, with the first purpose that needs it.
#
#   check_package_sets.sh SCRIPTS_DIR
set -eu
scripts=$1
lists=$scripts/packages
fail() { echo "FAIL: $*" >&2; exit 1; }
names() { sed -e 's/#.*//' -e 's/[[:space:]]//g' -e '/^$/d' "$1"; }

grep -qx 'scripts/install-deps start' "$scripts/start" || fail "scripts/start installs more than the start set"

for list in "$lists"/*; do
  [ "$list" = "$lists/start" ] && continue
  both=$(names "$lists/start" | grep -Fx -f "$list" || true)
  [ -z "$both" ] || fail "the start set holds what $(basename "$list") lists: $both"
done

# Tools that only check or measure the program, wherever a list might move them.
only_checks='^(python3-openpyxl|xvfb|xauth|weston|xwayland|x11-apps|imagemagick|desktop-file-utils|appstream|dpkg-dev|file|clang|clang-[0-9]+|clang-(format|tidy)(-[0-9]+)?|libclang-rt-[0-9]+-dev|libbenchmark-dev|valgrind|gdb|lcov|gcovr)$'
found=$(names "$lists/start" | grep -E "$only_checks" || true)
[ -z "$found" ] || fail "the start set holds packages only checks use: $found"

duplicates=$(for list in "$lists"/*; do names "$list"; done | sort | uniq -d)
[ -z "$duplicates" ] || fail "listed for more than one purpose: $duplicates"
echo "PASS"
