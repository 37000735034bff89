#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing the installer need.
# Usage: scripts/setup.sh [--tests | --bench]
set -euo pipefail

packages=(juce-modules-source g++ cmake ninja-build pkg-config ccache
          fontconfig-config fonts-dejavu-core python3)
case "${1:-}" in
    --tests) packages+=(libgtest-dev xvfb xauth xdotool x11-utils imagemagick rsync util-linux python3-xlib
                        clang libclang-rt-14-dev) ;;
    --bench) packages+=(libgtest-dev xvfb xauth rsync) ;;
esac

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
