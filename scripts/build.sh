#!/usr/bin/env bash
# Configures and builds the installer and its tests into ./build (or $ORVALO_BUILD_DIR).
set -euo pipefail
cd "$(dirname "$0")/.."

build=${ORVALO_BUILD_DIR:-build}
# juce_core uses __DATE__; without time_macros ccache never caches it. Not hashing the
# working folder lets several build folders share the compiled JUCE modules.
export CCACHE_SLOPPINESS=time_macros CCACHE_NOHASHDIR=1

if [ ! -f "$build/build.ninja" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${ORVALO_BUILD_TYPE:-Debug}" \
          -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache "$@" >/dev/null
fi
cmake --build "$build" --parallel "$(nproc)"
