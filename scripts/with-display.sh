#!/usr/bin/env bash
# Runs a command on a virtual X display inside its own D-Bus session (used by the gui and e2e tests).
# The screen size can be changed with ONDIX_SCREEN (default 1280x800x24).
exec xvfb-run -a -s "-screen 0 ${ONDIX_SCREEN:-1280x800x24} -nolisten tcp" dbus-run-session -- "$@"
