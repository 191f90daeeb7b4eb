#!/usr/bin/env bash
# Start-up figures: calvex from process start to its first rendered frame (the loading screen), and
# its peak resident memory, each as a ratio to a minimal Qt Quick window measured in the same run.
# Medians of several alternating runs, headless (offscreen unless QT_QPA_PLATFORM says otherwise).
#   figure startup_first_frame  <r> ratio goal <= 1.3
#   figure startup_peak_rss     <r> ratio goal <= 1.2
set -euo pipefail
build=${1:-build}
app="$build/bin/calvex"
floor="$build/bench/floor/startup_floor"
runs=${CALVEX_STARTUP_RUNS:-11}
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

# Time: hyperfine, no shell in between, warm-ups first (the first start creates the data directory).
csv="$data/times.csv"
hyperfine --style none --shell=none --warmup 2 --runs "$runs" --export-csv "$csv" "$app_cmd" "$floor" > /dev/null
app_s=$(awk -F, 'NR == 2 { print $4 }' "$csv")
floor_s=$(awk -F, 'NR == 3 { print $4 }' "$csv")

# Peak RSS: /usr/bin/time -v, alternating runs.
rss() { /usr/bin/time -v "$@" 2>&1 > /dev/null | awk -F: '/Maximum resident set size/ { gsub(/ /, "", $2); print $2 }'; }
app_rss=$(for _ in $(seq "$runs"); do rss $app_cmd; done | median)
floor_rss=$(for _ in $(seq "$runs"); do rss "$floor"; done | median)

awk -v a="$app_s" -v f="$floor_s" -v ar="$app_rss" -v fr="$floor_rss" 'BEGIN {
    printf "first frame: calvex %.1f ms, floor %.1f ms; peak RSS: calvex %d KiB, floor %d KiB\n", a * 1000, f * 1000, ar, fr
    printf "figure startup_first_frame %.2f ratio goal <= 1.3\n", a / f
    printf "figure startup_peak_rss %.2f ratio goal <= 1.2\n", ar / fr
}'
