#!/usr/bin/env bash
# Builds vorn and runs it at -t 1 and at its default thread count beside MUSTANG and TM-align (all
# pairs) on the shared families and the trypsins of Debian's theseus-examples: wall time, speed-up over
# -t 1, peak memory, core size and core RMSD per tool, and the machine's load as each run started.
# Usage: bench/peers.sh [data directory, default ../shared/data] [extra compare_aligners.py options]
#   for example --before /path/to/older/vorn (the same runs of another build), --tools vorn,
#   or families of your own after the options.
# With VORN_PEER_SETS the families are those given there instead of the default list.
set -euo pipefail
cd "$(dirname "$0")/.."
data=${1:-../shared/data}
shift || true

need=()
command -v mustang >/dev/null || need+=(mustang)
command -v TMalign >/dev/null || need+=(tm-align)
trypsins=/usr/share/doc/theseus/examples/trypsins
[ -d "$trypsins" ] || need+=(theseus-examples)
if [ ${#need[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq && apt-get install -y -qq "${need[@]}"
fi

cmake -S . -B build >/dev/null && cmake --build build -j"$(nproc)" --target vorn >/dev/null
read -r -a sets <<<"${VORN_PEER_SETS:-$data/zf $data/cyt $data/ldh40:10 $data/ldh40:20 $data/ldh40:40 $trypsins:8}"
echo "$(date -u +%Y-%m-%d), $(nproc) processors, load $(cut -d' ' -f1-3 /proc/loadavg)"
/usr/bin/python3 bench/compare_aligners.py --vorn build/vorn --threads 1,0 "$@" "${sets[@]}"
echo "load at the end $(cut -d' ' -f1-3 /proc/loadavg)"
