#!/usr/bin/env bash
# Installs the dependencies, builds and runs the whole test suite: a normal build,
# an AddressSanitizer + UndefinedBehaviorSanitizer build, a ThreadSanitizer build of
# the library's and the simulated instrument's tests, and a minute of fuzzing the
# frame pipeline (clang/libFuzzer).
# Fails when any of them fails.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root" || exit 1
"$root/scripts/install-deps.sh" || exit 1

jobs=$(nproc)
failed=()

# stage NAME BUILD_DIR CTEST_ARGS -- CMAKE_ARGS...
stage() {
  local name=$1 dir=$2 ctest_args=$3
  shift 4
  echo "=== $name ==="
  mkdir -p "$root/$dir"
  if ! cmake -S "$root" -B "$root/$dir" -G Ninja "$@" >"$root/$dir/configure.log" 2>&1; then
    cat "$root/$dir/configure.log"; failed+=("$name (configure)"); return
  fi
  if ! cmake --build "$root/$dir" -j "$jobs"; then
    failed+=("$name (build)"); return
  fi
  # shellcheck disable=SC2086
  if ! ctest --test-dir "$root/$dir" --output-on-failure -j 4 $ctest_args; then
    failed+=("$name (tests)")
  fi
}

stage "normal build" build "" --
stage "address and undefined-behaviour sanitizers" build-asan "" -- -DZV_SANITIZE=ON
stage "thread sanitizer" build-tsan "-L library|sim" -- -DZV_TSAN=ON
CC=clang CXX=clang++ stage "fuzzing" build-fuzz "-L fuzz" -- -DZV_FUZZ=ON

if [ ${#failed[@]} -gt 0 ]; then
  printf 'FAILED: %s\n' "${failed[@]}"
  exit 1
fi
echo "all test stages passed"
