#!/usr/bin/env bash
# The whole-show headless figures of two builds side by side in one run, so
# that both feel the same load: the run with a trace and the run with no
# output, each taken in turn from build A and build B, best of seven runs of
# each (whole process). Prints both figures and B's time as a share of A's.
# Usage: bench/compare.sh BUILD_A BUILD_B
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: bench/compare.sh BUILD_A BUILD_B" >&2; exit 2; }
a="$(cd "$1" && pwd)/zenoflux.exe"
b="$(cd "$2" && pwd)/zenoflux.exe"
scratch="$(mktemp -d "${TMPDIR:-/tmp}/zenoflux-compare-XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
runs=7

now() { date +%s.%N; }
took() {
  local start end
  start=$(now)
  "$@" >/dev/null
  end=$(now)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }'
}
smaller() { awk -v x="$1" -v y="$2" 'BEGIN { print (y == "" || x < y) ? x : y }'; }

echo "processors: $(nproc); load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
for what in trace none; do
  best_a="" best_b=""
  for _ in $(seq "$runs"); do
    for build in a b; do
      exe=$a
      [ "$build" = b ] && exe=$b
      args=(--headless --clock 21:30:00.00)
      [ "$what" = trace ] && args+=(--trace "$scratch/trace-$build.txt")
      t=$(took "$exe" "${args[@]}")
      if [ "$build" = a ]; then best_a=$(smaller "$t" "$best_a"); else best_b=$(smaller "$t" "$best_b"); fi
    done
  done
  printf '%-6s A %.4f s  B %.4f s  B/A %.3f\n' "$what" "$best_a" "$best_b" \
    "$(awk -v a="$best_a" -v b="$best_b" 'BEGIN { print b / a }')"
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
