#!/bin/sh
# `cmake --install` into a temporary prefix: exactly the program and its data files land
# there, the icons have the sizes their folders name, the desktop entry and the metainfo
# pass the desktop's validators, and the installed program runs: without a display it says so.
#
#   check_install.sh BUILD_DIR VERSION
set -eu
build=$1
version=$2
here=$(dirname "$0")
id=io.github.quorvant.Quorvant
fail() { echo "FAIL: $*" >&2; exit 1; }
. "$here/no_display.sh"

prefix=$HOME/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null

files=$(cd "$prefix" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort)
expected=$(LC_ALL=C sort "$here/installed-files")
[ "$files" = "$expected" ] || fail "installed files differ:
$(printf '%s\n' "$files" | diff "$here/installed-files" - || true)"

for size in 16 24 32 48 64 128 256; do
  png=$prefix/share/icons/hicolor/${size}x$size/apps/$id.png
  file "$png" | grep -q "PNG image data, $size x $size," || fail "$(file "$png")"
done

desktop=$prefix/share/applications/$id.desktop
desktop-file-validate "$desktop" || fail "desktop-file-validate rejects $desktop"
grep -qx "Exec=quorvant" "$desktop" || fail "the entry does not start quorvant"
grep -qx "Icon=$id" "$desktop" || fail "the entry does not name the icon $id"
grep -q '^Name\[ru\]=' "$desktop" && grep -q '^Comment\[ru\]=' "$desktop" || fail "the entry has no Russian name or comment"

metainfo=$prefix/share/metainfo/$id.metainfo.xml
# The whole tree, so that the metainfo is checked against the desktop entry it launches.
appstreamcli validate-tree --no-net "$prefix" || fail "appstreamcli rejects the installed metainfo"
grep -q "<release version=\"$version\"" "$metainfo" || fail "the metainfo does not name release $version"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" || fail "the metainfo does not launch $id.desktop"

expect_no_display "the installed program" "$prefix/bin/quorvant"
echo "PASS"
