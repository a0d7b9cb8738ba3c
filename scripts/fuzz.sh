#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang into build-fuzz/ and runs every one of them, all at
# once, for the given seconds each (default 600). Seeds come from the test fixtures; what a run
# finds stays in build-fuzz/fuzz-corpus/ for the next run. Any crash, leak, timeout or broken
# invariant fails the run and prints the reproducer's path; replay it with
#   build-fuzz/bin/<fuzzer> <reproducer>
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-600}"
# FUZZ_SEED fixes the mutations (CI uses one, so a green smoke stays green); 0 picks a new one.

build=build-fuzz

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DCIRRULON_FUZZ=ON \
  ${CMAKE_CXX_COMPILER_LAUNCHER:+-DCMAKE_CXX_COMPILER_LAUNCHER="$CMAKE_CXX_COMPILER_LAUNCHER"}
cmake --build "$build" --parallel "$(nproc)" --target cirrulon_fuzzers

fuzzers=(fuzz_loop_decoder fuzz_hilows_decoder fuzz_plist_xml fuzz_plist_binary fuzz_outside_texts)
# The XML reader gets the form's words to build elements from.
declare -A options=([fuzz_plist_xml]="-dict=fuzz/plist_xml.dict")
declare -A max_len=([fuzz_loop_decoder]=128 [fuzz_hilows_decoder]=512 [fuzz_plist_xml]=4096
  [fuzz_plist_binary]=4096 [fuzz_outside_texts]=256)

rm -rf "$build/fuzz-seeds" "$build/fuzz-logs"
python3 scripts/fuzz_seeds.py . "$build/fuzz-seeds"
mkdir -p "$build/fuzz-logs" "$build/fuzz-artifacts"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=0"
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export QT_QPA_PLATFORM=offscreen

declare -A pids
for fuzzer in "${fuzzers[@]}"; do
  mkdir -p "$build/fuzz-corpus/$fuzzer"
  "$build/bin/$fuzzer" "$build/fuzz-corpus/$fuzzer" "$build/fuzz-seeds/$fuzzer" \
    -max_total_time="$seconds" -seed="${FUZZ_SEED:-0}" -max_len="${max_len[$fuzzer]}" -timeout=20 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$build/fuzz-artifacts/$fuzzer-" ${options[$fuzzer]:-} \
    >"$build/fuzz-logs/$fuzzer.log" 2>&1 &
  pids[$fuzzer]=$!
done

failed=0
for fuzzer in "${fuzzers[@]}"; do
  if wait "${pids[$fuzzer]}"; then
    echo "$fuzzer: $(grep -E '^stat::number_of_executed_units' "$build/fuzz-logs/$fuzzer.log" \
      | awk '{print $2}') runs, no finding"
  else
    failed=1
    echo "$fuzzer: FAILED (log: $build/fuzz-logs/$fuzzer.log)"
    grep -E 'ERROR|invariant failed|SUMMARY' "$build/fuzz-logs/$fuzzer.log" | head -n 5 || true
    grep -E 'Test unit written to' "$build/fuzz-logs/$fuzzer.log" \
      | sed 's/.*Test unit written to /  reproducer: /' || true
  fi
done
exit "$failed"
