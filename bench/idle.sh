#!/usr/bin/env bash
# Idle memory of the real app: the RSS (and PSS) of every Orvane process,
# started from a fresh data folder, while the settings window is open and
# after it was closed. Needs a display; without one it runs under xvfb-run.
#
#   bench/idle.sh     (ORVANE_BUILD=build/default by default)
set -euo pipefail
if [ -z "${DISPLAY:-}" ]; then exec xvfb-run -a "$0" "$@"; fi
source "$(dirname "$0")/app_env.sh"
trap cleanup EXIT

fresh_home
start_app
wait_log "startup: tray up" 60
# The first run benchmarks the CPU before the hotkey goes live; wait for it when it can.
wait_log "startup: hotkey live" 300 || echo "bench: measuring without the runtime up" >&2
window="$(xdotool search --sync --onlyvisible --name '^Orvane$' | head -n 1)"
sleep 3  # the settings page draws
echo "idle memory: settings window open"
rss_report
"$repo/bench/close_window.py" "$window"
for _ in $(seq 100); do xdotool search --onlyvisible --name '^Orvane$' >/dev/null 2>&1 || break; sleep 0.1; done
sleep 3  # the web processes exit
echo "idle memory: settings window closed"
rss_report
mappings_report "$app_pid"
model_mb="$(echo "$(stat -L -c %s "$build/bench-models/random-tiny-seed1.bin")/1048576" | bc -l)"
printf '  speech model loaded (tiny, file size) %.1f MB; all processes less the model %.1f MB (target <= 120 MB)\n' \
  "$model_mb" "$(echo "$total_rss_mb - $model_mb" | bc -l)"
