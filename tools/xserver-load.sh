#!/usr/bin/env bash
# The real-window tests on a busy machine: every test with the ctest label "xserver", run in
# parallel for several passes beside busy loops, with no second runs; prints each failure and the
# count, the failures that died of an X error about a window already gone (BadWindow in
# X_SendEvent, the game's own fault rather than the test's) counted apart, and any X server left
# running by the tests' programs.
#   tools/xserver-load.sh [BUILD]        BUILD defaults to build (built first)
#   PASSES=3 LOOPS=10 JOBS=$(nproc)      passes, busy loops beside them, tests at once
#   FILTER=regex                         only the labelled tests whose names match
set -uo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
passes=${PASSES:-3}
loops=${LOOPS:-10}
jobs=${JOBS:-$(nproc)}
filter=${FILTER:-.}

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null || exit 1
cmake --build "$build" -j "$jobs" >/dev/null || exit 1

busy=()
stop_busy() {
  [ ${#busy[@]} -gt 0 ] && kill "${busy[@]}" 2>/dev/null
  busy=()
}
trap stop_busy EXIT
for _ in $(seq "$loops"); do
  sh -c 'while :; do :; done' &
  busy+=($!)
done

# The X servers still running that this run's tests started (they inherit the tag), zombies
# left out; other programs' servers on the machine are not counted.
export VARN_LOAD_TAG=$$-$RANDOM
servers() {
  local pid
  for pid in $(pgrep -x Xvfb); do
    [ "$(awk '{print $3}' "/proc/$pid/stat" 2>/dev/null)" = Z ] && continue
    tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qx "VARN_LOAD_TAG=$VARN_LOAD_TAG" && echo "$pid"
  done
}
logs=$build/xserver-load
rm -rf "$logs"
mkdir -p "$logs"

total=0 failed=0 xerror=0
log=$build/Testing/Temporary/LastTest.log
for pass in $(seq "$passes"); do
  ctest --test-dir "$build" -L '^xserver$' -R "$filter" -j "$jobs" --timeout 300 >/dev/null 2>&1
  cp "$log" "$logs/pass-$pass.log"
  # Each test's block in ctest's log: its name, its output, and how it ended.
  result=$(awk '
    /^[0-9]+\/[0-9]+ Testing: / { name = $3; xerr = 0; next }
    /BadWindow/ { bad = 1 }
    /X_SendEvent/ { if (bad) xerr = 1 }
    /^Test Passed\./ { print "pass", name; bad = 0; next }
    /^Test (Failed|Not Run)|^Test .*[Tt]imeout|^Test .*Exception/ { print (xerr ? "xerror" : "fail"), name; bad = 0; next }
  ' "$log")
  n=$(grep -c . <<<"$result")
  f=$(grep -c '^fail ' <<<"$result")
  x=$(grep -c '^xerror ' <<<"$result")
  echo "pass $pass: $n tests, $f failed, $x died of the X error about a window already gone"
  grep -E '^(fail|xerror) ' <<<"$result" | sed 's/^/  /'
  total=$((total + n))
  failed=$((failed + f))
  xerror=$((xerror + x))
done
stop_busy

sleep 1
left=$(servers | grep -c . || true)
echo "ctest's log of each pass: $logs"
echo "xserver-load: $passes passes beside $loops busy loops: $total runs, $failed failed," \
  "$xerror more died of the X error about a window already gone; $left X servers left running"
[ "$failed" -eq 0 ] && [ "$xerror" -eq 0 ] && [ "$left" -eq 0 ]
