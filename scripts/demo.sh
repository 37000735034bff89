#!/usr/bin/env bash
# Installs what is needed, builds the installer, puts the demo "_InstallFiles" beside it
# and launches it. The demo installs into ~/Orvalo Demo.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
ORVALO_BUILD_TESTS=OFF scripts/build.sh --target OrvaloInstaller

app_dir=$(dirname "$(find build -type f -name 'Orvalo Installer' -perm -u+x | head -n 1)")
scripts/stage-demo.sh "$app_dir/_InstallFiles" "$HOME/Orvalo Demo"

exec "$app_dir/Orvalo Installer"
