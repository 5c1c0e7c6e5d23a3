#!/bin/sh
# The CPU an idle application window uses, measured as a user leaves it: vantor3d starts on its
# own Xvfb server; once its first frame is on screen, one input reaches it (a pointer move over the
# scene, or with INPUT=key a Shift press, which changes nothing); SETTLE seconds after that last
# input, the process's user and system time (all its threads, llvmpipe's included) is read from
# /proc/PID/stat over WINDOW seconds and printed as a percentage of one core, with the machine's
# load from uptime. Runs once with Mesa's default threads and once with LP_NUM_THREADS=2, or only
# with the LP_NUM_THREADS the environment sets. Optionally saves a screenshot of each idle window
# (PREFIX-default.png, PREFIX-2.png).
#   usage: measure_idle_cpu.sh VANTOR3D [SETTLE_S=3] [WINDOW_S=10] [SCREENSHOT_PREFIX]
set -eu
app=${1:?usage: measure_idle_cpu.sh VANTOR3D [SETTLE_S=3] [WINDOW_S=10] [SCREENSHOT_PREFIX]}
settle=${2:-3}
window=${3:-10}
shot=${4:-}
input=${INPUT:-pointer}
threads=${LP_NUM_THREADS:-default 2}
unset LP_NUM_THREADS

xvfb=
app_pid=
cleanup() {
    [ -z "$app_pid" ] || kill "$app_pid" 2>/dev/null || true
    [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT INT TERM
# shellcheck source=bench/VantorWindow/own_xvfb.sh
. "$(dirname "$0")/own_xvfb.sh"
start_own_xvfb measure_idle_cpu

# The window's picture has more than a few colours once the first frame is drawn.
first_frame_shown() {
    colours=$(import -window "$1" -format '%k' info: 2>/dev/null || echo 0)
    [ "${colours:-0}" -gt 16 ]
}

for setting in $threads; do
    if [ "$setting" = default ]; then
        env -u LP_NUM_THREADS "$app" >/dev/null 2>&1 &
    else
        LP_NUM_THREADS=$setting "$app" >/dev/null 2>&1 &
    fi
    app_pid=$!
    wid=$(xdotool search --sync --name '^Vantor 3D$' | head -n 1)
    i=0
    until first_frame_shown "$wid"; do
        i=$((i + 1)); [ $i -lt 600 ] || { echo "measure_idle_cpu: no first frame" >&2; exit 1; }
        sleep 0.1
    done
    launched=$(date +%s.%N)
    if [ "$input" = key ]; then
        xdotool key --window "$wid" shift
    else
        xdotool mousemove --window "$wid" 480 300
    fi
    last_input=$(date +%s.%N)
    sleep "$settle"

    ticks() { awk '{ print $14 + $15 }' "/proc/$app_pid/stat"; }
    hz=$(getconf CLK_TCK)
    t0=$(ticks)
    s0=$(date +%s.%N)
    sleep "$window"
    t1=$(ticks)
    s1=$(date +%s.%N)
    load=$(uptime | sed 's/.*load average: //')
    [ -z "$shot" ] || import -window "$wid" "$shot-$setting.png"
    kill "$app_pid" 2>/dev/null || true
    wait "$app_pid" 2>/dev/null || true
    app_pid=
    awk -v a="$t0" -v b="$t1" -v hz="$hz" -v s0="$s0" -v s1="$s1" -v lp="$setting" -v how="$input" \
        -v first="$launched" -v last="$last_input" -v load="$load" 'BEGIN {
        printf "idle window: %.1f %% of one core over %.1f s, from %.1f s after the last input (%s, %.1f s after the first frame); LP_NUM_THREADS=%s; load %s\n",
            (b - a) / hz / (s1 - s0) * 100, s1 - s0, s0 - last, how, last - first, lp, load }'
done
