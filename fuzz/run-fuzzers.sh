#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build/fuzz and runs each one briefly from its
# seed corpus (fuzz/corpus/<target>). Skipped when clang is not installed; any finding or
# build failure fails the script. KELVARO_FUZZ_SECONDS sets the time per target (default 20),
# KELVARO_FUZZ_RUNS the most executions per target (default 2000000); the long run is
#   KELVARO_FUZZ_SECONDS=100000 KELVARO_FUZZ_RUNS=5000000 fuzz/run-fuzzers.sh
set -euo pipefail
cd "$(dirname "$0")/.."

if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz: clang++ not installed, fuzz targets skipped"
  exit 0
fi

build_dir=build/fuzz
seconds=${KELVARO_FUZZ_SECONDS:-20}
runs=${KELVARO_FUZZ_RUNS:-2000000}
targets=()
for src in fuzz/*.cpp; do targets+=("$(basename "$src" .cpp)"); done

CC=clang CXX=clang++ cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVARO_WERROR=ON >/dev/null
cmake --build "$build_dir" -j"$(nproc)" --target "${targets[@]}"

for target in "${targets[@]}"; do
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  seeds=()
  [ -d "fuzz/corpus/$target" ] && seeds+=("fuzz/corpus/$target")
  echo "fuzz: $target for ${seconds}s"
  "$build_dir/$target" -max_total_time="$seconds" -runs="$runs" -print_final_stats=1 \
    -artifact_prefix="$work/" "$work" "${seeds[@]}" 2>"$work/log" || {
    tail -n 60 "$work/log"
    echo "fuzz: $target FAILED (crash input kept in $build_dir/$target-crash)"
    cp "$work"/crash-* "$build_dir/$target-crash" 2>/dev/null || true
    exit 1
  }
  grep -E '^stat::number_of_executed_units' "$work/log" | sed "s/^/fuzz: $target /"
  rm -rf "$work"
  trap - EXIT
done
