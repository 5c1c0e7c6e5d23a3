#!/usr/bin/env bash
# Quick start/stop cycles of tools/setup/test-services.sh must leave no server behind, stop must
# wait for the server to be gone, and a second stop must change nothing. Runs in a services
# directory of its own, so the worktree's own test services are not touched.
set -euo pipefail
script=$1
export VANTOR_SERVICES_DIR; VANTOR_SERVICES_DIR=$(mktemp -d)
# Only the server whose pids are counted; the bus and mDNS daemon have their own stop.
export VANTOR_TEST_SERVICES=redis
trap 'bash "$script" stop >/dev/null 2>&1 || true; rm -rf "$VANTOR_SERVICES_DIR"' EXIT

# redis-server renames its process but works in the directory it was given: count by that.
servers() {
  local n=0 pid
  for pid in $(pgrep -x redis-server || true); do
    [[ "$(readlink "/proc/$pid/cwd" 2>/dev/null || true)" == "$VANTOR_SERVICES_DIR"/* ]] && n=$((n + 1))
  done
  echo "$n"
}
fail() { echo "FAIL: $*" >&2; exit 1; }

for cycle in $(seq 10); do
  # shellcheck source=/dev/null
  source "$script" start >/dev/null
  [[ "${ZENTREL_TEST_REDIS_URL:-}" =~ ^redis://127\.0\.0\.1:[0-9]+$ ]] || fail "cycle $cycle: no URL exported"
  port=${ZENTREL_TEST_REDIS_URL##*:}
  redis-cli -h 127.0.0.1 -p "$port" ping | grep -q PONG || fail "cycle $cycle: server does not answer"
  (( $(servers) == 1 )) || fail "cycle $cycle: $(servers) servers running after start"
  bash "$script" stop
  # stop returns only once the process has exited: nothing may be left, not even shutting down.
  (( $(servers) == 0 )) || fail "cycle $cycle: $(servers) servers still running right after stop"
  bash "$script" stop || fail "cycle $cycle: a second stop failed"
done

# A start on top of a running server replaces it rather than leaving it behind.
source "$script" start >/dev/null
source "$script" start >/dev/null
(( $(servers) == 1 )) || fail "$(servers) servers after two starts"
bash "$script" stop
(( $(servers) == 0 )) || fail "servers left after the final stop"
[[ -z "$(ls -A "$VANTOR_SERVICES_DIR")" ]] || fail "instance directories left: $(ls "$VANTOR_SERVICES_DIR")"
echo "10 start/stop cycles: no server left"
