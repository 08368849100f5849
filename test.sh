#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the normal build, then the
# AddressSanitizer/UndefinedBehaviorSanitizer build with the fuzz targets, then each
# fuzz target for a short while on its seeds. Only a real-window test that fails gets a second
# run, and not even that one when its output shows a fault of the game's own (an X error Xlib
# reported, a sanitizer's report). The last lines name every test that failed, every real-window
# test that failed both runs, every fuzz target that failed, and every test that passed only on
# its second run.
#   VARN_FAST=1 ./test.sh   skips the sanitizer build and the fuzz run
#   VARN_FUZZ_SECONDS=N     seconds per fuzz target (default 20)
set -euo pipefail
cd "$(dirname "$0")"
./tools/install-deps.sh

jobs=$(nproc)
status=0
failed_tests=()       # "name (dir)": failed with no second run, as not a real-window test
fault_tests=()        # "name (dir)": a real-window test whose output shows the game's own fault
both_runs_failed=()   # "name (dir)": a real-window test that failed its second run too
second_run_passes=()  # "name (dir)"
other_failures=()     # what failed without naming a test or a fuzz target
fuzz_failed=()        # fuzz target names

./tools/check-format.sh || { status=1; other_failures+=("the format check"); }

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"
# A real-window test (ctest label "xserver", see varn_test in cmake/varn.cmake) that fails is run
# once more on its own: those race an X server that a loaded machine can starve. Not so when the
# first run's output shows a fault of the game's own, which no race excuses: Xlib's report of an X
# error ("X Error of failed request", printed as the game ends on it) or a sanitizer's report.
# Only a failed test's output is judged, as a passing test may well check for such a report from a
# child it runs. Any other test must pass on its first run. The first failure stays in the log
# above the second run, and the last lines of the log name every failure and every test that
# passed only on its second run.
game_fault='X Error of failed request|ERROR: (Address|Leak|Thread|Memory)Sanitizer|SUMMARY: [A-Za-z]*Sanitizer|: runtime error: '

# What the test NAME printed, as ctest kept it in LOG: the lines between "Output:" (and the rule
# under it) and "<end of output>" in the test's own part of the log, which holds every test of the
# run one after another.
test_output() {
  local log=$1 name=$2
  awk -v name="$name" '
    !part && $0 ~ /^ *[0-9]+\/[0-9]+ Testing: / && substr($0, index($0, "Testing: ") + 9) == name { part = 1; next }
    part == 1 && $0 == "Output:" { part = 2; getline; next }
    part == 2 && $0 == "<end of output>" { exit }
    part == 2 { print }
  ' "$log"
}

