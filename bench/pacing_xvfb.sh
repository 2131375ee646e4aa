#!/usr/bin/env bash
# Runs the window pacing benchmark on a virtual X display of its own.
# Usage: bench/pacing_xvfb.sh [BUILD_DIR]   (default: build)
# The window draws into its own pixels by processor (SDL_RENDER_DRIVER=
# software), or with ZENOFLUX_BENCH_DRAW=gl through Mesa's OpenGL on the
# processor, the monitor's look by processor or, with
# ZENOFLUX_WINDOW_LOOK=shader, by its shader. ZENOFLUX_BENCH_LOOK=crt (or
# auto) draws the look; the counter "look drawn" says how the last frame was
# drawn: 0 sharp, 1 the look by processor, 2 by the shader. For the look
# against the sharp picture, side by side:
#   for l in sharp crt; do ZENOFLUX_BENCH_LOOK=$l bench/pacing_xvfb.sh; done
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
display=""
for n in $(seq 90 140); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=":$n"; break; fi
done
[ -n "$display" ] || { echo "no free display number" >&2; exit 1; }
Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null || true' EXIT
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.05; done
draw=(SDL_RENDER_DRIVER=software)
[ "${ZENOFLUX_BENCH_DRAW:-software}" = gl ] && draw=(LIBGL_ALWAYS_SOFTWARE=1)
env DISPLAY="$display" "${draw[@]}" "$build/bench/zenoflux_bench" --benchmark_filter='BM_PacingInWindow' "${@:2}"
