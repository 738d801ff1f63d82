#!/usr/bin/env bash
# The library at work in one command: installs the dependencies, builds, starts
# the bundled presence-server simulator on loopback, runs the example host
# against it (login, configuration, contacts, contact information, one-time
# password, calendaring, logout) and stops the simulator again.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build="$root/build/demo"

bash scripts/install-deps.sh
echo "=== build ($build)"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVSC_BUILD_BENCH=OFF > /dev/null
cmake --build "$build" -j $(( $(nproc) < 8 ? $(nproc) : 8 )) --target vsc-simulator vsc-example-host velsoapclient
echo "=== example host against the simulator"
exec bash "$root/examples/run_against_simulator.sh" \
  "$build/tools/simulator/vsc-simulator" "$build/examples/vsc-example-host" "$build/run" "$@"
