#!/usr/bin/env bash
# Start-up figures: calvex from process start to its first rendered frame (the loading screen), and
# its peak resident memory, each as a ratio to a minimal Qt Quick window measured in the same run.
# Medians of alternating runs, headless (offscreen unless QT_QPA_PLATFORM says otherwise).
#   figure startup_first_frame  <r> ratio goal <= 1.3
#   figure startup_peak_rss     <r> ratio goal <= 1.2
set -euo pipefail
build=${1:-build}
app="$build/bin/calvex"
floor="$build/bench/floor/startup_floor"
runs=${CALVEX_STARTUP_RUNS:-21}
for exe in "$app" "$floor"; do
    [ -x "$exe" ] || { echo "bench-startup: $exe is not built" >&2; exit 1; }
done

data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
export XDG_DATA_HOME="$data" XDG_CONFIG_HOME="$data/config" XDG_RUNTIME_DIR="$data/run"
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
mkdir -p "$data/run" && chmod 700 "$data/run"
app_cmd="$app --exit-after-first-frame loading"

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# Time: alternating pairs of runs after two warm-ups (the first start creates the data directory);
# the median of the per-pair ratios cancels the drift of a shared machine better than two separate
# series would.
now_ns() { date +%s%N; }
wall_ms() { local t0 t1; t0=$(now_ns); "$@" > /dev/null 2>&1; t1=$(now_ns); echo $(( (t1 - t0) / 1000 )); }
for _ in 1 2; do $app_cmd > /dev/null 2>&1; "$floor" > /dev/null 2>&1; done
pairs="$data/pairs"
: > "$pairs"
for i in $(seq "$runs"); do
    if (( i % 2 )); then a=$(wall_ms $app_cmd); f=$(wall_ms "$floor"); else f=$(wall_ms "$floor"); a=$(wall_ms $app_cmd); fi
    echo "$a $f" >> "$pairs"
done
ratio=$(awk '{ print $1 / $2 }' "$pairs" | median)
app_s=$(awk '{ print $1 / 1e6 }' "$pairs" | median)
floor_s=$(awk '{ print $2 / 1e6 }' "$pairs" | median)

# Peak RSS: /usr/bin/time -v, alternating runs.
rss() { /usr/bin/time -v "$@" 2>&1 > /dev/null | awk -F: '/Maximum resident set size/ { gsub(/ /, "", $2); print $2 }'; }
app_rss=$(for _ in $(seq "$runs"); do rss $app_cmd; done | median)
floor_rss=$(for _ in $(seq "$runs"); do rss "$floor"; done | median)

awk -v a="$app_s" -v f="$floor_s" -v r="$ratio" -v ar="$app_rss" -v fr="$floor_rss" 'BEGIN {
    printf "first frame: calvex %.1f ms, floor %.1f ms; peak RSS: calvex %d KiB, floor %d KiB\n", a * 1000, f * 1000, ar, fr
    printf "figure startup_first_frame %.2f ratio goal <= 1.3\n", r
    printf "figure startup_peak_rss %.2f ratio goal <= 1.2\n", ar / fr
}'
