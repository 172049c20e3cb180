#!/usr/bin/env bash
# Times four WCA solves on a real X server while the machine is busy, holding
# space the way a cuber grips the cube: tap (inspection), hold 1.5 s past the
# keyboard's auto-repeat delay, release (running), stop two seconds later and
# keep the key down for a second. X11 auto-repeat sends release/press pairs
# that Qt does not always flag on a loaded machine; each of them once became a
# 1-30 ms solve, or a stray inspection after the stop.
# Usage: held_space_test.sh PATH_TO_KESTRUNE
set -euo pipefail

program=$(realpath "$1")
for tool in Xvfb xdotool xset sqlite3; do
    command -v "$tool" >/dev/null || { echo "missing $tool (scripts/install-deps.sh installs it)"; exit 1; }
done

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

display=""
for n in $(seq 90 140); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=":$n"; break; fi
done
[ -n "$display" ] || { echo "no free X display"; exit 1; }
Xvfb "$display" -nolisten tcp -screen 0 1280x1024x24 >"$work/xvfb.log" 2>&1 &
pids+=($!)
export DISPLAY=$display
for _ in $(seq 50); do xset q >/dev/null 2>&1 && break; sleep 0.1; done
xset r on
xset q | grep -q 'auto repeat:  on' || { echo "auto-repeat is off"; exit 1; }

# A node that fails at once: scrambles come from the program's own generator
# without delay, as on a machine without Node.
mkdir -p "$work/bin" "$work/data"
printf '#!/bin/sh\nexit 1\n' >"$work/bin/node"
chmod +x "$work/bin/node"
(cd "$work/data" && HOME="$work" XDG_RUNTIME_DIR="$work" PATH="$work/bin:$PATH" \
    QT_QPA_PLATFORM=xcb exec "$program" --data-dir "$work/data" >"$work/program.log" 2>&1) &
pids+=($!)
window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Kestrune' | head -n 1)
[ -n "$window" ] || { echo "no window"; cat "$work/program.log"; exit 1; }
xdotool windowfocus --sync "$window"
xdotool mousemove --window "$window" 600 200
sleep 2

for _ in 1 2 3 4; do
    (exec yes >/dev/null) &
    pids+=($!)
done

for _ in 1 2 3 4; do
    xdotool key space
    # A hand takes longer than this between a tap and the next press; on a fast
    # machine two xdotool calls come within the repeat filter's 15 ms.
    sleep 0.2
    xdotool keydown space
    sleep 1.5
    xdotool keyup space
    sleep 2
    xdotool keydown space
    sleep 1
    xdotool keyup space
done
sleep 1

times=$(sqlite3 "$work/data/timer_solves.db" 'SELECT time_ms FROM solves ORDER BY id')
echo "stored times (ms):" $times
count=$(echo "$times" | grep -c . || true)
[ "$count" -eq 4 ] || { echo "expected 4 solves, found $count"; exit 1; }
for t in $times; do
    if [ "$t" -lt 1900 ] || [ "$t" -gt 10000 ]; then
        echo "a solve of $t ms: the two-second solve was cut or lengthened"; exit 1
    fi
done
echo "ok"
