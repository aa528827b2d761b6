#!/bin/sh
# Short run of one fuzz target, for CTest: every committed seed and regression
# input once, then a few seconds of fuzzing from them. New inputs go to a
# scratch corpus that starts empty, never into the committed directories.
#   smoke.sh <fuzzer> <scratch dir> <seconds> <corpus dir>...
set -e
fuzzer=$1 scratch=$2 seconds=$3
shift 3
rm -rf "$scratch"
mkdir -p "$scratch/new" "$scratch/artifacts"
dirs=""
for d in "$@"; do
  [ -d "$d" ] && dirs="$dirs $d"
done
export OPENBLAS_NUM_THREADS=1
# shellcheck disable=SC2086
exec "$fuzzer" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
  -artifact_prefix="$scratch/artifacts/" "$scratch/new" $dirs
