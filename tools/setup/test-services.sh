#!/usr/bin/env bash
# Starts or stops the real services the tests talk to, on loopback only.
#   source tools/setup/test-services.sh start   -> exports ZENTREL_TEST_REDIS_URL and, where a
#                                                  network namespace can be made, ZENTREL_TEST_DBUS_ADDRESS
#   tools/setup/test-services.sh stop
# State lives under build/services so a stale run is easy to clean.

vantor_services_dir() { echo "${VANTOR_SERVICES_DIR:-$(pwd)/build/services}"; }

vantor_free_port() {
  /usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()'
}

vantor_services_start() {
  local dir; dir=$(vantor_services_dir)
  vantor_services_stop
  mkdir -p "$dir/redis"
  local port; port=$(vantor_free_port)
  redis-server --bind 127.0.0.1 --port "$port" --dir "$dir/redis" --save '' --appendonly no \
    --notify-keyspace-events KEA --daemonize yes --pidfile "$dir/redis/redis.pid" \
    --logfile "$dir/redis/redis.log" >/dev/null
  for _ in $(seq 50); do
    redis-cli -h 127.0.0.1 -p "$port" ping >/dev/null 2>&1 && break
    sleep 0.1
  done
  redis-cli -h 127.0.0.1 -p "$port" ping >/dev/null || { echo "redis-server did not start" >&2; return 1; }
  export ZENTREL_TEST_REDIS_URL="redis://127.0.0.1:$port"
  echo "redis-server on 127.0.0.1:$port"
  vantor_avahi_start
}

vantor_services_stop() {
  local dir; dir=$(vantor_services_dir)
  if [[ -f "$dir/redis/redis.pid" ]]; then
    kill "$(cat "$dir/redis/redis.pid")" 2>/dev/null || true
    rm -f "$dir/redis/redis.pid"
  fi
  vantor_avahi_stop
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
  unset ZENTREL_TEST_DBUS_ADDRESS
}

case "${1:-}" in
  start) vantor_services_start ;;
  stop) vantor_services_stop ;;
  *) echo "usage: test-services.sh start|stop" >&2; return 2 2>/dev/null || exit 2 ;;
esac
