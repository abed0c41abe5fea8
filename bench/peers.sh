#!/usr/bin/env bash
# Builds vorn and runs it beside MUSTANG and TM-align (all pairs) on the shared families:
# wall time, peak memory, core size and core RMSD per tool.
# Usage: bench/peers.sh [data directory, default ../shared/data] [extra compare_aligners.py options]
set -euo pipefail
cd "$(dirname "$0")/.."
data=${1:-../shared/data}
shift || true

need=()
command -v mustang >/dev/null || need+=(mustang)
command -v TMalign >/dev/null || need+=(tm-align)
if [ ${#need[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq && apt-get install -y -qq "${need[@]}"
fi

cmake -S . -B build >/dev/null && cmake --build build -j"$(nproc)" --target vorn >/dev/null
echo "$(date -u +%Y-%m-%d), $(nproc) cores"
/usr/bin/python3 bench/compare_aligners.py --vorn build/vorn "$@" \
  "$data/zf" "$data/cyt" "$data/ldh40:5" "$data/ldh40:10" "$data/ldh40:20" "$data/ldh40:40"
