#!/usr/bin/env bash
# Configures and builds the installer into ./build (or $ORVALO_BUILD_DIR), with its tests unless
# ORVALO_BUILD_TESTS=OFF. Extra arguments go to the build step (e.g. --target OrvaloInstaller).
set -euo pipefail
cd "$(dirname "$0")/.."

build=${ORVALO_BUILD_DIR:-build}
# juce_core uses __DATE__; without time_macros ccache never caches it. Not hashing the
# working folder lets several build folders share the compiled JUCE modules.
export CCACHE_SLOPPINESS=time_macros CCACHE_NOHASHDIR=1

# Configured every time (a second or two): the demo builds without the tests, the test command
# with them, and both may use the same folder.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${ORVALO_BUILD_TYPE:-Debug}" \
      -DORVALO_BUILD_TESTS="${ORVALO_BUILD_TESTS:-ON}" \
      -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache >/dev/null
cmake --build "$build" --parallel "$(nproc)" "$@"
