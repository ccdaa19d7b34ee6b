#!/usr/bin/env bash
# Starts Ondix from the build's program folder. Without a display, starts a virtual one (Xvfb) with a
# D-Bus session and a tray, saves a screenshot a few seconds after the start and says where it is.
set -euo pipefail
BUILD=${1:-build}
BIN="$(cd "$BUILD/bin" && pwd)"

if [ -n "${DISPLAY:-}" ]; then
  exec "$BIN/Ondix"
fi

SHOT="$(pwd)/$BUILD/ondix-screenshot.png"
inner=$(mktemp)
cat > "$inner" <<INNER
#!/usr/bin/env bash
trayer --edge top --align right --widthtype request --height 32 >/dev/null 2>&1 &
"$BIN/Ondix" &
pid=\$!
( sleep 6; import -window root "$SHOT" 2>/dev/null && echo "Ondix is running on the virtual display \$DISPLAY; a screenshot of it is in $SHOT (Ctrl+C ends it)." ) &
wait \$pid
INNER
chmod +x "$inner"
echo "No display here: starting Ondix on a virtual display (Xvfb)."
xvfb-run -a -s "-screen 0 1280x800x24 -noreset" dbus-run-session -- "$inner"
rm -f "$inner"
