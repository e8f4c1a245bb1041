#!/bin/sh
# --version and --help answer on standard output and end the program with 0, without a
# display: nothing of the window may start before they are answered. Without a display and
# without a platform named, the program says so in one line and ends with 1.
#
#   check_command_line.sh PROGRAM VERSION
set -eu
program=$1
version=$2
fail() { echo "FAIL: $*" >&2; exit 1; }
run() { env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" "$@" 2>"$HOME/stderr"; }

for option in --version -v; do
  out=$(run "$option") || fail "$option ended with $?"
  [ "$out" = "Quorvant $version" ] || fail "$option printed '$out'"
  [ ! -s "$HOME/stderr" ] || fail "$option wrote on standard error: $(cat "$HOME/stderr")"
done

for option in --help -h; do
  out=$(run "$option") || fail "$option ended with $?"
  for expected in "Usage: $program [options]" "--version" "--help"; do
    printf '%s\n' "$out" | grep -qF -- "$expected" || fail "$option lacks '$expected': $out"
  done
  [ ! -s "$HOME/stderr" ] || fail "$option wrote on standard error: $(cat "$HOME/stderr")"
done
status=0
out=$(run) || status=$?
[ "$status" = 1 ] || fail "without a display the program ended with $status"
[ -z "$out" ] || fail "without a display the program printed '$out'"
[ "$(wc -l < "$HOME/stderr")" = 1 ] || fail "without a display the program wrote: $(cat "$HOME/stderr")"
grep -q '^Quorvant: no display to open its window on' "$HOME/stderr" ||
  fail "without a display the program wrote: $(cat "$HOME/stderr")"
echo "PASS"
