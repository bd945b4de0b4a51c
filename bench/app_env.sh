# Sourced by the app benchmarks: a fresh data folder, a display, and the
# processes of one Orvane run. Not a benchmark itself.

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${ORVANE_BUILD:-$repo/build/default}"
shared="${ORVANE_TEST_DATA:-$repo/../shared}"
app_bin="$build/app/orvane_app"
[ -x "$app_bin" ] || { echo "bench: build first: $app_bin is missing" >&2; exit 1; }

# A fresh HOME whose data folder holds a random-weight tiny model and whose
# sound configuration gives the engine a (silent) default microphone.
fresh_home() {
  home="$(mktemp -d /tmp/orvane-bench-home.XXXXXX)"
  data="$home/.local/share/Orvane"  # XDG_DATA_HOME is pointed here
  mkdir -p "$data/models"
  printf 'pcm.!default { type null }\nctl.!default { type hw card 0 }\n' >"$home/.asoundrc"
  local model="$build/bench-models/random-tiny-seed1.bin"
  if [ ! -f "$model" ]; then
    mkdir -p "$build/bench-models"
    "$build/bench/orvane_random_model" "$shared/models/for-tests-ggml-tiny.bin" "$model" 1
  fi
  # Under every catalog file name, so that whichever the model choice picks is there.
  for name in $(grep -o '"ggml-[^"]*\.bin"' "$repo/core/src/models/catalog.cpp" | tr -d '"'); do
    ln -sf "$model" "$data/models/$name"
  done
  log="$data/logs/orvane.log"
}

# Starts the app in the fresh HOME with arguments "$@"; its pid is $app_pid.
start_app() {
  HOME="$home" XDG_DATA_HOME="$home/.local/share" "$app_bin" "$@" >"$home/stdout.txt" 2>"$home/stderr.txt" &
  app_pid=$!
}

stop_app() {
  if [ -n "${app_pid:-}" ] && kill -0 "$app_pid" 2>/dev/null; then
    kill -TERM "$app_pid"
    for _ in $(seq 50); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$app_pid" 2>/dev/null || true
    wait "$app_pid" 2>/dev/null || true
  fi
  app_pid=""
}

# Waits up to $2 seconds for a log line matching $1.
wait_log() {
  for _ in $(seq $(($2 * 10))); do
    grep -q -- "$1" "$log" 2>/dev/null && return 0
    kill -0 "$app_pid" 2>/dev/null || { echo "bench: the app ended early" >&2; tail -n 20 "$home/stderr.txt" >&2; exit 1; }
    sleep 0.1
  done
  echo "bench: no \"$1\" in the log after $2 s; its last lines:" >&2
  tail -n 5 "$log" >&2 2>/dev/null || true
  return 1
}

# The app and every process below it, one pid a line.
family() {
  local todo=("$app_pid") seen=()
  while [ ${#todo[@]} -gt 0 ]; do
    local p="${todo[0]}"
    todo=("${todo[@]:1}")
    seen+=("$p")
    for c in $(cat /proc/"$p"/task/*/children 2>/dev/null); do todo+=("$c"); done
  done
  printf '%s\n' "${seen[@]}"
}

# RSS and PSS of each process of the family, and their sums, in MB.
rss_report() {
  local total_rss=0 total_pss=0
  printf '  %-8s %-24s %9s %9s\n' pid process "RSS MB" "PSS MB"
  for p in $(family); do
    [ -r /proc/"$p"/status ] || continue
    local name rss pss
    name="$(cat /proc/"$p"/comm)"
    rss="$(awk '/^VmRSS:/ {print $2}' /proc/"$p"/status)"
    pss="$(awk '/^Pss:/ {print $2}' /proc/"$p"/smaps_rollup 2>/dev/null || echo 0)"
    total_rss=$((total_rss + ${rss:-0}))
    total_pss=$((total_pss + ${pss:-0}))
    printf '  %-8s %-24s %9.1f %9.1f\n' "$p" "$name" "$(echo "${rss:-0}/1024" | bc -l)" "$(echo "${pss:-0}/1024" | bc -l)"
  done
  printf '  %-33s %9.1f %9.1f\n' "all Orvane processes" "$(echo "$total_rss/1024" | bc -l)" "$(echo "$total_pss/1024" | bc -l)"
  total_rss_mb="$(echo "$total_rss/1024" | bc -l)"
}

# The largest resident mappings of process $1 (file, or heap and anonymous
# memory), in MB, with the part of each that is private to it.
mappings_report() {
  echo "  largest resident mappings of pid $1 (RSS MB, of which anonymous MB):"
  awk '
    /^[0-9a-f]+-[0-9a-f]+ / { name = ($6 == "" ? "[anonymous]" : $6); next }
    /^Rss:/ { rss[name] += $2 }
    /^Anonymous:/ { anon[name] += $2 }
    END { for (n in rss) printf "%10.1f %8.1f  %s\n", rss[n] / 1024, anon[n] / 1024, n }' /proc/"$1"/smaps |
    sort -rn | sed -n "1,${2:-12}p"  # sed reads to the end: no SIGPIPE for sort under pipefail
}

# The load average beside a figure: the machine may be shared.
load_now() { echo "load $(cut -d ' ' -f 1-3 /proc/loadavg)"; }

# The milliseconds of a "startup: LABEL at N ms" line, last one in the log.
startup_ms() { grep -- "startup: $1 at" "$log" | sed -n '$p' | sed -E 's/.* at ([0-9]+) ms.*/\1/'; }

cleanup() {
  stop_app
  [ -n "${home:-}" ] && rm -rf "$home"
}
