# Sourced by the checks: `expect_no_display WHAT COMMAND...` runs COMMAND with no display in the
# environment and fails unless the program says so in one line on its standard error, prints
# nothing else and ends with 1, within a bound that leaves room for a loaded machine (the
# program gives up on a display after 2 s). Needs fail() and $HOME.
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
  grep -q '^Quorvant: окну негде открыться: ' "$HOME/stderr" ||
    fail "$what: the program wrote: $(cat "$HOME/stderr")"
  [ "$elapsed_ms" -lt 30000 ] || fail "$what: the program took $elapsed_ms ms"
}
