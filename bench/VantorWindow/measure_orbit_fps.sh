#!/bin/sh
# The frame rate of a window orbiting as the user sees it: vantor3d (or an older build of it, for a
# side-by-side comparison) starts on its own Xvfb server; once its first frame is on screen and the
# launch has settled, the left button is held over the scene and the pointer swept left and right
# for DRAG seconds (4 px every 10 ms, the orbit drag); every buffer swap the window makes is
# timestamped by a preloaded wrapper (swap_times.c), and the frames shown during the drag are
# printed per second with the machine's load. Runs with Mesa's default threads and with
# LP_NUM_THREADS=2, or only with the LP_NUM_THREADS the environment sets. With SHOTS=PREFIX, also
# saves a screenshot in the middle of each drag (PREFIX-default.png, PREFIX-2.png).
#   usage: measure_orbit_fps.sh VANTOR3D [DRAG_S=10]
set -eu
app=${1:?usage: measure_orbit_fps.sh VANTOR3D [DRAG_S=10]}
drag=${2:-10}
threads=${LP_NUM_THREADS:-default 2}
shots=${SHOTS:-}
unset LP_NUM_THREADS
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
cc -shared -fPIC -O2 -o "$work/swap_times.so" "$here/swap_times.c" -ldl

xvfb=
app_pid=
cleanup() {
    [ -z "$app_pid" ] || kill "$app_pid" 2>/dev/null || true
    [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT INT TERM
# shellcheck source=bench/VantorWindow/own_xvfb.sh
. "$(dirname "$0")/own_xvfb.sh"
start_own_xvfb measure_orbit_fps

# One sweep: 100 moves of 4 px right and 100 back, every 10 ms; repeated for the drag's length.
sweep=""
for k in $(seq 100); do sweep="$sweep mousemove_relative -- 4 0 sleep 0.01"; done
for k in $(seq 100); do sweep="$sweep mousemove_relative -- -4 0 sleep 0.01"; done

for setting in $threads; do
    if [ "$setting" = default ]; then
        env -u LP_NUM_THREADS LD_PRELOAD="$work/swap_times.so" SWAP_TIMES="$work/swaps" "$app" >/dev/null 2>&1 &
    else
        LP_NUM_THREADS=$setting LD_PRELOAD="$work/swap_times.so" SWAP_TIMES="$work/swaps" "$app" >/dev/null 2>&1 &
    fi
    app_pid=$!
    wid=$(xdotool search --sync --name '^Vantor 3D$' | head -n 1)
    i=0
    until [ "$(import -window "$wid" -format '%k' info: 2>/dev/null || echo 0)" -gt 16 ]; do
        i=$((i + 1)); [ $i -lt 600 ] || { echo "measure_orbit_fps: no first frame" >&2; exit 1; }
        sleep 0.1
    done
    sleep 3  # past the launch's own frames
    xdotool mousemove --window "$wid" 300 300 mousedown 1
    start=$(date +%s.%N)
    end=$(echo "$start + $drag" | bc)
    shot_pid=
    if [ -n "$shots" ]; then
        (sleep "$(echo "$drag / 2" | bc -l)"; import -window "$wid" "$shots-$setting.png") &
        shot_pid=$!
    fi
    while [ "$(echo "$(date +%s.%N) < $end" | bc)" = 1 ]; do
        # shellcheck disable=SC2086
        xdotool $sweep
    done
    stop=$(date +%s.%N)
    xdotool mouseup 1
    load=$(uptime | sed 's/.*load average: //')
    [ -z "$shot_pid" ] || wait "$shot_pid" 2>/dev/null || true
    kill "$app_pid" 2>/dev/null || true
    wait "$app_pid" 2>/dev/null || true
    app_pid=
    awk -v a="$start" -v b="$stop" -v lp="$setting" -v load="$load" '
        $1 >= a && $1 <= b { n++ }
        END { printf "orbit drag: %d frames shown in %.1f s = %.1f fps; LP_NUM_THREADS=%s; load %s\n", n, b - a, n / (b - a), lp, load }' "$work/swaps"
    rm -f "$work/swaps"
done
