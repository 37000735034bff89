#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test (under a virtual X display).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh --tests
scripts/build.sh
xvfb-run -a -s "-screen 0 1280x1024x24" \
    ctest --test-dir build --output-on-failure --parallel "$(nproc)" --timeout 600
