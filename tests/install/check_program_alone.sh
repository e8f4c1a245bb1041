#!/bin/sh
# Configuring the program alone (no tests, no tools) looks for no library that only the
# tests, the demo site or the benchmarks use, so the start set's packages are enough for it.
#
#   check_program_alone.sh SOURCE_DIR
set -eu
source=$1
fail() { echo "FAIL: $*" >&2; exit 1; }
cmake -S "$source" -B "$HOME/build" -DQUORVANT_BUILD_TESTS=OFF -DQUORVANT_BUILD_TOOLS=OFF >/dev/null
found=$(grep -E '^(Qt6Test_DIR|HTTPLIB_[A-Z_]+|benchmark_DIR):' "$HOME/build/CMakeCache.txt" || true)
[ -z "$found" ] || fail "the program alone looks for test-only libraries: $found"
echo "PASS"
