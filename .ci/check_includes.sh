#!/usr/bin/env bash
# Checks that the source folders include one another one way only, lowest first:
# base < pdb < geom < align < output < app. A folder includes from its own layer and those below,
# except that geom may include only the alignment records (align/alignment.hpp) of align, and so
# the records header itself includes nothing of align.
# Every project include names its folder from the root. Prints each include that breaks the rule
# and fails if there is one. Usage: check_includes.sh [ROOT] (the checkout by default).
set -euo pipefail
root="${1:-$(dirname "$0")/..}"
cd "$root"

# The folders each folder may include from; "align/alignment.hpp" names a single header.
declare -A allowed=(
  [base]="base"
  [pdb]="base pdb"
  [geom]="base pdb geom align/alignment.hpp"
  [align]="base pdb geom align"
  [output]="base pdb geom align output"
  [app]="base pdb geom align output app"
  [align/alignment.hpp]="base pdb geom"
)

# The C++ files of the tree, as paths from its root: those git knows of (tracked, or new and not
# ignored, so build folders stay out) in a checkout; elsewhere every one outside build folders.
source_files() {
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files --cached --others --exclude-standard -- '*.hpp' '*.cpp' '*.h'
  else
    find . -type f \( -name '*.hpp' -o -name '*.cpp' -o -name '*.h' \) -not -path './.*' -not -path './build*' \
      | sed 's#^\./##'
  fi
}

status=0
# A new folder of sources must take its place in the order above before its includes can be checked.
# cmake/ holds build tools, which include no project header.
while IFS= read -r folder; do
  case "$folder" in
    base | pdb | geom | align | output | app | tests | bench | examples | fuzz | cmake) ;;
    *)
      echo "$folder/: a folder of sources outside the include order"
      status=1
      ;;
  esac
done < <(source_files | grep / | cut -d/ -f1 | LC_ALL=C sort -u)

for folder in base pdb geom align output app; do
  while IFS= read -r file; do
    [ -f "$file" ] || continue
    lineno=0
    while IFS= read -r line; do
      lineno=$((lineno + 1))
      [[ "$line" =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"]*)\" ]] || continue
      target="${BASH_REMATCH[1]}"
      ok=0
      if [[ "$target" == */* ]]; then
        rule="${allowed[$file]:-${allowed[$folder]}}"
        for entry in $rule; do
          if [[ "$entry" == */* ]]; then
            [[ "$target" == "$entry" ]] && ok=1
          else
            [[ "${target%%/*}" == "$entry" ]] && ok=1
          fi
        done
      fi
      if [ "$ok" -eq 0 ]; then
        echo "$file:$lineno: may not include \"$target\""
        status=1
      fi
    done < "$file"
  done < <(source_files | grep "^$folder/" | LC_ALL=C sort)
done
exit "$status"
