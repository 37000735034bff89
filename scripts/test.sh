#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test (under a virtual X display).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh --tests
scripts/build.sh
# A bare X server; the desktop's atoms are created first (and kept: -noreset), as a window
# manager would have them, so that windows get their close protocol.
xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" bash -c '
    /usr/bin/python3 tests/e2e/xdesktop.py prepare &&
    ctest --test-dir build --output-on-failure --parallel "$(nproc)" --timeout 600'

