#!/bin/sh
# scripts/start on a fresh clone without a display, or with one that does not answer, says so
# in one line at once and ends with 1, before it installs or builds anything.
#
#   check_start_script.sh SOURCE_DIR
set -eu
source_dir=$1
fail() { echo "FAIL: $*" >&2; exit 1; }
. "$(dirname "$0")/displays.sh"
clone=$HOME/clone
mkdir -p "$clone"
cp -R "$source_dir/scripts" "$clone/"

# The script gives up on a display after 2 s; the bound leaves room for a loaded machine.
for display in "" "DISPLAY=:$missing_display" "DISPLAY=$silent_display" "WAYLAND_DISPLAY=quorvant-none"; do
  started=$(date +%s%N)
  status=0
  env -u DISPLAY -u WAYLAND_DISPLAY $display timeout 60 "$clone/scripts/start" >"$HOME/stdout" 2>"$HOME/stderr" ||
    status=$?
  elapsed_ms=$((($(date +%s%N) - started) / 1000000))
  echo "scripts/start with '$display': status $status after ${elapsed_ms} ms: $(cat "$HOME/stderr")"
  [ "$status" = 1 ] || fail "with '$display' it ended with $status"
  [ "$(wc -l <"$HOME/stderr")" = 1 ] && grep -q '^No display' "$HOME/stderr" ||
    fail "with '$display' it wrote: $(cat "$HOME/stderr")"
  [ ! -s "$HOME/stdout" ] || fail "with '$display' it printed: $(cat "$HOME/stdout")"
  [ ! -e "$clone/build" ] || fail "with '$display' it built"
  [ "$elapsed_ms" -lt 30000 ] || fail "with '$display' it took ${elapsed_ms} ms"
done
echo "PASS"
