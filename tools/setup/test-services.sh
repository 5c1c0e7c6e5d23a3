#!/usr/bin/env bash
# Starts or stops the real services the tests talk to, on loopback only.
#   source tools/setup/test-services.sh start   -> exports ZENTREL_TEST_REDIS_URL and, where a
#                                                  network namespace can be made, ZENTREL_TEST_DBUS_ADDRESS
#   tools/setup/test-services.sh stop
#   VANTOR_TEST_SERVICES="redis" limits a start to the services named.
# State lives under build/services (VANTOR_SERVICES_DIR): every start of a service gets a
# directory of its own holding its pid, so one server shutting down can never remove what its
# successor needs. stop ends every instance there, waits until each process has gone, and removes
# its directory; a second stop finds nothing and does nothing.
#
# A service is a pair of functions, vantor_<name>_start and a line in vantor_services_start;
# vantor_instance_dir and vantor_instance_stop do the bookkeeping for all of them.

vantor_services_dir() { echo "${VANTOR_SERVICES_DIR:-$(pwd)/build/services}"; }

vantor_free_port() {
  /usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()'
}

# Whether process $1 is still running program $2 (a pid can be reused once its process is gone).
# Written to hold under `set -euo pipefail`, as build.sh sources this file.
vantor_runs() {
  local cmd; cmd=$(tr '\0' ' ' 2>/dev/null < "/proc/$1/cmdline" || true)
  [[ "$cmd" == *"$2"* ]]
}

# A fresh directory for one instance of service $1: build/services/$1.XXXXXX.
vantor_instance_dir() {
  local dir; dir=$(vantor_services_dir)
  mkdir -p "$dir" && mktemp -d "$dir/$1.XXXXXX"
}

# Ends the process whose pid is in $1/pid (only if it is still the program named in $1/program),
# waits for it to exit (SIGKILL after 10 s), then removes the directory.
vantor_instance_stop() {
  local inst=$1 pid program
  pid=$(cat "$inst/pid" 2>/dev/null || true)
  program=$(cat "$inst/program" 2>/dev/null || true)
  if [[ "$pid" =~ ^[0-9]+$ && -n "$program" ]] && vantor_runs "$pid" "$program"; then
    kill "$pid" 2>/dev/null || true
    local waited=0
    while kill -0 "$pid" 2>/dev/null; do
      if (( waited == 100 )); then kill -9 "$pid" 2>/dev/null || true; fi
      sleep 0.1
      waited=$((waited + 1))
      (( waited > 150 )) && { echo "process $pid ($program) does not exit" >&2; return 1; }
    done
  fi
  rm -rf "$inst"
}

vantor_redis_start() {
  local inst; inst=$(vantor_instance_dir redis) || return 1
  local port; port=$(vantor_free_port)
  echo redis-server > "$inst/program"
  redis-server --bind 127.0.0.1 --port "$port" --dir "$inst" --save '' --appendonly no \
    --notify-keyspace-events KEA --daemonize no --logfile "$inst/redis.log" </dev/null >/dev/null 2>&1 &
  echo $! > "$inst/pid"
  disown 2>/dev/null || true
  for _ in $(seq 50); do
    redis-cli -h 127.0.0.1 -p "$port" ping >/dev/null 2>&1 && break
    sleep 0.1
  done
  if ! redis-cli -h 127.0.0.1 -p "$port" ping >/dev/null 2>&1; then
    echo "redis-server did not start (see $inst/redis.log)" >&2
    return 1
  fi
  export ZENTREL_TEST_REDIS_URL="redis://127.0.0.1:$port"
  echo "redis-server on 127.0.0.1:$port"
}

