#!/usr/bin/env bash
# Builds the libFuzzer targets with clang under ASan+UBSan and runs each one
# for a bounded time: FUZZ_SECONDS in all (default 90), shared among the
# targets. A target <t> starts from <t>.corpus and uses <t>.dict when they
# exist next to it. Each target's own output goes to build/fuzz/logs/<t>.log
# and one summary line is printed for it. Any crash, leak or undefined
# behaviour fails the run: the reproducer is left in build/fuzz/artifacts and
# its path and the end of the log are printed.
#
# The long run that a change to the engine's patches gets before it lands:
#   FUZZ_FORK=N    fork mode with N jobs per target; the targets then run side
#                  by side, each for the whole FUZZ_SECONDS
#   FUZZ_CORPUS=D  keeps each target's grown corpus in D/<t> and starts from
#                  it next time (the seeds are read as well)
# e.g. FUZZ_FORK=6 FUZZ_SECONDS=1800 FUZZ_CORPUS=~/.cache/velsoapclient/fuzz bash scripts/fuzz.sh
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
dir="$root/build/fuzz"
total=${FUZZ_SECONDS:-90}
fork=${FUZZ_FORK:-0}
kept=${FUZZ_CORPUS:-}

CC=clang CXX=clang++ cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVSC_SANITIZE=address,undefined -DVSC_BUILD_FUZZ=ON -DVSC_BUILD_TESTS=OFF -DVSC_BUILD_BENCH=OFF
cmake --build "$dir" -j "$(nproc)"
echo "=== fuzz: configure and build ${SECONDS}s"

mapfile -t targets < <(find "$dir/fuzz" -mindepth 2 -maxdepth 2 -type f -name 'vsc_fuzz_*' -perm -u+x | sort)
if [ ${#targets[@]} -eq 0 ]; then
  echo "no fuzz targets"
  exit 0
fi
if [ "$fork" -gt 0 ]; then
  per=$total
else
  per=$(( total / ${#targets[@]} ))
  [ "$per" -lt 10 ] && per=10
fi
mkdir -p "$dir/artifacts" "$dir/logs"

# Runs, coverage and corpus size from the end of libFuzzer's log.
summary() {
  local log=$1 runs cov corp
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  [ -n "$runs" ] || runs=$(sed -En 's/^#([0-9]+):?[[:space:]].*/\1/p' "$log" | tail -n 1)
  cov=$(grep -Eo 'cov: [0-9]+ ft: [0-9]+' "$log" | tail -n 1)
  corp=$(grep -Eo 'corp: [0-9]+(/[0-9]+[A-Za-z]*)?' "$log" | tail -n 1)
  echo "runs: ${runs:-?}, ${cov:-cov: ?}, ${corp:-corp: ?}"
}

# Runs one target; its exit code is left in $dir/logs/<t>.rc.
run_target() {
  local t=$1 name log work rc=0
  name=$(basename "$t")
  log="$dir/logs/$name.log"
  if [ -n "$kept" ]; then
    work="$kept/$name"
    mkdir -p "$work"
  else
    work=$(mktemp -d)
  fi
  local args=(-max_total_time="$per" -max_len=16384 -timeout=10 -rss_limit_mb=2048
              -print_final_stats=1 -artifact_prefix="$dir/artifacts/$name-")
  [ "$fork" -gt 0 ] && args+=(-fork="$fork")
  [ -f "$t.dict" ] && args+=(-dict="$t.dict")
  local corpus=()
  [ -d "$t.corpus" ] && corpus=("$t.corpus")
  "$t" "${args[@]}" "$work" "${corpus[@]}" > "$log" 2>&1 || rc=$?
  [ -n "$kept" ] || rm -rf "$work"
  echo "$rc" > "$dir/logs/$name.rc"
}

if [ "$fork" -gt 0 ]; then
  for t in "${targets[@]}"; do run_target "$t" & done
  wait
else
  for t in "${targets[@]}"; do run_target "$t"; done
fi

failed=0
for t in "${targets[@]}"; do
  name=$(basename "$t")
  log="$dir/logs/$name.log"
  rc=$(cat "$dir/logs/$name.rc")
  mode=${per}s
  [ "$fork" -gt 0 ] && mode="${per}s in $fork jobs"
  if [ "$rc" -eq 0 ]; then
    echo "=== fuzz: $name $mode, $(summary "$log"), no findings (log: $log)"
  else
    failed=1
    echo "=== fuzz: $name $mode, $(summary "$log"), FAILED with exit code $rc (log: $log)"
    input=$(sed -n 's/.*Test unit written to //p' "$log" | tail -n 1)
    echo "    input: ${input:-none written}"
    echo "    last lines of the log:"
    tail -n 60 "$log" | sed 's/^/    | /'
  fi
done
[ "$failed" -eq 0 ] || { echo "=== fuzz: findings, see above"; exit 1; }
echo "=== fuzz: no findings"
