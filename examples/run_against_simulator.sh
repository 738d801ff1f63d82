#!/usr/bin/env bash
# Starts the simulator on loopback, runs the example host against it, stops it.
#   run_against_simulator.sh SIMULATOR EXAMPLE_HOST WORK_DIR [simulator options...]
# The exit code is the example host's.
set -euo pipefail
simulator=$1 host=$2 work=$3
shift 3
mkdir -p "$work"
rm -f "$work/port" "$work/ca.pem"

password=alice-demo
"$simulator" --port-file "$work/port" --ca-file "$work/ca.pem" --user "alice:$password" --user bob:bob-demo "$@" \
  > "$work/simulator.log" 2>&1 &
sim=$!
stop() {
  kill "$sim" 2>/dev/null || true
  wait "$sim" 2>/dev/null || true
}
trap stop EXIT

for _ in $(seq 100); do
  [ -s "$work/port" ] && break
  if ! kill -0 "$sim" 2>/dev/null; then
    echo "the simulator did not start:" >&2
    cat "$work/simulator.log" >&2
    exit 1
  fi
  sleep 0.1
done
if [ ! -s "$work/port" ]; then
  echo "the simulator did not report its port" >&2
  exit 1
fi
port=$(cat "$work/port")
echo "simulator listening on 127.0.0.1:$port (its log: $work/simulator.log)"

# The client's own log lines go to a file; KFX_LOG_DEBUG=1 adds the debug lines.
export KFX_LOG_FILE=${KFX_LOG_FILE:-$work/client.log}
rc=0
VSC_PASSWORD=$password "$host" --server 127.0.0.1 --port "$port" --ca-file "$work/ca.pem" --user alice || rc=$?
echo "client log: $KFX_LOG_FILE"
# The password reaches neither the client's log nor the simulator's.
for log in "$KFX_LOG_FILE" "$work/simulator.log"; do
  if [ -f "$log" ] && grep -qF -- "$password" "$log"; then
    echo "the password reached $log" >&2
    rc=1
  fi
done
echo "--- simulator saw:"
grep '^\[simulator\]' "$work/simulator.log" || true
exit $rc
