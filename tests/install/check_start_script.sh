#!/bin/sh
# scripts/start on a fresh clone without a display says so at once and ends with 1, before it
# installs or builds anything.
#
#   check_start_script.sh SOURCE_DIR
set -eu
source_dir=$1
fail() { echo "FAIL: $*" >&2; exit 1; }
clone=$HOME/clone
mkdir -p "$clone"
cp -R "$source_dir/scripts" "$clone/"
started=$(date +%s%N)
status=0
env -u DISPLAY -u WAYLAND_DISPLAY "$clone/scripts/start" >"$HOME/stdout" 2>"$HOME/stderr" || status=$?
elapsed_ms=$((($(date +%s%N) - started) / 1000000))
echo "scripts/start without a display: ${elapsed_ms} ms"
[ "$status" = 1 ] || fail "it ended with $status"
grep -q '^No display: ' "$HOME/stderr" || fail "it wrote: $(cat "$HOME/stderr")"
[ ! -e "$clone/build" ] || fail "it built"
[ "$elapsed_ms" -lt 2000 ] || fail "it took ${elapsed_ms} ms"
echo "PASS"
