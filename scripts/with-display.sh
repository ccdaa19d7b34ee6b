#!/usr/bin/env bash
# Runs a command on a virtual X display inside its own D-Bus session (used by the gui and e2e tests).
# The screen size can be changed with ONDIX_SCREEN (default 1280x800x24).
# The display number is drawn at random from a wide range, and another is drawn when the X server
# finds it taken. The lowest free number (what -displayfd alone picks) is the one a display that is
# just ending still frees: its server's last clean-up could remove the new server's socket.
# -noreset: a server resets each time its last client leaves and drops a client that connects
# meanwhile; a test that polls with short-lived clients (xprop) while a window manager starts
# would lose the window manager that way.
# -r: no key repeats. A key a test presses once is one press, also when a loaded machine delays its
# release (or the server) past the repeat delay: a held Space would toggle a check box again and again.
set -u
# Inside the session: the bus's services get the folders, then the command runs.
if [ "${1:-}" = "--in-session" ]; then
  count=$2
  shift 2
  if [ "$count" -gt 0 ] && ! dbus-update-activation-environment "${@:1:$count}"; then
    echo "with-display: the session bus did not take the environment for its services" >&2
    exit 1
  fi
  shift "$count"
  exec "$@"
fi
display=""
for _ in $(seq 1 20); do
  number=$(( (RANDOM % 30000) + 100 ))
  fifo=$(mktemp -u "${TMPDIR:-/tmp}/ondix-display.XXXXXX")
  mkfifo "$fifo"
  Xvfb ":$number" -displayfd 5 -screen 0 "${ONDIX_SCREEN:-1280x800x24}" -nolisten tcp -noreset -r 5>"$fifo" >/dev/null 2>&1 &
  server=$!
  display=""
  read -r -t 30 display < "$fifo"
  rm -f "$fifo"
  [ -n "$display" ] && break
  kill "$server" 2>/dev/null
  wait "$server" 2>/dev/null
done
if [ -z "$display" ]; then
  echo "with-display: the virtual display did not start" >&2
  exit 1
fi
# The services the session bus starts (settings daemons, virtual file systems, indexers) get the
# command's home, XDG folders and temporary folder, so that they write where the command does: the
# test's sandbox (tests/support/process_guard), whose own cache folder they get when there is one.
services=()
for name in HOME XDG_CONFIG_HOME XDG_DATA_HOME XDG_STATE_HOME XDG_CACHE_HOME XDG_RUNTIME_DIR TMPDIR; do
  [ -n "${!name:-}" ] && services+=("$name=${!name}")
done
[ -n "${ONDIX_SANDBOX:-}" ] && services+=("XDG_CACHE_HOME=$ONDIX_SANDBOX/cache")
DISPLAY=":$display" dbus-run-session -- "${BASH_SOURCE[0]}" --in-session "${#services[@]}" "${services[@]}" "$@"
status=$?
kill "$server" 2>/dev/null
wait "$server" 2>/dev/null
exit $status
