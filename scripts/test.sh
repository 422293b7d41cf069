#!/usr/bin/env bash
# Builds Corvane Summing with its tests and runs the whole suite with CTest.
#   scripts/test.sh             Release build in build/test
#   scripts/test.sh --sanitize  AddressSanitizer + UndefinedBehaviorSanitizer build in build/asan,
#                               with leak detection (suppressions in scripts/lsan-suppressions.txt)
#   scripts/test.sh --tsan      ThreadSanitizer build in build/tsan (threaded tests only)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/bootstrap.sh"

mode="${1:-release}"
jobs="$(nproc)"
ctest_args=(--output-on-failure -j "$jobs" --timeout 600)

case "$mode" in
    release|"")
        build="$root/build/test"
        cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
        ;;
    --sanitize)
        build="$root/build/asan"
        cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_SANITIZE=ON -DCORVANE_BUILD_BENCH=OFF >/dev/null
        # A leak fails the suite (the test executables and the application they start);
        # only objects kept alive on purpose until the process ends are suppressed.
        export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_init_order=1"
        export LSAN_OPTIONS="suppressions=$root/scripts/lsan-suppressions.txt:print_suppressions=0"
        export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
        ;;
    --tsan)
        build="$root/build/tsan"
        cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_TSAN=ON -DCORVANE_BUILD_BENCH=OFF >/dev/null
        export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
        ctest_args+=(-L threads)
        ;;
    *)
        echo "usage: scripts/test.sh [--sanitize|--tsan]" >&2
        exit 2
        ;;
esac

cmake --build "$build" -j "$jobs"
cd "$build"
ctest "${ctest_args[@]}"
