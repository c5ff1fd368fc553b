#!/usr/bin/env bash
# The tape library's layers depend one way: a file includes only headers of
# its own layer or of the layers below it. The library also prints nothing:
# it returns reasons and the toolbox says them. Usage: check_tapelib_layers.sh TAPELIB_DIR
set -u
lib=${1:?usage: check_tapelib_layers.sh TAPELIB_DIR}
layers=(container model decoding families catalogue recording writers)
rank() { local i; for i in "${!layers[@]}"; do [ "${layers[$i]}" = "$1" ] && { echo "$i"; return; }; done; echo -1; }

faults=0
while IFS= read -r file; do
  rel=${file#"$lib"/}
  own=$(rank "${rel%%/*}")
  if [ "$own" -lt 0 ]; then
    echo "$rel: not in a layer folder (${layers[*]})"; faults=$((faults + 1)); continue
  fi
  while IFS= read -r included; do
    [ -f "$lib/$included" ] || continue   # a header of the system or of src/
    theirs=$(rank "${included%%/*}")
    if [ "$theirs" -gt "$own" ]; then
      echo "$rel includes $included: ${included%%/*} lies above ${rel%%/*}"; faults=$((faults + 1))
    fi
  done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
  if grep -nE 'std::(cout|cerr|clog)|[^a-z_]printf\(|fprintf\(|puts\(|perror\(' "$file" >/dev/null; then
    echo "$rel prints: the library returns reasons and lets its callers print"; faults=$((faults + 1))
  fi
done < <(find "$lib" -name '*.h' -o -name '*.cpp' | sort)

if [ "$faults" -gt 0 ]; then echo "$faults faults in the tape library's layers"; exit 1; fi
echo "the tape library's layers depend one way and print nothing"
