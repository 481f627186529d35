#!/bin/sh
# Runs a test program on an X server of its own: tests that move the pointer, type keys or read
# pixels off the screen would otherwise meet the windows, the pointer and the keyboard focus of
# the tests that run beside them on the shared server.
#   own_display.sh PROGRAM [ARGUMENT]...
set -eu
ready=$(mktemp)
# -displayfd picks a free display and writes its number once the server takes connections.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$ready" 2>/dev/null &
server=$!
stop_server() { kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; rm -f "$ready"; }
trap stop_server EXIT
tries=0
until grep -q '^[0-9]' "$ready"; do
    tries=$((tries + 1))
    if [ "$tries" -gt 400 ] || ! kill -0 "$server" 2>/dev/null; then
        echo "own_display.sh: Xvfb did not start" >&2
        exit 1
    fi
    sleep 0.05
done
status=0
DISPLAY=":$(head -n1 "$ready")" "$@" || status=$?
exit "$status"
