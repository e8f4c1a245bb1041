#!/bin/sh
# A test's home and XDG folders are its own: under the build tree, apart from each other,
# empty at the start, the runtime folder private as Qt requires.
#
#   check_isolation.sh FOLDER
set -eu
root=$1
fail() { echo "FAIL: $*" >&2; exit 1; }
[ "$HOME" = "$root/home" ] || fail "HOME is $HOME"
[ "$XDG_CONFIG_HOME" = "$root/config" ] || fail "XDG_CONFIG_HOME is $XDG_CONFIG_HOME"
[ "$XDG_DATA_HOME" = "$root/data" ] || fail "XDG_DATA_HOME is $XDG_DATA_HOME"
[ "$XDG_CACHE_HOME" = "$root/cache" ] || fail "XDG_CACHE_HOME is $XDG_CACHE_HOME"
[ "$XDG_RUNTIME_DIR" = "$root/runtime" ] || fail "XDG_RUNTIME_DIR is $XDG_RUNTIME_DIR"
for dir in "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"; do
  [ -z "$(ls -A "$dir")" ] || fail "$dir is not empty"
done
[ "$(stat -c %a "$XDG_RUNTIME_DIR")" = 700 ] || fail "XDG_RUNTIME_DIR has mode $(stat -c %a "$XDG_RUNTIME_DIR")"
# Leave something behind: the next run must start empty again.
touch "$HOME/left-behind" "$XDG_CONFIG_HOME/QtProject.conf"
echo "PASS"
