#!/usr/bin/env bash
# Runs a command on a virtual X display inside its own D-Bus session (used by the gui and e2e tests).
# The screen size can be changed with ONDIX_SCREEN (default 1280x800x24).
# The X server picks a free display number itself (-displayfd), so that many tests can start their
# displays at the same moment without two of them taking the same number.
set -u
fifo=$(mktemp -u "${TMPDIR:-/tmp}/ondix-display.XXXXXX")
mkfifo "$fifo"
Xvfb -displayfd 5 -screen 0 "${ONDIX_SCREEN:-1280x800x24}" -nolisten tcp 5>"$fifo" >/dev/null 2>&1 &
server=$!
display=""
read -r -t 30 display < "$fifo"
rm -f "$fifo"
if [ -z "$display" ]; then
  echo "with-display: the virtual display did not start" >&2
  kill "$server" 2>/dev/null
  exit 1
fi
DISPLAY=":$display" dbus-run-session -- "$@"
status=$?
kill "$server" 2>/dev/null
wait "$server" 2>/dev/null
exit $status
