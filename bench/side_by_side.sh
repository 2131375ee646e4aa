#!/usr/bin/env bash
# Two builds of the program side by side in one run, as whole processes: the
# headless whole show with no output and with a trace, seven runs of each
# build taken in turn, the best of each, and the ratio new / base. For a
# change that must cost nothing when its feature is off.
# Usage: bench/side_by_side.sh BASE_BUILD_DIR NEW_BUILD_DIR
set -euo pipefail
base="$(cd "$1" && pwd)"
new="$(cd "$2" && pwd)"
scratch="$(mktemp -d "${TMPDIR:-/tmp}/zenoflux-sbs-XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
now() { date +%s.%N; }
echo "processors: $(nproc); load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
for mode in none trace; do
  best_base="" best_new=""
  for _ in 1 2 3 4 5 6 7; do
    for which in base new; do
      dir=$base
      [ "$which" = new ] && dir=$new
      args=(--headless --clock 21:30:00.00)
      [ "$mode" = trace ] && args+=(--trace "$scratch/$which.txt")
      start=$(now)
      (cd "$dir" && ./zenoflux.exe "${args[@]}" >/dev/null)
      took=$(awk -v a="$start" -v b="$(now)" 'BEGIN { printf "%.4f", b - a }')
      if [ "$which" = base ]; then
        if [ -z "$best_base" ] || awk -v t="$took" -v b="$best_base" 'BEGIN { exit !(t < b) }'; then best_base=$took; fi
      else
        if [ -z "$best_new" ] || awk -v t="$took" -v b="$best_new" 'BEGIN { exit !(t < b) }'; then best_new=$took; fi
      fi
    done
  done
  echo "$mode: base ${best_base} s, new ${best_new} s, new / base $(awk -v a="$best_base" -v b="$best_new" 'BEGIN { printf "%.3f", b / a }')"
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
