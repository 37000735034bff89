#!/usr/bin/env bash
# The install benchmark: the real install worker against cp -a and rsync on the same trees.
#
# Usage: bash bench/run.sh [--profiles many,mixed] [--runs N] [--make-tree PATH] [--work DIR]
#                          [--out FILE] [--no-stop]
#
#   --profiles  comma-separated, from small, many, mixed, large (default: many,mixed;
#               "large" makes and copies about 1 GiB more and runs only when asked)
#   --runs      runs per profile; medians are reported (default: many 5, mixed 3, large 3)
#   --make-tree the tree maker (default: ../shared/bench/make-tree beside the repository)
#   --work      where the trees are made and copied (default: $TMPDIR/orvalo-bench, about
#               4 GiB free needed for mixed); trees are kept there for the next run
#   --out       the Markdown table (default: bench/out/results.md)
#   --no-stop   skip the stop measurement (it needs a 500 MiB file and two copies of it)
#
# It installs what it needs, builds the runner orvalo_bench in a Release build folder
# ($ORVALO_BENCH_BUILD_DIR, default build-release) and runs everything under a virtual X
# display. Dropping the page cache between cold runs needs root; without it the figures are
# taken warm and the output says so.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh --bench

build=${ORVALO_BENCH_BUILD_DIR:-build-release}
export CCACHE_SLOPPINESS=time_macros CCACHE_NOHASHDIR=1
if [ ! -f "$build/build.ninja" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
          -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache >/dev/null
fi
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")
if [ "$build_type" != "Release" ]; then
    echo "bench: $build is a '$build_type' build; give a Release folder in ORVALO_BENCH_BUILD_DIR" >&2
    exit 1
fi
cmake --build "$build" --target orvalo_bench --parallel "$(nproc)"

exec xvfb-run -a -s "-screen 0 1280x1024x24" \
    python3 bench/bench.py --binary "$(cd "$build" && pwd)/bench/orvalo_bench" "$@"
