#!/usr/bin/env bash
# The include-order check on a small tree: it names every include that runs against the layers
# (upward, into align/ beyond its records from geom/, into align/ from the records header, without
# a folder) and every folder of sources outside the order, and passes includes from the same layer,
# from below, of the standard library and from outside the layered folders.
set -euo pipefail
check="$(cd "$(dirname "$0")/.." && pwd)/.ci/check_includes.sh"
tree="$(mktemp -d)"
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree"/{base,pdb,geom,align,output,app,tests}
put() { printf '%s\n' "${@:2}" > "$tree/$1"; }

put base/log.hpp '#include <cstdio>' '#include "base/file_closer.hpp"' '#include "pdb/structure.hpp"'
put pdb/reader.cpp '#include "pdb/reader.hpp"' '#include "local.hpp"' '  #  include "geom/transform.hpp"'
put geom/fit.cpp '#include "align/alignment.hpp"' '#include "pdb/structure.hpp"' '#include "align/merge.hpp"'
put align/alignment.hpp '#include "geom/transform.hpp"' '#include "align/alignment_operations.hpp"'
put align/merge.cpp '#include "align/alignment_operations.hpp"' '#include "output/gapped_rows.hpp"'
put output/msf.cpp '#include "align/merge.hpp"' '#include "app/console_log.hpp"'
put app/main.cpp '#include "app/options.hpp"' '#include "output/msf.hpp"' '#include "base/log.hpp"'
put tests/any_test.cpp '#include "app/options.hpp"' '#include "test_support.hpp"'
mkdir -p "$tree/util" "$tree/bench"
put util/helpers.hpp '#include <string>'
put bench/speed.cpp '#include "align/merge.hpp"'

expected='align/alignment.hpp:2: may not include "align/alignment_operations.hpp"
align/merge.cpp:2: may not include "output/gapped_rows.hpp"
base/log.hpp:3: may not include "pdb/structure.hpp"
geom/fit.cpp:3: may not include "align/merge.hpp"
output/msf.cpp:2: may not include "app/console_log.hpp"
pdb/reader.cpp:2: may not include "local.hpp"
pdb/reader.cpp:3: may not include "geom/transform.hpp"
util/: a folder of sources outside the include order'

status=0
actual="$(bash "$check" "$tree")" || status=$?
sorted="$(printf '%s\n' "$actual" | LC_ALL=C sort)"
if [ "$status" -ne 1 ] || [ "$sorted" != "$expected" ]; then
  echo "check exited $status; printed:"; printf '%s\n' "$actual"
  echo "expected exit 1 and:"; printf '%s\n' "$expected"
  exit 1
fi

# With the offending lines gone the same tree passes.
put base/log.hpp '#include <cstdio>' '#include "base/file_closer.hpp"'
put pdb/reader.cpp '#include "pdb/reader.hpp"'
put geom/fit.cpp '#include "align/alignment.hpp"' '#include "pdb/structure.hpp"'
put align/alignment.hpp '#include "geom/transform.hpp"'
put align/merge.cpp '#include "align/alignment_operations.hpp"'
put output/msf.cpp '#include "align/merge.hpp"'
rm -r "$tree/util"
if ! out="$(bash "$check" "$tree")"; then
  echo "check failed on a tree that keeps the order:"; printf '%s\n' "$out"
  exit 1
fi
