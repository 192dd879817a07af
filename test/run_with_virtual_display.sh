#!/bin/sh
# Runs a command with DISPLAY naming a virtual X display of its own: an Xvfb
# server started here on a free display number, stopped when the command
# has ended. Fails, and says why, when Xvfb is missing or does not start.
#   run_with_virtual_display.sh COMMAND ARGS...
set -u
if ! command -v Xvfb >/dev/null 2>&1; then
  echo "FAILED: no Xvfb to give the test a display (Debian's package xvfb, which make installs)"
  exit 1
fi
dir=$(mktemp -d) || exit 1
# Xvfb picks a free display and writes its number to descriptor 3 once it
# takes clients.
Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>"$dir/display" \
  >"$dir/log" 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; wait $xvfb 2>/dev/null; rm -rf "$dir"' EXIT
tries=0
while [ ! -s "$dir/display" ]; do
  if ! kill -0 $xvfb 2>/dev/null || [ $tries -ge 200 ]; then
    echo "FAILED: Xvfb ended, or took no clients within 20 s; it said:"
    cat "$dir/log"
    exit 1
  fi
  sleep 0.1
  tries=$((tries + 1))
done
DISPLAY=:$(head -n 1 "$dir/display")
export DISPLAY
"$@"
