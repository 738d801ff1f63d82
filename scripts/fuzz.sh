#!/usr/bin/env bash
# Builds the libFuzzer targets with clang under ASan+UBSan and runs each one
# for a bounded time: FUZZ_SECONDS in all (default 90), shared among the
# targets. A target <t> starts from <t>.corpus and uses <t>.dict when they
# exist next to it. Any crash, leak or undefined behaviour fails the run;
# the reproducer is left in build/fuzz/artifacts.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
dir="$root/build/fuzz"
total=${FUZZ_SECONDS:-90}

CC=clang CXX=clang++ cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVSC_SANITIZE=address,undefined -DVSC_BUILD_FUZZ=ON -DVSC_BUILD_TESTS=OFF -DVSC_BUILD_BENCH=OFF
cmake --build "$dir" -j "$(nproc)"

mapfile -t targets < <(find "$dir/fuzz" -mindepth 2 -maxdepth 2 -type f -name 'vsc_fuzz_*' -perm -u+x | sort)
if [ ${#targets[@]} -eq 0 ]; then
  echo "no fuzz targets"
  exit 0
fi
per=$(( total / ${#targets[@]} ))
[ "$per" -lt 10 ] && per=10
mkdir -p "$dir/artifacts"
for t in "${targets[@]}"; do
  name=$(basename "$t")
  work=$(mktemp -d)
  args=(-max_total_time="$per" -max_len=16384 -timeout=10 -rss_limit_mb=2048
        -print_final_stats=1 -artifact_prefix="$dir/artifacts/$name-")
  [ -f "$t.dict" ] && args+=(-dict="$t.dict")
  corpus=()
  [ -d "$t.corpus" ] && corpus=("$t.corpus")
  echo "=== fuzz: $name for ${per}s"
  "$t" "${args[@]}" "$work" "${corpus[@]}"
  rm -rf "$work"
done
echo "=== fuzz: no findings"
