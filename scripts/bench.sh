#!/usr/bin/env bash
# Builds the ratio benchmarks in Release (build/bench) and runs them. Every
# variant is measured interleaved with its reference, message by message, in
# one process (CPU time per message), so that a busy machine slows both
# alike. The last six lines are the ratios:
#   ratio parse_*_vs_libxml2      libxml2's time / ours   (higher is better)
#   ratio roundtrip_*_vs_raw      ours / a raw OpenSSL client's (lower is better)
#   scaling parse_contacts_10x    ours on 10x the contacts / on 1x, in the same rounds
# Options: -j N (build jobs, default 6), -r N (rounds factor, default 1).
set -euo pipefail

jobs=6
factor=1
while getopts "j:r:" opt; do
  case $opt in
    j) jobs=$OPTARG ;;
    r) factor=$OPTARG ;;
    *) echo "usage: $0 [-j jobs] [-r rounds-factor]" >&2; exit 2 ;;
  esac
done

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/bench
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$jobs" --target vsc_parse_ratio vsc_roundtrip_ratio >/dev/null

out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$build/bench/ratio/vsc_parse_ratio" "$factor" | tee -a "$out" | grep -v '^ratio \|^scaling '
"$build/bench/ratio/vsc_roundtrip_ratio" "$factor" | tee -a "$out" | grep -v '^ratio \|^scaling '
for line in "ratio parse_contacts_vs_libxml2" "ratio parse_config_vs_libxml2" "ratio parse_empty_vs_libxml2" \
            "ratio roundtrip_contactinfo_vs_raw" "ratio roundtrip_empty_vs_raw" "scaling parse_contacts_10x"; do
  grep -m1 "^$line " "$out" || { echo "$line missing" >&2; exit 1; }
done
