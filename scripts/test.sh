#!/usr/bin/env bash
# The project's one test command: installs the dependencies, builds from
# scratch and runs the whole suite, first plainly, then under ASan+UBSan,
# then the fuzz targets and the concurrency tests under TSan. Each stage says
# how long it took, and the last line sums them up.
#
#   test.sh [plain|asan|fuzz|tsan ...]   only the stages named, in this order
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=$(nproc)

all_stages=(plain asan fuzz tsan)
wanted=("$@")
for w in "${wanted[@]}"; do
  [[ " ${all_stages[*]} " == *" $w "* ]] || { echo "usage: test.sh [plain|asan|fuzz|tsan ...]" >&2; exit 2; }
done
[ ${#wanted[@]} -gt 0 ] || wanted=("${all_stages[@]}")
want() { [[ " ${wanted[*]} " == *" $1 "* ]]; }

stages=()
# Runs a stage's command and notes how long it took.
timed() {
  local name=$1; shift
  local start=$SECONDS
  "$@"
  stages+=("$name $(( SECONDS - start ))s")
  echo "=== $name: took $(( SECONDS - start ))s"
}

timed install bash scripts/install-deps.sh

run_suite() {
  local name=$1; shift
  local filter=()
  if [ "$1" = "--label" ]; then filter=(-L "$2"); shift 2; fi
  local dir="$root/build/$name"
  local t0=$SECONDS t1 t2
  echo "=== $name: configure"
  rm -rf "$dir"
  cmake -S "$root" -B "$dir" -G Ninja "$@"
  t1=$SECONDS
  echo "=== $name: build"
  cmake --build "$dir" -j "$jobs"
  t2=$SECONDS
  echo "=== $name: test"
  (cd "$dir" && ctest --output-on-failure -j "$jobs" --timeout 600 "${filter[@]}")
  echo "=== $name: configure $(( t1 - t0 ))s, build $(( t2 - t1 ))s, test $(( SECONDS - t2 ))s"
}

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

if want plain; then
  timed plain run_suite plain -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
if want asan; then
  timed asan run_suite asan -DCMAKE_BUILD_TYPE=Debug -DVSC_SANITIZE=address,undefined -DVSC_BUILD_BENCH=OFF
fi
# Third stage: the fuzz targets (clang, ASan+UBSan) for a bounded time.
if want fuzz; then
  timed fuzz bash scripts/fuzz.sh
fi
# The concurrency tests (labelled tsan) once more under ThreadSanitizer.
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
if want tsan; then
  timed tsan run_suite tsan --label tsan -DCMAKE_BUILD_TYPE=Debug -DVSC_SANITIZE=thread -DVSC_BUILD_BENCH=OFF
fi
summary=""
for stage in "${stages[@]}"; do summary+="${summary:+, }$stage"; done
echo "=== all suites passed in ${SECONDS}s ($summary)"
