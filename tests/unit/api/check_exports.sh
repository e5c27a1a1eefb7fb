#!/bin/sh
# Usage: check_exports.sh LIBRARY NAME...
# Passes when the library's defined dynamic symbols, of every kind, are exactly NAME...
lib=$1
shift
actual=$(nm -D --defined-only "$lib" | awk '{ print $NF }' | sort)
expected=$(printf '%s\n' "$@" | sort)
if [ "$actual" != "$expected" ]; then
  echo "exported by $lib:"; echo "$actual"
  echo "expected:"; echo "$expected"
  exit 1
fi
echo "$(echo "$actual" | wc -l) symbols, as expected"
