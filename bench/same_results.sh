#!/usr/bin/env bash
# Runs two vorn binaries on the same jobs and compares every result file byte for byte (the MSF
# file's date line, which holds the time of the run, excepted). Prints one line per job and option set
# and exits 1 when any file differs or is missing on one side.
# Usage: bench/same_results.sh REFERENCE_VORN NEW_VORN [data directory, default ../shared/data]
#   VORN_SETS  sets to run, from: examples zf cyt ldh5 ldh10 ldh20 entries (default: all but ldh20)
#   VORN_THREADS  thread counts (default "1 2 8")
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
reference=$(realpath "$1")
candidate=$(realpath "$2")
data=$(realpath "${3:-$here/../shared/data}")
sets=${VORN_SETS:-examples zf cyt ldh5 ldh10 entries}
threads=${VORN_THREADS:-1 2 8}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Copies of both binaries, so that a build relinking one meanwhile cannot change a side mid-run.
cp "$reference" "$work/reference-vorn" && cp "$candidate" "$work/candidate-vorn" || exit 1
reference=$work/reference-vorn
candidate=$work/candidate-vorn

# The file arguments of one set, one job.
files_of() {
  case $1 in
    examples) echo "$here/examples/zinc_fingers/1ard.pdb $here/examples/zinc_fingers/1sp1.pdb" \
                   "$here/examples/zinc_fingers/1znf.pdb $here/examples/zinc_fingers/1zaa1.pdb" \
                   "$here/examples/zinc_fingers/2drp2.pdb" ;;
    protease) echo "$here/examples/1hpv.pdb:A $here/examples/1hpv.pdb:B" ;;
    zf) ls "$data"/zf/*.pdb ;;
    cyt) ls "$data"/cyt/* ;;
    ldh5) ls "$data"/ldh40/* | head -5 ;;
    ldh10) ls "$data"/ldh40/* | head -10 ;;
    ldh20) ls "$data"/ldh40/* | head -20 ;;
    tii) echo "$data/entries/1tii.pdb" ;;
  esac
}

failed=0
for set in $sets; do
  jobs=$set
  [ "$set" = examples ] && jobs="examples protease"
  [ "$set" = entries ] && jobs="tii"
  for job in $jobs; do
    # shellcheck disable=SC2046
    set -- $(files_of "$job")
    for flags in "-b0 -p0" "-b1 -p1" "-b1 -p0" "-b0 -p1"; do
      for t in $threads; do
        for side in reference candidate; do
          # Both sides write under one path, since the files name their prefix.
          dir="$work/run"
          rm -rf "$dir" "$work/$side" && mkdir -p "$dir"
          binary=$reference
          [ "$side" = candidate ] && binary=$candidate
          # shellcheck disable=SC2086
          (cd "$dir" && "$binary" -d0 -f all $flags -t "$t" -o "$dir/out" "$@" >"$dir/stdout" 2>/dev/null)
          rm -f "$dir/stdout"
          for msf in "$dir"/*.msf; do
            [ -e "$msf" ] && sed -i '/ MSF: .* Type: .* Check: /s/  *[0-9][0-9]-[A-Z][a-z][a-z]-[0-9][0-9] [0-9:]*  */ DATE /' "$msf"
          done
          mv "$dir" "$work/$side"
        done
        count=$(ls "$work/reference" | wc -l)
        if diff -r -q "$work/reference" "$work/candidate" >/dev/null; then
          echo "same: $job $flags -t $t ($count files)"
        else
          echo "DIFFERENT: $job $flags -t $t"
          diff -r -q "$work/reference" "$work/candidate" | head -5
          failed=1
        fi
      done
    done
  done
done
exit $failed
