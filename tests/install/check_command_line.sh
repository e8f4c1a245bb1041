#!/bin/sh
# Without a display, or with one that does not answer, the program says so in one line and
# ends with 1, in a few seconds however the display fails. It reads no argument of its own:
# --help and --version get no answer, it looks for its display as without them.
#
#   check_command_line.sh PROGRAM
set -eu
program=$1
fail() { echo "FAIL: $*" >&2; exit 1; }
. "$(dirname "$0")/displays.sh"
. "$(dirname "$0")/no_display.sh"

expect_no_display "no display" "$program"
expect_no_display "--help and --version" "$program" --help --version -h -v
expect_no_display "a display no server has" env DISPLAY=":$missing_display" "$program"
expect_no_display "a display that never answers" env DISPLAY="$silent_display" "$program"
expect_no_display "one named on the command line" "$program" -display "$silent_display"
expect_no_display "Qt's X platform named" env QT_QPA_PLATFORM=xcb DISPLAY="$silent_display" "$program"
expect_no_display "a Wayland display no compositor has" env WAYLAND_DISPLAY=quorvant-none "$program"
echo "PASS"
