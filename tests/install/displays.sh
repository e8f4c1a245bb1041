# Sourced by the checks: two displays that do not answer, in $missing_display (a number no
# server has) and $silent_display (an address that takes the connection and never answers, as
# a stopped server or a forwarded address whose far end is gone does). The listener behind the
# second ends with the check. Needs fail() and $HOME.
missing_display=900
while [ -e "/tmp/.X11-unix/X$missing_display" ]; do missing_display=$((missing_display + 1)); done

mkfifo "$HOME/silent-port"
perl -MIO::Socket::INET -e '$| = 1; my $s = IO::Socket::INET->new(Listen => 1, LocalAddr => "127.0.0.1")
  or die "$!\n"; print $s->sockport, "\n"; sleep 3600' >"$HOME/silent-port" &
silent_pid=$!
trap 'kill "$silent_pid" 2>/dev/null || true' EXIT
read -r silent_port <"$HOME/silent-port" || fail "the silent listener gave no port"
[ "$silent_port" -gt 6000 ] || fail "the silent listener's port $silent_port is no X display's"
silent_display=127.0.0.1:$((silent_port - 6000))
