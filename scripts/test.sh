#!/usr/bin/env bash
# The project's one test command: installs the dependencies, builds from
# scratch and runs the whole suite, first plainly, then under ASan+UBSan.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=$(nproc)

bash scripts/install-deps.sh

run_suite() {
  local name=$1; shift
  local filter=()
  if [ "$1" = "--label" ]; then filter=(-L "$2"); shift 2; fi
  local dir="$root/build/$name"
  echo "=== $name: configure"
  rm -rf "$dir"
  cmake -S "$root" -B "$dir" -G Ninja "$@"
  echo "=== $name: build"
  cmake --build "$dir" -j "$jobs"
  echo "=== $name: test"
  (cd "$dir" && ctest --output-on-failure -j "$jobs" --timeout 600 "${filter[@]}")
}

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

run_suite plain -DCMAKE_BUILD_TYPE=RelWithDebInfo
run_suite asan -DCMAKE_BUILD_TYPE=Debug -DVSC_SANITIZE=address,undefined -DVSC_BUILD_BENCH=OFF
# Third stage: the fuzz targets (clang, ASan+UBSan) for a bounded time.
bash scripts/fuzz.sh
# The concurrency tests (labelled tsan) once more under ThreadSanitizer.
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
run_suite tsan --label tsan -DCMAKE_BUILD_TYPE=Debug -DVSC_SANITIZE=thread -DVSC_BUILD_BENCH=OFF
echo "=== all suites passed"
