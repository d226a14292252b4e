#!/usr/bin/env bash
# Line coverage of the library reached by the fuzz target (clang's source-based
# coverage). Builds the target with coverage in build-fuzzcov, runs every input of the
# given folders once (default: the kept corpus and the seeds) and reports library/src.
#
#   tests/fuzz/coverage.sh                 # what the kept corpus reaches
#   tests/fuzz/coverage.sh SECONDS         # fuzz that long first, as CI does
#   tests/fuzz/coverage.sh -- DIR...       # what the inputs in DIR... reach
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$root/build-fuzzcov
target=$build/tests/fuzz/fuzz_framepipeline
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

flags="-fprofile-instr-generate -fcoverage-mapping"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DZV_FUZZ=ON \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" >/dev/null
cmake --build "$build" -j4 --target fuzz_framepipeline >/dev/null

inputs=("$root/tests/fuzz/corpus" "$root/tests/fuzz/seeds")
if [ $# -gt 0 ] && [ "$1" = "--" ]; then
  shift
  inputs=("$@")
elif [ $# -gt 0 ]; then
  # A fresh run with CI's build, options and starting inputs.
  CC=clang CXX=clang++ cmake -S "$root" -B "$root/build-fuzz" -G Ninja -DZV_FUZZ=ON >/dev/null
  cmake --build "$root/build-fuzz" -j4 --target fuzz_framepipeline >/dev/null
  mkdir -p "$work/found"
  "$root/build-fuzz/tests/fuzz/fuzz_framepipeline" -max_total_time="$1" -timeout=10 -rss_limit_mb=4096 \
    -entropic_scale_per_exec_time=1 "$work/found" "${inputs[@]}" 2>/dev/null || true
  inputs+=("$work/found")
fi

LLVM_PROFILE_FILE="$work/%p.profraw" "$target" -runs=0 "${inputs[@]}" >/dev/null 2>&1
llvm-profdata merge -sparse "$work"/*.profraw -o "$work/merged.profdata"
llvm-cov report "$target" -instr-profile="$work/merged.profdata" "$root/library/src"
