#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Takes a screenshot of each window under Xvfb into docs/, for the README.
#   scripts/screenshots.sh [build folder]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build"}

need=()
command -v import >/dev/null || need+=(imagemagick)
command -v xwininfo >/dev/null || need+=(x11-utils)
command -v xvfb-run >/dev/null || need+=(xvfb xauth)
command -v xdotool >/dev/null || need+=(xdotool)
if [ ${#need[@]} -gt 0 ]; then
  sudo=""; [ "$(id -u)" -ne 0 ] && sudo=sudo
  $sudo apt-get install -y -qq --no-install-recommends "${need[@]}"
fi

mkdir -p "$root/docs"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat >"$work/shoot.sh" <<'INNER'
set -euo pipefail
${SHOTS_TRACE:+set -x}
build=$1; out=$2; work=$3
export XDG_RUNTIME_DIR=$work/run
mkdir -p "$XDG_RUNTIME_DIR"; chmod 700 "$XDG_RUNTIME_DIR"

# window TITLE: the id of the window with that title once it is there (at most 10 s), else empty.
# A title ending in "*" is a beginning: "History of *".
window() {
  local id="" t="\"$1\""
  [[ $1 == *'*' ]] && t="\"${1%\*}"
  for _ in $(seq 100); do
    id=$(xwininfo -root -tree 2>/dev/null | awk -v t="$t" 'index($0, t) {print $1; exit}')
    [ -n "$id" ] && break
    sleep 0.1
  done
  echo "$id"
}

# shoot TITLE FILE COMMAND...: starts a program, waits for its window, captures it, ends it.
shoot() {
  local title=$1 file=$2; shift 2
  "$@" >"$work/log" 2>&1 &
  local pid=$!
  local id
  id=$(window "$title")
  [ -n "$id" ] || { echo "no window \"$title\""; cat "$work/log"; kill $pid; return 1; }
  sleep 1.5
  if [ -n "${BEFORE_CAPTURE:-}" ]; then "$BEFORE_CAPTURE" "$id"; fi
  import -window "$id" "$out/$file"
  kill $pid; wait $pid 2>/dev/null || true
  echo "captured $file"
}

shoot "Virtual display - COM1" vfdsim.png "$build/apps/vfdsim/vfdsim" --port 1 --state "$work/display.bin"
shoot "Zoravel_V3.1" zoravel.png "$build/apps/zoravel/zoravel"
# The character page with a character drawn from the keyboard: the preview marks it in amber
# until it is stored.
draw_character() {
  local id=$1
  # The page's tab, then from the tab bar: Tab to the grid, Tab to the code box.
  xdotool mousemove --window "$id" 266 225 click 1; sleep 0.3
  xdotool key --window "$id" Tab Tab; sleep 0.2
  xdotool type --window "$id" 41
  xdotool key --window "$id" shift+Tab space
  for _ in 1 2 3 4; do xdotool key --window "$id" Right Down space; done
  xdotool key --window "$id" Down Down space
  for _ in 1 2 3 4; do xdotool key --window "$id" Left Up space; done
  xdotool key --window "$id" Up space
  sleep 0.5
}
BEFORE_CAPTURE=draw_character shoot "Zoravel_V3.1" zoravel-preview.png "$build/apps/zoravel/zoravel"
# A port typed as a long path: the device line beneath keeps its one line and every control its
# place (compare with zoravel.png).
long_port() {
  local id=$1
  xdotool mousemove --window "$id" 300 50 click 1; sleep 0.2
  xdotool key --window "$id" ctrl+a
  xdotool type --window "$id" /run/user/1000/adapters/by-site/line-3/station-7/usb-serial-A1B2C3-if00
  sleep 0.5
}
BEFORE_CAPTURE=long_port shoot "Zoravel_V3.1" zoravel-long-port.png "$build/apps/zoravel/zoravel"
if [ -x "$build/apps/tymbrik/tymbrik" ]; then
  "$build/apps/vfdsim/vfdsim" --headless --port 1 --state "$work/display.bin" >/dev/null 2>&1 &
  sim=$!
  sleep 1
  (cd "$build/apps/tymbrik" && shoot "Tymbrik" tymbrik.png ./tymbrik)
  # The verdict window: a unit scanned into "Unit" (Alt+U, the label, Enter) that passes, then
  # one judged with "Visual" ticked (Alt+V) whose all-dots-on screen the operator fails (F).
  # Qt gives the message window a new X window each time it shows, so it is looked up each time.
  (cd "$build/apps/tymbrik" && ./tymbrik --records "$work/verdicts.sqlite" --operator Ada \
    >"$work/log" 2>&1) &
  main=$(window Tymbrik)
  sleep 1.5
  # A click on the frame's heading gives the window the keyboard.
  xdotool mousemove --window "$main" 40 375 click 1; sleep 0.3
  xdotool key alt+u; xdotool type U-0001; xdotool key Return
  sleep 5
  message=$(window Message)
  [ -n "$message" ] && import -window "$message" "$out/verdict-ok.png" && echo "captured verdict-ok.png"
  # Without a window manager the message window does not take the keyboard: OK is clicked.
  xdotool mousemove --window "$message" 320 452 click 1; sleep 1
  xdotool mousemove --window "$main" 40 375 click 1; sleep 0.3
  xdotool key alt+v; sleep 0.3
  xdotool key alt+u; xdotool type U-0002; xdotool key Return
  sleep 2.5
  message=$(window Message)
  [ -n "$message" ] && import -window "$message" "$out/visual-question.png" &&
    echo "captured visual-question.png"
  # The key goes to the window; it is gone before the key is released, which xdotool reports.
  xdotool key --window "$message" f || true; sleep 1.5
  message=$(window Message)
  [ -n "$message" ] && import -window "$message" "$out/verdict-error.png" &&
    echo "captured verdict-error.png"
  xdotool mousemove --window "$message" 320 452 click 1
  pkill -f "tymbrik --records $work/verdicts" || true
  kill $sim
  # The Results window over a morning's shift, made by the tests' station program: the records,
  # the failing steps (Alt+P), the hours (Alt+H), and one unit's history (Alt+O, a row, Enter).
  if [ -x "$build/tests/records/record_station" ]; then
    "$build/tests/records/record_station" shift "$work/records.sqlite" "station 3" >/dev/null
    (cd "$build/apps/tymbrik" && ./tymbrik --records "$work/records.sqlite" >"$work/log" 2>&1) &
    main=$(window Tymbrik)
    sleep 1.5
    xdotool mousemove --window "$main" 547 691 click 1
    results=$(window Results)
    sleep 1
    if [ -n "$results" ]; then
      import -window "$results" "$out/results.png" && echo "captured results.png"
      # A click on the figures line gives the window the keyboard without touching a control.
      xdotool mousemove --window "$results" 600 75 click 1; sleep 0.3
      xdotool key --window "$results" alt+p; sleep 0.8
      import -window "$results" "$out/results-pareto.png" && echo "captured results-pareto.png"
      xdotool key --window "$results" alt+h; sleep 0.8
      import -window "$results" "$out/results-hours.png" && echo "captured results-hours.png"
      # The fifth record (a failed one), from the keyboard: Alt+O takes it into the records with
      # the first one current, Down four times, and Enter opens its unit's history.
      xdotool key --window "$results" alt+o; sleep 0.3
      xdotool key --window "$results" Down Down Down Down; sleep 0.3
      xdotool key --window "$results" Return; sleep 1
      history=$(window "History of *")
      [ -n "$history" ] && import -window "$history" "$out/results-history.png" &&
        echo "captured results-history.png"
    fi
    pkill -f "tymbrik --records" || true
  fi
fi
INNER
xvfb-run -a -s "-screen 0 1600x1200x24" bash "$work/shoot.sh" "$build" "$root/docs" "$work"
