#!/usr/bin/env bash
# Starts or stops the real services the tests talk to, on loopback only.
#   source tools/setup/test-services.sh start   -> exports ZENTREL_TEST_REDIS_URL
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
}

vantor_services_stop() {
  local dir; dir=$(vantor_services_dir)
  if [[ -f "$dir/redis/redis.pid" ]]; then
    kill "$(cat "$dir/redis/redis.pid")" 2>/dev/null || true
    rm -f "$dir/redis/redis.pid"
  fi
}

case "${1:-}" in
  start) vantor_services_start ;;
  stop) vantor_services_stop ;;
  *) echo "usage: test-services.sh start|stop" >&2; return 2 2>/dev/null || exit 2 ;;
esac
