#!/usr/bin/env bash
# Idle memory of the real app: the RSS (and PSS) of every Orvane process.
# First from a fresh data folder, while the settings window is open and after
# it was closed; then a launch at login with the guide done, when no window
# is opened at all. Needs a display; without one it runs under xvfb-run.
#
#   bench/idle.sh     (ORVANE_BUILD=build/default by default)
set -euo pipefail
if [ -z "${DISPLAY:-}" ]; then exec xvfb-run -a "$0" "$@"; fi
source "$(dirname "$0")/app_env.sh"
trap cleanup EXIT

fresh_home
model_mb="$(echo "$(stat -L -c %s "$build/bench-models/random-tiny-seed1.bin")/1048576" | bc -l)"
less_model() {
  printf '  speech model loaded (tiny, file size) %.1f MB; all processes less the model %.1f MB (target <= %s MB)\n' \
    "$model_mb" "$(echo "$total_rss_mb - $model_mb" | bc -l)" "$1"
}

start_app
wait_log "startup: tray up" 60
# The first run benchmarks the CPU before the hotkey goes live; wait for it when it can.
wait_log "startup: hotkey live" 300 || echo "bench: measuring without the runtime up" >&2
# All of the list, then its first line: a reader that stops early would end xdotool with SIGPIPE.
window="$(xdotool search --sync --onlyvisible --name '^Orvane$')"
window="${window%%$'\n'*}"
sleep 3  # the settings page draws
echo "idle memory: settings window open ($(load_now))"
rss_report
"$repo/bench/close_window.py" "$window"
for _ in $(seq 100); do xdotool search --onlyvisible --name '^Orvane$' >/dev/null 2>&1 || break; sleep 0.1; done
sleep 3  # the web processes exit
echo "idle memory: settings window opened and closed ($(load_now))"
rss_report
mappings_report "$app_pid"
less_model 120
stop_app

# The guide is done and the session starts the app: no window until the user asks for one.
python3 - "$data/settings.json" <<'PY'
import json, sys
path = sys.argv[1]
with open(path) as f:
    settings = json.load(f)
settings["first_run_done"] = True
with open(path, "w") as f:
    json.dump(settings, f)
PY
: >"$log"
start_app --autostart
wait_log "startup: hotkey live" 60 || echo "bench: measuring without the runtime up" >&2
sleep 3  # anything started late would show by now
echo "idle memory: launched at login, no window opened ($(load_now))"
rss_report
mappings_report "$app_pid"
for lib in libLLVM libwebkit2gtk libjavascriptcore libGLX_mesa libEGL_mesa swrast_dri; do
  if grep -q "$lib" /proc/"$app_pid"/maps; then echo "  $lib: mapped"; else echo "  $lib: not mapped"; fi
done
less_model 60
