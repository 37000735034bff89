#!/usr/bin/env bash
# Builds the property-list store's fuzzer (once; later runs only rebuild what changed) and
# runs it for a bounded time, starting from the seed lists in corpus/.
# Usage: tests/fuzz/run.sh [seconds]   (default 60; give more when running it by hand)
# Fails on a crash, a leak, undefined behaviour, a JUCE assertion, an input that hangs or
# eats memory, or a broken rule of the store (see PlistFuzzer.cpp). What made it fail is
# kept as "crash-*", "leak-*", "timeout-*" or "oom-*" in the build folder's findings/.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)

seconds=${1:-60}
build=${ORVALO_FUZZ_BUILD_DIR:-$root/build-fuzz}

if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$here" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ \
          -DCMAKE_CXX_COMPILER_LAUNCHER=ccache >/dev/null
fi
CCACHE_SLOPPINESS=time_macros cmake --build "$build" --parallel "$(nproc)"

# New inputs found by the fuzzer go to a folder of the build, so the committed seeds stay as
# they are; keeping it makes the next run start where this one stopped.
mkdir -p "$build/corpus" "$build/findings"
cd "$build"
"$build/plist_fuzzer" "$build/corpus" "$here/corpus" \
    -dict="$here/plist.dict" \
    -max_total_time="$seconds" \
    -max_len=16384 \
    -timeout=20 \
    -rss_limit_mb=2048 \
    -print_final_stats=1 \
    -artifact_prefix="$build/findings/"
