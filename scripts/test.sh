#!/usr/bin/env bash
# Builds everything and runs every test; exits non-zero when a test fails.
#  1. the whole suite (unit, integration on 127.0.0.1, namespace tests when root), then the
#     package checks (scripts/check-package.sh);
#  2. the concurrency tests again under ThreadSanitizer;
#  3. short bounded runs of the fuzz targets under AddressSanitizer and UndefinedBehaviorSanitizer,
#     then the tests labelled asan in the same tree.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/build.sh

echo "== test suite"
ctest --test-dir build --output-on-failure --timeout 900 -j2

echo "== package: validators, installed tree, lintian"
./scripts/check-package.sh build

# Sanitizer builds: light optimisation and line tables only, which compile much faster.
sanitizer_build=(-DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g1" -DFUT_BUILD_BENCH=OFF)

# Test names equal their target names, so only the labelled tests are built again.
labelled_targets() {
  ctest --test-dir "${2:-build}" -N -L "$1" | awk '/Test +#[0-9]+:/ {print $3}'
}

concurrency=$(labelled_targets concurrency)
if [ -n "$concurrency" ]; then
  echo "== concurrency tests under ThreadSanitizer"
  cmake -S . -B build-tsan -G Ninja "${sanitizer_build[@]}" -DFUT_SANITIZE=thread >/dev/null
  # shellcheck disable=SC2086
  cmake --build build-tsan --target $concurrency
  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
    ctest --test-dir build-tsan -L concurrency --output-on-failure --timeout 900
fi

echo "== fuzz targets (bounded runs)"
cmake -S . -B build-fuzz -G Ninja "${sanitizer_build[@]}" -DCMAKE_CXX_COMPILER=clang++ \
  -DFUT_BUILD_FUZZ=ON -DFUT_SANITIZE=address,undefined >/dev/null
fuzz=$(ctest --test-dir build-fuzz -N -L fuzz | awk '/Test +#[0-9]+:/ {print $3}')
if [ -n "$fuzz" ]; then
  # shellcheck disable=SC2086
  cmake --build build-fuzz --target $fuzz
  ctest --test-dir build-fuzz -L fuzz --output-on-failure --timeout 900
fi

# The fuzz tree has the core built already, so this adds little more than the test itself.
asan=$(labelled_targets asan build-fuzz)
if [ -n "$asan" ]; then
  echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer"
  # shellcheck disable=SC2086
  cmake --build build-fuzz --target $asan
  UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1" \
    ctest --test-dir build-fuzz -L asan --output-on-failure --timeout 900
fi
