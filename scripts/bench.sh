#!/usr/bin/env bash
# Builds the ratio benchmarks in Release (build/bench) and runs them. Every
# variant is measured interleaved with its reference, message by message, in
# one process (CPU time per message), so that a busy machine slows both
# alike. After the times come six lines of ratios (the last six with -S):
#   ratio parse_*_vs_libxml2      libxml2's time / ours   (higher is better)
#   ratio roundtrip_*_vs_raw      ours / a raw OpenSSL client's (lower is better)
#   scaling parse_contacts_10x    ours on 10x the contacts / on 1x, in the same rounds
# After them come the lines of the answer shapes (bench/shapes), each shape
# at n and 10n items against the plain answer of the larger one's size:
#   scaling shape_*_10x           its time at 10n / at n (linear is 10)
#   ratio shape_*_vs_plain        its time at about 8 MB / the plain answer's
#   goal shapes met|not met: ...  every scaling <= 12 and every ratio <= 10
# A shape with a read of more than the cap (3 s of CPU) is stopped, and its
# figures are lower bounds (">X"), or "?" when its read of n was stopped.
# Options: -j N (build jobs, default 6), -r N (rounds factor, default 1),
# -c S (the shapes' cap in seconds), -S (leave the shapes out).
set -euo pipefail

jobs=6
factor=1
cap=3
shapes=1
while getopts "j:r:c:S" opt; do
  case $opt in
    j) jobs=$OPTARG ;;
    r) factor=$OPTARG ;;
    c) cap=$OPTARG ;;
    S) shapes=0 ;;
    *) echo "usage: $0 [-j jobs] [-r rounds-factor] [-c shapes-cap-seconds] [-S]" >&2; exit 2 ;;
  esac
done

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/bench
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
targets=(vsc_parse_ratio vsc_roundtrip_ratio)
if [ "$shapes" = 1 ]; then targets+=(vsc_shapes_ratio); fi
cmake --build "$build" -j "$jobs" --target "${targets[@]}" >/dev/null

out=$(mktemp)
shaped=$(mktemp)
trap 'rm -f "$out" "$shaped"' EXIT
"$build/bench/ratio/vsc_parse_ratio" "$factor" | tee -a "$out" | grep -v '^ratio \|^scaling '
"$build/bench/ratio/vsc_roundtrip_ratio" "$factor" | tee -a "$out" | grep -v '^ratio \|^scaling '
if [ "$shapes" = 1 ]; then
  "$build/bench/shapes/vsc_shapes_ratio" "$factor" "$cap" | tee "$shaped" | grep -v '^ratio \|^scaling \|^goal '
fi
for line in "ratio parse_contacts_vs_libxml2" "ratio parse_config_vs_libxml2" "ratio parse_empty_vs_libxml2" \
            "ratio roundtrip_contactinfo_vs_raw" "ratio roundtrip_empty_vs_raw" "scaling parse_contacts_10x"; do
  grep -m1 "^$line " "$out" || { echo "$line missing" >&2; exit 1; }
done
if [ "$shapes" = 1 ]; then
  grep '^scaling shape_\|^ratio shape_\|^goal shapes ' "$shaped" || { echo "shape lines missing" >&2; exit 1; }
fi