vantor_services_stop() {
  local dir inst status=0; dir=$(vantor_services_dir)
  for inst in "$dir"/*.??????; do
    [[ -d "$inst" ]] || continue
    vantor_instance_stop "$inst" || status=1
  done
  # Left by the script's earlier form, which kept one shared pid file.
  if [[ -f "$dir/redis/redis.pid" ]]; then
    local old; old=$(cat "$dir/redis/redis.pid" 2>/dev/null || true)
    if [[ "$old" =~ ^[0-9]+$ ]] && vantor_runs "$old" redis-server; then kill "$old" 2>/dev/null || true; fi
    rm -f "$dir/redis/redis.pid"
  fi
  vantor_avahi_stop
  return $status
}

# A private system bus and an avahi-daemon of our own, for the tests labelled avahi. The daemon runs
# in a network namespace that has only `lo`, so no multicast reaches the real network; clients
# outside the namespace talk to it over the bus's socket file (a path, since abstract sockets stay
# inside their namespace). The daemon's runtime directory is a private tmpfs, so several checkouts
# can run their own daemons side by side.
vantor_avahi_netns() { echo "vantor-mdns-$(echo -n "$(vantor_services_dir)" | md5sum | cut -c1-10)"; }

vantor_avahi_start() {
  local dir; dir=$(vantor_services_dir)/avahi
  local ns; ns=$(vantor_avahi_netns)
  mkdir -p "$dir"
  if ! command -v dbus-daemon >/dev/null || ! command -v avahi-daemon >/dev/null; then
    echo "dbus-daemon or avahi-daemon missing: the avahi tests cannot run" >&2
    return 0
  fi
  if ! ip netns add "$ns" 2>"$dir/netns.err" || ! ip -n "$ns" link set lo up 2>>"$dir/netns.err"; then
    echo "cannot make network namespace $ns ($(head -1 "$dir/netns.err")): the avahi tests cannot run" >&2
    ip netns del "$ns" 2>/dev/null || true
    return 0
  fi
  cat >"$dir/bus.conf" <<EOF_CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=$dir/bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
  </policy>
</busconfig>
EOF_CONF
  rm -f "$dir/bus"
  dbus-daemon --config-file="$dir/bus.conf" --fork --print-pid=3 3>"$dir/dbus.pid" || {
    echo "dbus-daemon did not start: the avahi tests cannot run" >&2
    ip netns del "$ns" 2>/dev/null || true
    return 0
  }
  local address="unix:path=$dir/bus"
  # `ip netns exec` runs the command in a mount namespace of its own: the tmpfs stays private.
  DBUS_SYSTEM_BUS_ADDRESS="$address" ip netns exec "$ns" sh -c \
    'mkdir -p /run/avahi-daemon && mount -t tmpfs none /run/avahi-daemon &&
     exec avahi-daemon --no-drop-root --no-chroot --no-rlimits' >"$dir/avahi.log" 2>&1 &
  echo $! >"$dir/avahi.pid"
  for _ in $(seq 100); do
    grep -q 'Server startup complete' "$dir/avahi.log" 2>/dev/null && break
    sleep 0.05
  done
  if ! grep -q 'Server startup complete' "$dir/avahi.log"; then
    echo "avahi-daemon did not start (see $dir/avahi.log): the avahi tests cannot run" >&2
    vantor_avahi_stop
    return 0
  fi
  export ZENTREL_TEST_DBUS_ADDRESS="$address"
  echo "avahi-daemon in network namespace $ns, bus $address"
}

# Waits for a process that may not be our child; gives up after about five seconds.
vantor_wait_gone() {
  for _ in $(seq 100); do
    kill -0 "$1" 2>/dev/null || return 0
    sleep 0.05
  done
}

vantor_avahi_stop() {
  local dir; dir=$(vantor_services_dir)/avahi
  local pid
  for name in avahi dbus; do
    if [[ -f "$dir/$name.pid" ]]; then
      pid=$(cat "$dir/$name.pid")
      if [[ -n "$pid" ]]; then
        kill "$pid" 2>/dev/null || true
        vantor_wait_gone "$pid"
      fi
      rm -f "$dir/$name.pid"
    fi
  done
  rm -f "$dir/bus"
  ip netns del "$(vantor_avahi_netns)" 2>/dev/null || true
  rm -rf "$dir"
  unset ZENTREL_TEST_DBUS_ADDRESS
}

# VANTOR_TEST_SERVICES names the services to start (default: all of them).
vantor_services_start() {
  vantor_services_stop || return 1
  local wanted=" ${VANTOR_TEST_SERVICES:-redis avahi} "
  if [[ $wanted == *" redis "* ]]; then vantor_redis_start || return 1; fi
  if [[ $wanted == *" avahi "* ]]; then vantor_avahi_start; fi
  return 0
}

case "${1:-}" in
  start) vantor_services_start ;;
  stop) vantor_services_stop ;;
  *) echo "usage: test-services.sh start|stop" >&2; return 2 2>/dev/null || exit 2 ;;
esac
