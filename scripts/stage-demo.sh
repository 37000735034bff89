#!/usr/bin/env bash
# Copies the demo install source to $1 (an "_InstallFiles" folder) and writes its paths.txt
# so that the demo installs into folders under $2.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
source_folder=$1
destination=$2

rm -rf "$source_folder"
mkdir -p "$source_folder" "$destination"
cp -a "$here/demo/_InstallFiles/." "$source_folder/"
printf '%s\n' "$destination/Plug-Ins" \
              "$destination/Orvalo Data" \
              "$destination/Preferences/com.orvalo.plugins.plist" \
              "$destination/Preferences/com.orvalo.data.plist" > "$source_folder/paths.txt"
mkdir -p "$destination/Preferences"
