#!/bin/sh
# Aligns the bundled examples: five zinc fingers, and the two chains of an HIV-1 protease dimer.
# Usage: examples/align_examples.sh [vorn binary] [output directory]
set -e
here=$(cd "$(dirname "$0")" && pwd)
vorn=${1:-$here/../build/vorn}
out=${2:-$here/../build/examples}
mkdir -p "$out"
out=$(cd "$out" && pwd)
cd "$here"
# Two jobs in one run: each gets its own log file next to its results.
"$vorn" -d0 -f all \
    -o "$out/zinc_fingers" zinc_fingers/1ard.pdb zinc_fingers/1sp1.pdb zinc_fingers/1znf.pdb \
                           zinc_fingers/1zaa1.pdb zinc_fingers/2drp2.pdb \
    -o "$out/protease" 1hpv.pdb:A 1hpv.pdb:B
echo "Results are in $out:"
ls "$out"
