#!/usr/bin/env bash
# The menu-click figure: a series of tries in the real game under a private Xvfb, each a click on
# the picture and then a click on the menu bar's first title (at once, 0.05, 0.2 or 0.3 s later,
# or gliding there); prints the clicks tried and the menus they opened. With --busy N the series
# runs beside N busy loops, which end with the script.
# Usage: tools/menu-clicks.sh [--busy N] [tries (default 60)] [build folder (default build)]
set -euo pipefail
cd "$(dirname "$0")/.."
busy=0
if [ "${1:-}" = "--busy" ]; then
  busy=${2:?--busy takes the number of loops}
  shift 2
fi
tries=${1:-60}
build=${2:-build}
program="$build/bin/desktop_tests"
if [ ! -x "$program" ]; then
  echo "menu-clicks: $program is missing (build the project first)" >&2
  exit 2
fi
loops=()
stop_loops() {
  for pid in "${loops[@]}"; do kill "$pid" 2>/dev/null || true; done
}
trap stop_loops EXIT
for _ in $(seq "$busy"); do
  sh -c 'while :; do :; done' &
  loops+=($!)
done
out=$(VARN_MENU_TRIES="$tries" "$program" --gtest_filter='XvfbGameMenuClicks.*' 2>&1 || true)
line=$(grep -m1 '^menu clicks:' <<<"$out" || true)
if [ -z "$line" ]; then
  echo "menu-clicks: the series did not run:" >&2
  echo "$out" | tail -20 >&2
  exit 1
fi
echo "$line (busy loops: $busy)"
grep -A100 'opened nothing:' <<<"$out" | grep '^  ' || true
