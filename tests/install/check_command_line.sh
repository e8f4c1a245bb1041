#!/bin/sh
# --version and --help answer on standard output and end the program with 0, without a
# display: nothing of the window may start before they are answered. Without a display, or
# with one that does not answer, and without a platform named, the program says so in one line
# and ends with 1, in a few seconds however the display fails.
#
#   check_command_line.sh PROGRAM VERSION
set -eu
program=$1
version=$2
fail() { echo "FAIL: $*" >&2; exit 1; }
run() { env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" "$@" 2>"$HOME/stderr"; }
. "$(dirname "$0")/displays.sh"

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

# Without a display to open on: one line and status 1, within a bound that leaves room for a
# loaded machine (the program gives up on a display after 2.5 s).
expect_no_display() {
  what=$1
  shift
  started=$(date +%s%N)
  status=0
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 60 "$@" 2>"$HOME/stderr") || status=$?
  elapsed_ms=$((($(date +%s%N) - started) / 1000000))
  echo "$what: status $status after $elapsed_ms ms: $(cat "$HOME/stderr")"
  [ "$status" = 1 ] || fail "$what: the program ended with $status"
  [ -z "$out" ] || fail "$what: the program printed '$out'"
  [ "$(wc -l <"$HOME/stderr")" = 1 ] || fail "$what: the program wrote: $(cat "$HOME/stderr")"
  grep -q '^Quorvant: no display to open its window on' "$HOME/stderr" ||
    fail "$what: the program wrote: $(cat "$HOME/stderr")"
  [ "$elapsed_ms" -lt 30000 ] || fail "$what: the program took $elapsed_ms ms"
}
expect_no_display "no display" "$program"
expect_no_display "a display no server has" env DISPLAY=":$missing_display" "$program"
expect_no_display "a display that never answers" env DISPLAY="$silent_display" "$program"
expect_no_display "one named on the command line" "$program" -display "$silent_display"
expect_no_display "Qt's X platform named" env QT_QPA_PLATFORM=xcb DISPLAY="$silent_display" "$program"
expect_no_display "a Wayland display no compositor has" env WAYLAND_DISPLAY=quorvant-none "$program"
echo "PASS"
