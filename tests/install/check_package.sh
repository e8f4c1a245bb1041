#!/bin/sh
# The Debian package that scripts/package builds: CPack makes it from the install rules
# alone, so it holds the program and its data files under /usr and nothing of the demo site,
# the tools or the tests; its dependencies are the runtime libraries that dpkg-shlibdeps
# found and Qt's translations, and it suggests Qt's Wayland plugin; its copyright file states
# the metainfo's licence; unpacked, the program runs: without a display it says so.
#
#   check_package.sh BUILD_DIR VERSION
set -eu
build=$1
version=$2
here=$(dirname "$0")
fail() { echo "FAIL: $*" >&2; exit 1; }
. "$here/no_display.sh"

out=$HOME/package
cpack --config "$build/CPackConfig.cmake" -B "$out" >/dev/null
deb=$(ls "$out"/quorvant_"$version"_*.deb)

files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./usr/||' | LC_ALL=C sort)
expected=$(LC_ALL=C sort "$here/installed-files")
[ "$files" = "$expected" ] || fail "the package's files differ:
$(printf '%s\n' "$files" | diff "$here/installed-files" - || true)"

[ "$(dpkg-deb -f "$deb" Package)" = quorvant ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version"
depends=$(dpkg-deb -f "$deb" Depends)
for library in libqt6widgets6 libqt6gui6 libcurl4 libpcre2-8-0 libxlsxwriter libxcb1 qt6-translations-l10n; do
  printf '%s\n' "$depends" | grep -q "$library" || fail "Depends lacks $library: $depends"
done
if printf '%s\n' "$depends" | grep -q -- '-dev'; then fail "Depends names a development package: $depends"; fi
# The X session's platform plugin comes with libqt6gui6; a Wayland session without Xwayland needs Qt's.
[ "$(dpkg-deb -f "$deb" Recommends)" = "fonts-freefont-ttf, qt6-wayland" ] ||
  fail "Recommends: $(dpkg-deb -f "$deb" Recommends)"

dpkg-deb -x "$deb" "$out/root"
# The licence in Debian's machine-readable form, the one the metainfo names for the program.
copyright=$out/root/usr/share/doc/quorvant/copyright
dpkg-deb -c "$deb" | grep -q '^-rw-r--r-- .* \./usr/share/doc/quorvant/copyright$' || fail "no readable copyright file"
head -n 1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "the copyright file is not machine-readable: $(head -n 1 "$copyright")"
license=$(sed -n 's|.*<project_license>\(.*\)</project_license>.*|\1|p' "$out/root/usr/share/metainfo/io.github.quorvant.Quorvant.metainfo.xml")
[ "$(awk '/^Files: \*$/ { f = 1 } f && /^License:/ { print $2; exit }' "$copyright")" = "$license" ] ||
  fail "the copyright file does not give the program the metainfo's licence $license"
[ "$(grep -cx "License: $license" "$copyright")" -ge 2 ] || fail "the copyright file has no text for $license"
program=$out/root/usr/bin/quorvant
file "$program" | grep -q ', stripped' || fail "the program is not stripped: $(file "$program")"
expect_no_display "the unpacked program" "$program"
echo "PASS: $(basename "$deb"), $(wc -c <"$deb") bytes; Depends: $depends"
