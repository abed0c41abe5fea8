#!/usr/bin/env bash
# Runs fuzz targets side by side for a bounded time, each from its committed seeds (new inputs go to
# a scratch corpus, or to KEEP/<target> when VORN_FUZZ_CORPUS=KEEP is set), and fails when any target
# reports a finding; the inputs that found something are kept in BUILD/fuzz-findings.
# usage: fuzz/run_fuzzers.sh BUILD SECONDS [TARGET...]
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
seconds=$2
shift 2
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(pdb_reader cif_reader gzip_decoder compress_decoder chain_list options whole_job)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
findings="$build/fuzz-findings"
mkdir -p "$findings"
# The whole job reads structure files, so it shares the PDB reader's dictionary.
declare -A dictionary=([pdb_reader]=pdb_reader [cif_reader]=cif_reader [whole_job]=pdb_reader)
# One whole job aligns chains: longer inputs and more time per input.
declare -A extra=([whole_job]="-max_len=8192 -timeout=30")

pids=()
for target in "${targets[@]}"; do
  corpus="${VORN_FUZZ_CORPUS:-$work}/$target"
  mkdir -p "$corpus"
  args=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
        -artifact_prefix="$findings/$target-")
  [ -n "${dictionary[$target]:-}" ] && args+=(-dict="$here/dict/${dictionary[$target]}.dict")
  read -ra more <<< "${extra[$target]:-}"
  args+=("${more[@]}")
  "$build/fuzz/fuzz_$target" "${args[@]}" "$corpus" "$here/corpus/$target" > "$work/$target.log" 2>&1 &
  pids+=($!)
done

status=0
for i in "${!targets[@]}"; do
  target=${targets[$i]}
  if wait "${pids[$i]}"; then
    echo "fuzz_$target: $(grep -E '^#[0-9]+.*DONE' "$work/$target.log" | tail -n 1)"
  else
    echo "fuzz_$target: FINDING (inputs in $findings)"
    tail -n 80 "$work/$target.log"
    status=1
  fi
done
exit $status
