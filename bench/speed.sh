#!/usr/bin/env bash
# The speed figures of the whole program, side by side in one run: the
# headless whole show with a trace and with no output (best of five runs,
# whole process, as multiples of the show's 165.43 s), the frame-to-RGB
# conversion of both modes against a plain copy of the same bytes, recording
# against the ffmpeg program encoding the same raw frames alone, the
# monitor's look drawn by processor, and recordings of the whole show
# without the look and with it. The machine's processors and its load come
# first: other work on the machine slows every figure.
# Usage: bench/speed.sh [BUILD_DIR] [--no-full-record]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
full_record=1
[ "${2:-}" = "--no-full-record" ] && full_record=0
exe="$(cd "$build" && pwd)/zenoflux.exe"
scratch="$(mktemp -d "${TMPDIR:-/tmp}/zenoflux-speed-XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
show_seconds=165.43  # 9789 frames of 449 lines and 1544 of 525, 800 ticks a line at 25.175 MHz

now() { date +%s.%N; }
# The best wall time of five runs of a command, in seconds.
best_of_five() {
  local best=""
  for _ in 1 2 3 4 5; do
    local start end took
    start=$(now)
    "$@" >/dev/null
    end=$(now)
    took=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }')
    if [ -z "$best" ] || awk -v t="$took" -v b="$best" 'BEGIN { exit !(t < b) }'; then best=$took; fi
  done
  echo "$best"
}
times_real() { awk -v t="$1" -v s="$show_seconds" 'BEGIN { printf "%.0f", s / t }'; }
row() { printf '| %-52s | %-28s | %-22s |\n' "$1" "$2" "$3"; }

echo "processors: $(nproc); load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo
row "figure" "measured" "goal"
row "---" "---" "---"

cd "$build"
trace_s=$(best_of_five "$exe" --headless --clock 21:30:00.00 --trace "$scratch/trace.txt")
if cmp -s "$scratch/trace.txt" ../tests/golden/show-trace.txt; then same="the golden trace"; else same="NOT the golden trace"; fi
row "--headless --trace, whole show" "${trace_s} s = $(times_real "$trace_s")x real time" ">= 1000x (0.17 s)"
row "  its trace" "$same" "the golden trace"
none_s=$(best_of_five "$exe" --headless --clock 21:30:00.00)
row "--headless, no output" "${none_s} s = $(times_real "$none_s")x real time" ">= 2000x"
start_s=$(best_of_five "$exe" --help)
row "start and end of the process alone (--help)" "${start_s} s" ""

# Conversion against a plain copy, best of seven repetitions each.
bench_min() {
  ./bench/zenoflux_bench --benchmark_filter="$1" --benchmark_repetitions=7 --benchmark_format=csv 2>/dev/null |
    awk -F, -v want="$1" 'NR > 1 { n = $1; gsub(/"/, "", n); if (n ~ /_(mean|median|stddev|cv)$/) next;
      t = $3 + 0; if (best == "" || t < best) best = t } END { printf "%.1f", best / 1000 }'
}
for mode in 19:13h 18:12h; do
  arg=${mode%%:*}
  name=${mode##*:}
  convert_us=$(bench_min "BM_FrameToRgb/$arg\$")
  copy_us=$(bench_min "BM_PlainCopy/$arg\$")
  ratio=$(awk -v a="$convert_us" -v b="$copy_us" 'BEGIN { printf "%.1f", a / b }')
  row "frame to RGB, mode $name" "${convert_us} us = ${ratio}x a copy (${copy_us} us)" "<= 4x a copy"
done

# Recording 700 frames as --record does, against ffmpeg alone on the same
# raw frames with the same settings: three runs of each, taken in turn, the
# best of each (the encoder's threads feel every other load on the machine).
record=$(./bench/zenoflux_bench --benchmark_filter='BM_RecordShowRange|BM_FfmpegAlone' --benchmark_repetitions=3 \
  --benchmark_enable_random_interleaving=true --benchmark_format=csv 2>/dev/null |
  awk -F, 'NR > 1 { n = $1; gsub(/"/, "", n); if (n ~ /_(mean|median|stddev|cv)$/) next; t = $3 + 0;
      if (n ~ /RecordShowRange/ && (r == "" || t < r)) r = t; if (n ~ /FfmpegAlone/ && (f == "" || t < f)) f = t }
    END { if (f == "") print "ffmpeg missing"; else printf "%.2f s against %.2f s alone = %.3fx", r / 1000, f / 1000, r / f }')
row "--record 700 frames against ffmpeg alone" "$record" "<= 1.05x"

# The monitor's look drawn by processor, one frame (best of seven; these
# benchmarks count milliseconds).
bench_ms() {
  ./bench/zenoflux_bench --benchmark_filter="$1" --benchmark_repetitions=7 --benchmark_format=csv 2>/dev/null |
    awk -F, 'NR > 1 { n = $1; gsub(/"/, "", n); if (n ~ /_(mean|median|stddev|cv)$/) next;
      t = $3 + 0; if (best == "" || t < best) best = t } END { printf "%.2f", best }'
}
for size in 1440/1080 3840/2880; do
  for mode in 19:13h 18:12h; do
    look_ms=$(bench_ms "BM_CrtLook/${mode%%:*}/$size\$")
    sharp_ms=$(bench_ms "BM_SharpLook/${mode%%:*}/$size\$")
    row "--look crt, one frame of ${mode##*:} at ${size/\//x}" "${look_ms} ms (sharp: ${sharp_ms} ms)" ""
  done
done

if [ "$full_record" = 1 ]; then
  # The whole show recorded at 1280x960 without the look and with it, taken
  # in turn twice, the best of each.
  record_once() {
    local start end
    start=$(now)
    "$exe" --record "$scratch/show.mp4" --clock 21:30:00.00 "$@" >/dev/null 2>&1
    end=$(now)
    awk -v a="$start" -v b="$end" 'BEGIN { printf "%.1f", b - a }'
  }
  best() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", a < b ? a : b }'; }
  sharp1=$(record_once); crt1=$(record_once --look crt); sharp2=$(record_once); crt2=$(record_once --look crt)
  record_s=$(best "$sharp1" "$sharp2")
  crt_s=$(best "$crt1" "$crt2")
  row "--record, whole show at 1280x960" \
    "${record_s} s, $(awk -v t="$record_s" 'BEGIN { printf "%.0f", 11333 / t }') frames/s, $(awk -v t="$record_s" -v s="$show_seconds" 'BEGIN { printf "%.1f", s / t }')x real time" ""
  row "--record --look crt, whole show at 1280x960" \
    "${crt_s} s, $(awk -v a="$crt_s" -v b="$record_s" 'BEGIN { printf "%.2f", a / b }')x the sharp recording" "<= 1.3x"
fi
echo
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
