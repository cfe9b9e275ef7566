#!/usr/bin/env bash
# Whole-program figures of Tarnview with the demo camera's 1080p main stream at
# 8 Mbit/s, full screen under a virtual X server of the stream's size:
#   app_idle_cpu_pct             CPU with the main dialog up and no session, % of one core
#   first_picture_over_delay_ms  from the start button's click to the first picture on
#                                screen, minus the delay
#   app_cpu_vs_ffplay            CPU during delayed playback divided by the CPU of
#                                `ffplay -fflags nobuffer -flags low_delay` showing the same
#                                stream in a window of the same size
#   app_peak_rss_mb              peak resident memory (VmHWM) after the session
#   app_peak_rss_4k_mb           the same for a session on a 3840x2160 stream (16 Mbit/s,
#                                5 frames/s: the demo camera cannot encode 4K faster here;
#                                memory depends on the picture size, not the rate)
# and the figures behind them: app_cpu_pct and ffplay_cpu_pct (% of one core),
# display_shown_ms (median from the click to the display covering the screen:
# login and real play, before the delayed feed).
# Writes $TARNVIEW_BENCH_DIR/app.summary.json. bench/run passes Google Benchmark
# flags to every program; they mean nothing here and are ignored.
set -euo pipefail
build="$(cd "$(dirname "$0")/../.." && pwd)"

readonly width=1920 height=1080 delay_s=2
readonly settle_s=3    # after start-up or first picture, before measuring
readonly measure_s=10  # each CPU window; long enough to average over key frames (2 s apart)
name=app
source "$build/bench/app/harness.sh"

write_config() {
  printf '[SysParam]\nip=127.0.0.1\nport=%s\nusr=admin\npwd=60917\ndelaytime=%s\n' \
    "$port" "$delay_s" >"$scratch/work/config.ini"
}

start_xvfb
start_camera --size "${width}x${height}" --bitrate 8000
camera="${started[-1]}"
mkdir -p "$scratch/work" "$scratch/home"
write_config

# The time to the first picture depends on where the camera's encoder stands
# when the session connects, so it is taken over a fresh run of the program
# each time, and the median reported.
readonly runs=3
first_ms_all=()
shown_ms_all=()
for run in $(seq "$runs"); do
  start_app
  sleep "$settle_s"
  if [ "$run" -eq 1 ]; then
    idle_pct="$(cpu_pct "$app")"
    echo "idle: $idle_pct % of a core"
  fi
  # The start button has the focus; Space clicks it on release.
  xdotool windowfocus --sync "$main"
  read -r shown_ms first_ms < <("$first_picture" space 20000) || fail "no picture after the start"
  echo "first picture: $first_ms ms after the click (display shown after $shown_ms ms)"
  first_ms_all+=("$first_ms")
  shown_ms_all+=("$shown_ms")
  if [ "$run" -eq "$runs" ]; then
    sleep "$settle_s"
    app_pct="$(cpu_pct "$app")"
    peak_kb="$(awk '/^VmHWM:/ {print $2}' "/proc/$app/status")"
    echo "delayed playback: $app_pct % of a core, peak RSS $((peak_kb / 1024)) MB"
  fi
  stop "$app"
done
median() { printf '%s\n' "$@" | sort -n | sed -n "$(((runs + 1) / 2))p"; }
median_ms="$(median "${first_ms_all[@]}")"
shown_median_ms="$(median "${shown_ms_all[@]}")"
over_ms=$((median_ms - delay_s * 1000))
echo "first picture: median $median_ms ms, $over_ms ms over the delay"

SDL_AUDIODRIVER=dummy ffplay -fflags nobuffer -flags low_delay -rtsp_transport tcp \
  -x "$width" -y "$height" -left 0 -top 0 -noborder -an -loglevel error \
  "rtsp://admin:60917@127.0.0.1:$port/ch1/main" >"$scratch/ffplay.out" 2>&1 &
ffplay_pid=$!
started+=("$ffplay_pid")
timeout 20 xdotool search --sync --onlyvisible --pid "$ffplay_pid" >/dev/null \
  || fail "ffplay showed no window"
sleep "$settle_s"
ffplay_pct="$(cpu_pct "$ffplay_pid")"
echo "ffplay: $ffplay_pct % of a core"
stop "$ffplay_pid"

stop "$camera"
start_camera --size 3840x2160 --bitrate 16000 --fps 5
write_config
start_app
xdotool windowfocus --sync "$main"
"$first_picture" space 30000 >/dev/null || fail "no 4K picture after the start"
sleep "$settle_s"
peak_4k_kb="$(awk '/^VmHWM:/ {print $2}' "/proc/$app/status")"
echo "4K session: peak RSS $((peak_4k_kb / 1024)) MB"
stop "$app"

mkdir -p "$out"
awk -v app="$app_pct" -v ff="$ffplay_pct" -v idle="$idle_pct" -v kb="$peak_kb" -v over="$over_ms" \
  -v shown="$shown_median_ms" -v kb4k="$peak_4k_kb" \
  'BEGIN {
     printf "{\n  \"app_cpu_vs_ffplay\": %.3f,\n  \"app_idle_cpu_pct\": %.2f,\n", app / ff, idle
     printf "  \"app_peak_rss_mb\": %.1f,\n  \"first_picture_over_delay_ms\": %d,\n", kb / 1024, over
     printf "  \"app_peak_rss_4k_mb\": %.1f,\n", kb4k / 1024
     printf "  \"app_cpu_pct\": %.2f,\n  \"ffplay_cpu_pct\": %.2f,\n", app, ff
     printf "  \"display_shown_ms\": %d\n}\n", shown
   }' >"$out/app.summary.json"
cat "$out/app.summary.json"
