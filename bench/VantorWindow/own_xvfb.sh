# Sourced by the window measurements: start_own_xvfb NAME starts an Xvfb on the first free display
# number from :140, exports DISPLAY and sets $xvfb to its pid, once a client can open it. The server
# never resets: a reset when the probe leaves would drop the program connecting meanwhile.
start_own_xvfb() {
    local name=$1 n display=
    for n in $(seq 140 199); do
        if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then display=":$n"; break; fi
    done
    [ -n "$display" ] || { echo "$name: no free X display number" >&2; exit 1; }
    Xvfb "$display" -screen 0 1280x900x24 -nolisten tcp -noreset >/dev/null 2>&1 &
    xvfb=$!
    export DISPLAY="$display"
    local i=0
    until xdotool getdisplaygeometry >/dev/null 2>&1; do
        i=$((i + 1)); [ $i -lt 100 ] || { echo "$name: Xvfb did not start" >&2; exit 1; }
        sleep 0.1
    done
}