run_tests() {
  local dir=$1 timeout=$2 failed_log=$1/Testing/Temporary/LastTestsFailed.log
  local first_log=$1/Testing/Temporary/FirstRunTest.log
  rm -f "$failed_log" "$first_log"
  # A long output loses its middle, not its end, where a sanitizer's summary stands.
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout "$timeout" --test-output-truncation middle && return 0
  # Kept apart: every later ctest call, even one that only lists tests, writes LastTest.log anew.
  cp "$dir/Testing/Temporary/LastTest.log" "$first_log" 2>/dev/null || : >"$first_log"
  if [ ! -s "$failed_log" ]; then
    echo "test.sh: ctest failed in $dir without a list of failed tests"
    other_failures+=("ctest in $dir, with no list of failed tests")
    return 1
  fi
  local failed xserver name output retry=() others=() faults=() fault_lines=()
  failed=$(cut -d: -f2- "$failed_log")
  xserver=$(ctest --test-dir "$dir" -N -L '^xserver$' | sed -n 's/^ *Test *#[0-9]*: //p')
  while IFS= read -r name; do
    [ -n "$name" ] || continue
    if ! grep -qxF -- "$name" <<<"$xserver"; then
      others+=("$name")
      continue
    fi
    output=$(test_output "$first_log" "$name")
    if grep -qE -- "$game_fault" <<<"$output"; then
      faults+=("$name")
      fault_lines+=("$(grep -E -- "$game_fault" <<<"$output" | head -n 5 | sed 's/^/    /')")
    else
      retry+=("$name")
    fi
  done <<<"$failed"
  local result=0
  if [ ${#others[@]} -gt 0 ]; then
    echo "test.sh: failed in $dir, with no second run (not real-window tests):"
    printf '  %s\n' "${others[@]}"
    for name in "${others[@]}"; do failed_tests+=("$name ($dir)"); done
    result=1
  fi
  if [ ${#faults[@]} -gt 0 ]; then
    echo "test.sh: failed in $dir, with no second run (real-window tests whose output shows a fault of the game's own):"
    local i
    for i in "${!faults[@]}"; do
      echo "  ${faults[i]}:"
      printf '%s\n' "${fault_lines[i]}"
      fault_tests+=("${faults[i]} ($dir)")
    done
    result=1
  fi
  for name in "${retry[@]}"; do
    echo "test.sh: running the failed real-window test $name of $dir once more"
    # The name as a regular expression that matches it alone.
    local pattern
    pattern=$(printf '%s' "$name" | sed 's/[][\.*^$(){}?+|]/\\&/g')
    if ctest --test-dir "$dir" --output-on-failure --no-tests=error --timeout "$timeout" -R "^${pattern}\$"; then
      second_run_passes+=("$name ($dir)")
    else
      both_runs_failed+=("$name ($dir)")
      result=1
    fi
  done
  return $result
}

run_tests build 300 || status=1

if [ "${VARN_FAST:-0}" != "1" ]; then
  CC=clang CXX=clang++ cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DVARN_SANITIZE=ON -DVARN_FUZZ=ON -DVARN_BENCH=OFF >/dev/null
  if ! cmake --build build-asan -j "$jobs"; then
    other_failures+=("the sanitizer build (build-asan) did not build: its tests and the fuzz run did not run")
    status=1
  else
    export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    run_tests build-asan 1200 || status=1

    # Fuzz smoke run: every target in parallel, each on a scratch copy of its seeds. The run's
    # folder stays under the build folder, so a failing run keeps its crash reproducers.
    seconds=${VARN_FUZZ_SECONDS:-20}
    targets=$(find build-asan/bin -maxdepth 1 -name 'fuzz_*' -type f -executable | sort)
    if [ -n "$targets" ]; then
      work=build-asan/fuzz-run
      rm -rf "$work"
      mkdir -p "$work/crashes"
      for t in $targets; do
        name=$(basename "$t"); name=${name#fuzz_}
        mkdir -p "$work/$name"
        for seeds in fuzz/corpus/"$name" build-asan/fuzz/corpus/"$name"; do
          [ -d "$seeds" ] && cp -r "$seeds"/. "$work/$name"/ 2>/dev/null || true
        done
      done
      echo "Fuzzing each target for ${seconds}s:" $targets
      if ! printf '%s\n' $targets | xargs -P "$jobs" -I{} sh -c '
          t={}; n=$(basename "$t"); n=${n#fuzz_}
          if "$t" -max_total_time='"$seconds"' -timeout=10 -rss_limit_mb=2048 -print_final_stats=0 \
               -artifact_prefix="'"$work"'/crashes/$n-" "'"$work"'/$n" >"'"$work"'/$n.log" 2>&1; then
            echo "fuzz $n: clean"
          else
            echo "fuzz $n: FAILED"; tail -n 60 "'"$work"'/$n.log"; : >"'"$work"'/$n.failed"; exit 1
          fi'; then
        status=1
        echo "Fuzz reproducers (run the target on one to see it again):"
        find "$work/crashes" -type f | sed 's/^/  /'
        for mark in "$work"/*.failed; do
          [ -e "$mark" ] && fuzz_failed+=("$(basename "$mark" .failed)")
        done
        [ ${#fuzz_failed[@]} -gt 0 ] || other_failures+=("the fuzz run, with no target named")
      fi
    fi
  fi
fi

# The summary, last in the log: one line for each kind of failure, "none" where there was none.
listed() {
  local out="" item
  for item in "$@"; do out+="${out:+, }$item"; done
  echo "${out:-none}"
}
if [ $status -ne 0 ]; then
  echo "test.sh: FAILED"
else
  echo "test.sh: all passed"
fi
[ ${#other_failures[@]} -eq 0 ] || echo "test.sh: failed besides the tests: $(listed "${other_failures[@]}")"
echo "test.sh: tests failed: $(listed "${failed_tests[@]}")"
echo "test.sh: real-window tests failed with a fault of the game's own (no second run): $(listed "${fault_tests[@]}")"
echo "test.sh: real-window tests failed both runs: $(listed "${both_runs_failed[@]}")"
echo "test.sh: fuzz targets failed: $(listed "${fuzz_failed[@]}")"
echo "test.sh: passed only on their second run: $(listed "${second_run_passes[@]}")"
exit $status
