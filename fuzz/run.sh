#!/bin/sh
# `make fuzz`: runs every fuzz target for a given time, all at once, and sums
# up executions, time and crashes per target.
#   run.sh <build dir> <seconds> <workers per target>
# Per target: the growing corpus is <build>/corpus/<module> (seeded from the
# committed fuzz/corpus and fuzz/regressions, which are only read), crash
# inputs land in <build>/artifacts/<module>/, logs in <build>/logs/.
set -e
build=$1 seconds=$2 workers=${3:-1}
src=$(cd "$(dirname "$0")" && pwd)
modules="oxcore oxfloor oxceil oxbox sdpa"
export OPENBLAS_NUM_THREADS=1
mkdir -p "$build/logs"
pids=""
for m in $modules; do
  mkdir -p "$build/corpus/$m" "$build/artifacts/$m"
  w=1
  while [ "$w" -le "$workers" ]; do
    "$build/fuzz/fuzz_$m" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
      -seed="$w$(date +%s | tail -c 6)" -artifact_prefix="$build/artifacts/$m/" \
      "$build/corpus/$m" "$src/corpus/$m" "$src/regressions/$m" > "$build/logs/$m.$w.log" 2>&1 &
    pids="$pids $!"
    w=$((w + 1))
  done
done
status=0
for p in $pids; do
  wait "$p" || status=1
done
printf '%-8s %14s %8s %10s %8s %8s\n' target executions seconds exec/s corpus crashes
for m in $modules; do
  execs=$(cat "$build"/logs/"$m".*.log | sed -n 's/^stat::number_of_executed_units: *//p' | awk '{s += $1} END {print s + 0}')
  crashes=$(find "$build/artifacts/$m" -type f | wc -l)
  corpus=$(find "$build/corpus/$m" -type f | wc -l)
  printf '%-8s %14s %8s %10s %8s %8s\n' "$m" "$execs" "$seconds" $((execs / seconds)) "$corpus" "$crashes"
  [ "$crashes" -eq 0 ] || status=1
done
[ "$status" -eq 0 ] || echo "fuzz: crashes or failures; see $build/artifacts and $build/logs"
exit "$status"
