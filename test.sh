#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the normal build, then the
# AddressSanitizer/UndefinedBehaviorSanitizer build with the fuzz targets, then each
# fuzz target for a short while on its seeds. Only a real-window test that fails gets a second
# run; the last line names every test that passed only on it.
#   VARN_FAST=1 ./test.sh   skips the sanitizer build and the fuzz run
#   VARN_FUZZ_SECONDS=N     seconds per fuzz target (default 20)
set -euo pipefail
cd "$(dirname "$0")"
./tools/install-deps.sh

jobs=$(nproc)
status=0

./tools/check-format.sh || status=1

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"
# A real-window test (ctest label "xserver", see varn_test in cmake/varn.cmake) that fails is run
# once more on its own: those race an X server that a loaded machine can starve. Any other test
# must pass on its first run. The first failure stays in the log above the second run, and the
# last line of the log names every test that passed only on its second run.
second_run_passes=()
run_tests() {
  local dir=$1 timeout=$2 failed_log=$1/Testing/Temporary/LastTestsFailed.log
  rm -f "$failed_log"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout "$timeout" && return 0
  if [ ! -s "$failed_log" ]; then
    echo "test.sh: ctest failed in $dir without a list of failed tests"
    return 1
  fi
  local failed xserver name retry=() others=()
  failed=$(cut -d: -f2- "$failed_log")
  xserver=$(ctest --test-dir "$dir" -N -L '^xserver$' | sed -n 's/^ *Test *#[0-9]*: //p')
  while IFS= read -r name; do
    [ -n "$name" ] || continue
    if grep -qxF -- "$name" <<<"$xserver"; then retry+=("$name"); else others+=("$name"); fi
  done <<<"$failed"
  local result=0
  if [ ${#others[@]} -gt 0 ]; then
    echo "test.sh: failed in $dir, with no second run (not real-window tests):"
    printf '  %s\n' "${others[@]}"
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
      result=1
    fi
  done
  return $result
}

run_tests build 300 || status=1

if [ "${VARN_FAST:-0}" != "1" ]; then
  CC=clang CXX=clang++ cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DVARN_SANITIZE=ON -DVARN_FUZZ=ON -DVARN_BENCH=OFF >/dev/null
  cmake --build build-asan -j "$jobs"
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
          echo "fuzz $n: FAILED"; tail -n 60 "'"$work"'/$n.log"; exit 1
        fi'; then
      status=1
      echo "Fuzz reproducers (run the target on one to see it again):"
      find "$work/crashes" -type f | sed 's/^/  /'
    fi
  fi
fi

if [ $status -ne 0 ]; then
  echo "test.sh: FAILED"
else
  echo "test.sh: all passed"
fi
second=""
for name in "${second_run_passes[@]}"; do second+="${second:+, }$name"; done
echo "test.sh: passed only on their second run: ${second:-none}"
exit $status
