#!/bin/sh
# The program and scripts/check-display in a Wayland session (Weston, headless), as GNOME and
# KDE have it: with Xwayland and Qt's Wayland plugin both there, the window opens on the X
# server; with the compositor alone it opens on Wayland; without Qt's Wayland plugin there it
# says so in one line and ends with 1. The display check of scripts/start lets both sessions
# through. The program's arguments are not its own (--help, --version): it opens its window.
# Exits with 77 (skipped) where Weston is not installed; fails when Xwayland or Qt's Wayland
# plugin is missing.
#
#   check_wayland_session.sh PROGRAM SCRIPTS_DIR QT_PLATFORM_PLUGINS_DIR
set -eu
program=$1
scripts=$2
platforms=$3
fail() { echo "FAIL: $*" >&2; exit 1; }
command -v weston >/dev/null || { echo "SKIP: weston is not installed"; exit 77; }
command -v Xwayland >/dev/null || fail "Xwayland is not installed (package xwayland)"
[ -e "$platforms/libqwayland-generic.so" ] || fail "Qt's Wayland plugin is not installed (package qt6-wayland)"

# Up to $2 tenths of a second for a line matching $1 in the file $3.
wait_for() {
  tries=0
  until grep -q "$1" "$3" 2>/dev/null; do
    tries=$((tries + 1))
    [ "$tries" -le "$2" ] || return 1
    sleep 0.1
  done
}

# Weston in this test's own runtime folder, with an Xwayland it starts on the first connection.
pids=""
trap 'for pid in $pids; do kill "$pid" 2>/dev/null || true; done' EXIT
weston --backend=headless-backend.so --socket=wayland-quorvant --xwayland --idle-time=0 --no-config \
  --log="$HOME/weston.log" &
pids=$!
wait_for 'xserver listening on display' 1200 "$HOME/weston.log" || fail "Weston did not start: $(cat "$HOME/weston.log")"
x_display=$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$HOME/weston.log")
export WAYLAND_DISPLAY=wayland-quorvant XDG_SESSION_TYPE=wayland
unset DISPLAY QT_QPA_PLATFORM

DISPLAY=$x_display "$scripts/check-display" || fail "scripts/check-display refuses Wayland with Xwayland"
"$scripts/check-display" || fail "scripts/check-display refuses Wayland alone"

# Starts the program with Qt's log of the platform in $HOME/log, and waits until it has loaded
# the plugin named $1.
start() {
  QT_LOGGING_RULES='qt.qpa.plugin=true;qt.qpa.wayland=true' "$program" --help --version >"$HOME/log" 2>&1 &
  pid=$!
  pids="$pids $pid"
  wait_for "Successfully loaded Qt platform plugin \"$1\"" 1200 "$HOME/log" || fail "not on $1: $(cat "$HOME/log")"
}
# SIGTERM ends the program with 0 (as a close with nothing to ask): it was alive till then.
stop() {
  kill "$pid"
  status=0
  wait "$pid" || status=$?
  [ "$status" = 0 ] || fail "the program on $1 ended with $status: $(cat "$HOME/log")"
}

export DISPLAY="$x_display"
start xcb
timeout 120 xdotool search --sync --name '^Quorvant$' >/dev/null || fail "no window named Quorvant on the X server"
if tr '\0' '\n' <"/proc/$pid/environ" | grep '^QT_QPA_PLATFORM='; then
  fail "the platform chosen is in the program's environment, for every program it starts"
fi
stop xcb
echo "Wayland with Xwayland: the window on the X server"

unset DISPLAY
start wayland
wait_for 'Applied pending xdg_toplevel configure' 1200 "$HOME/log" || fail "no window on Wayland: $(cat "$HOME/log")"
stop wayland
echo "Wayland alone: the window on Wayland"

# Qt's platform plugins but the X server's hidden, in a mount namespace of the program's own.
if ! unshare -rm true 2>/dev/null; then
  echo "SKIP: Wayland without Qt's plugin (no user namespaces here to hide it in)"
  echo "PASS"
  exit 0
fi
mkdir "$HOME/platforms"
cp "$platforms/libqxcb.so" "$HOME/platforms/"
status=0
unshare -rm sh -c 'mount --bind "$1" "$2" && exec "$3"' sh "$HOME/platforms" "$platforms" "$program" \
  >"$HOME/stdout" 2>"$HOME/stderr" || status=$?
echo "Wayland without Qt's plugin: status $status: $(cat "$HOME/stderr")"
[ "$status" = 1 ] || fail "the program ended with $status"
[ ! -s "$HOME/stdout" ] || fail "the program printed: $(cat "$HOME/stdout")"
[ "$(wc -l <"$HOME/stderr")" = 1 ] && grep -q '^Quorvant: .*qt6-wayland' "$HOME/stderr" ||
  fail "the program wrote: $(cat "$HOME/stderr")"
echo "PASS"
