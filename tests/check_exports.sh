#!/bin/sh
# Checks that a module file exports mexFunction and no other symbol.
set -e
file="$1"
[ -f "$file" ] || { echo "missing module file: $file"; exit 1; }
symbols=$(nm -D --defined-only "$file" | awk '{print $NF}' | grep -v -E '^(_init|_fini|_edata|_end|__bss_start)$' || true)
echo "exported by $file: $symbols"
[ "$symbols" = "mexFunction" ]
