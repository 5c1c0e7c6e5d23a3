#!/bin/sh
# The CPU an idle application window uses: starts vantor3d on its own Xvfb server, moves the
# pointer over the scene once (the last input), waits SETTLE seconds, then reads the process's
# user and system time from /proc/PID/stat over WINDOW seconds and prints it as a percentage of
# one core. Optionally saves a screenshot of the idle window.
#   usage: measure_idle_cpu.sh VANTOR3D [SETTLE_S=3] [WINDOW_S=10] [SCREENSHOT.png]
# Environment such as LP_NUM_THREADS=2 passes through to the application.
set -eu
app=${1:?usage: measure_idle_cpu.sh VANTOR3D [SETTLE_S] [WINDOW_S] [SCREENSHOT.png]}
settle=${2:-3}
window=${3:-10}
shot=${4:-}

display=
for n in $(seq 140 199); do
    if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then display=":$n"; break; fi
done
[ -n "$display" ] || { echo "measure_idle_cpu: no free X display number" >&2; exit 1; }

Xvfb "$display" -screen 0 1280x900x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
app_pid=
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
    kill "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT INT TERM
export DISPLAY="$display"
i=0
until xdotool getdisplaygeometry >/dev/null 2>&1; do
    i=$((i + 1)); [ $i -lt 100 ] || { echo "measure_idle_cpu: Xvfb did not start" >&2; exit 1; }
    sleep 0.1
done

"$app" >/dev/null 2>&1 &
app_pid=$!
wid=$(xdotool search --sync --name '^Vantor 3D$' | head -n 1)
# The window has drawn once it answers; then one pointer move over the scene is the last input.
sleep 1
xdotool mousemove --window "$wid" 480 300
sleep "$settle"

ticks() { awk '{ print $14 + $15 }' "/proc/$app_pid/stat"; }
hz=$(getconf CLK_TCK)
t0=$(ticks)
s0=$(date +%s.%N)
sleep "$window"
t1=$(ticks)
s1=$(date +%s.%N)
[ -z "$shot" ] || import -window root "$shot"
awk -v a="$t0" -v b="$t1" -v hz="$hz" -v s0="$s0" -v s1="$s1" -v lp="${LP_NUM_THREADS:-default}" \
    'BEGIN { printf "idle window: %.1f %% of one core over %.1f s (LP_NUM_THREADS=%s)\n", (b - a) / hz / (s1 - s0) * 100, s1 - s0, lp }'
