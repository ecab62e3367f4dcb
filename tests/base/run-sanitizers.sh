#!/bin/sh
# Builds test_base with ThreadSanitizer and with AddressSanitizer+UBSan and runs it in both.
# Usage: tests/base/run-sanitizers.sh [gtest filter]   (run from anywhere)
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
filter=${1:-*}
jobs=${JOBS:-4}
for kind in tsan asan; do
    case $kind in
        tsan) flags="-DPELLIX_TSAN=ON" ;;
        asan) flags="-DPELLIX_SANITIZE=ON" ;;
    esac
    cmake -S "$root" -B "$root/build-$kind" -G Ninja $flags -DPELLIX_WITH_QT=OFF -DPELLIX_BENCH=OFF >/dev/null
    cmake --build "$root/build-$kind" -j "$jobs" --target test_base
    TSAN_OPTIONS="halt_on_error=1 ${TSAN_OPTIONS:-}" \
        "$root/build-$kind/tests/test_base" --gtest_filter="$filter"
done
