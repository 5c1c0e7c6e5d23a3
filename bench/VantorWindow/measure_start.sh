#!/bin/sh
# Start to first frame of `vantor3d --headless --frames 1`, three starts in a row over one empty
# Mesa shader cache directory: the first start fills the cache, the second and third find it.
# Each start prints "first FIRST_MS second SECOND_MS third THIRD_MS" on one line, REPEAT lines.
#   usage: measure_start.sh VANTOR3D [REPEAT=3] [extra vantor3d arguments...]
# Environment such as LP_NUM_THREADS=2 passes through to the application.
set -eu
app=${1:?usage: measure_start.sh VANTOR3D [REPEAT] [ARGS...]}
repeat=${2:-3}
[ $# -ge 2 ] && shift 2 || shift 1
cache=$(mktemp -d)
trap 'rm -rf "$cache"' EXIT INT TERM
start() {
    MESA_SHADER_CACHE_DIR="$cache" "$app" --headless --frames 1 "$@" 2>&1 |
        sed -n 's/.*start to first frame \([0-9]*\) ms.*/\1/p'
}
for _ in $(seq "$repeat"); do
    rm -rf "${cache:?}"/*
    first=$(start "$@")
    second=$(start "$@")
    third=$(start "$@")
    echo "first $first second $second third $third"
done
