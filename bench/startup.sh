#!/usr/bin/env bash
# Start-up of the real app: process start to "tray up", "runtime up" and
# "hotkey live", on the first run (which benchmarks the CPU) and on a warm
# start (benchmark cached in the settings). Needs a display; without one it
# runs itself under xvfb-run.
#
#   bench/startup.sh [WARM_RUNS]     (ORVANE_BUILD=build/default by default)
set -euo pipefail
if [ -z "${DISPLAY:-}" ]; then exec xvfb-run -a "$0" "$@"; fi
source "$(dirname "$0")/app_env.sh"
runs="${1:-5}"
trap cleanup EXIT

fresh_home
start_app
wait_log "startup: hotkey live" 300  # the CPU benchmark runs first
first_tray="$(startup_ms "tray up")" first_runtime="$(startup_ms "runtime up")" first_hotkey="$(startup_ms "hotkey live")"
cpu="$(grep -o 'cpu benchmarked at [0-9]* ms' "$log" | grep -o '[0-9]*' | sed -n 1p || true)"
cpu_runs="$(grep -o 'cpu benchmark run [0-9]* took [0-9]* ms' "$log" | sed -E 's/.*run ([0-9]+) took ([0-9]+) ms/\1: \2 ms/' |
  paste -sd ',' - | sed 's/,/, /g' || true)"
first_load="$(load_now)"
stop_app

warm_runtime=() warm_hotkey=() warm_tray=() warm_lines=()
for run in $(seq "$runs"); do
  : >"$log"
  start_app
  wait_log "startup: hotkey live" 60
  warm_tray+=("$(startup_ms "tray up")")
  warm_runtime+=("$(startup_ms "runtime up")")
  warm_hotkey+=("$(startup_ms "hotkey live")")
  warm_lines+=("  warm start ${run}: tray up ${warm_tray[-1]} ms, runtime up ${warm_runtime[-1]} ms, hotkey live ${warm_hotkey[-1]} ms ($(load_now))")
  stop_app
done
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }

echo "start-up: random-weight tiny model, process creation to each mark"
echo "  first run:  tray up ${first_tray} ms, runtime up ${first_runtime} ms, hotkey live ${first_hotkey} ms ($first_load)"
echo "  CPU benchmark (first run only): fastest ${cpu:-?} ms; each run ${cpu_runs:-not logged}"
printf '%s\n' "${warm_lines[@]}"
echo "  warm start, median of ${runs}: tray up $(median "${warm_tray[@]}") ms, runtime up $(median "${warm_runtime[@]}") ms, hotkey live $(median "${warm_hotkey[@]}") ms"
