#!/usr/bin/env bash
# The built installer, started through a link on PATH from another working folder, finds the
# "_InstallFiles" beside its real location, shows the welcome page centred at 602 by 548,
# refuses an incomplete source folder with the warning box, and moves on when it is complete.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_own_display "$@"

app=$1
work=$(mktemp -d)
trap 'kill $pid 2>/dev/null || true; rm -rf "$work"' EXIT
pid=

installer=$(place_installer "$app" "$work/Some Folder" "My Installer" "$work/dest")
mkdir -p "$work/bin"
ln -s "$installer" "$work/bin/orvalo-installer"
rm "$work/Some Folder/_InstallFiles/Version.txt"

note "start through PATH from /"
(cd / && PATH="$work/bin:$PATH" exec orvalo-installer >"$artefacts/app.log" 2>&1) &
pid=$!
id=$(wait_window '^Orvalo Installer$') || fail "no window titled Orvalo Installer"
wait_size "$id" 602x548
[ "$(position_of "$id")" = "339,238" ] || fail "window not centred: $(position_of "$id")"
sleep 0.5
shot "$id" welcome
# The read-me box is transparent over its grey panel; the version line is the demo's.
[ "$(pixel welcome 300 380)" = "DBDBDB" ] || fail "welcome panel missing"

note "Next Step without the marker file"
click "$id" "${forward_button[@]}"
box=$(wait_window '^Error!$') || fail "no warning box"
shot "$box" warning-box
press_key '^Error!$' Return || fail "could not answer the warning box"
wait_no_window '^Error!$' || fail "warning box did not close"
shot "$id" welcome-after-warning
[ "$(pixel welcome-after-warning 300 210)" = "DBDBDB" ] || fail "welcome page left without the marker"

note "Next Step with the marker file"
touch "$work/Some Folder/_InstallFiles/Version.txt"
click "$id" "${forward_button[@]}"
sleep 0.5
wait_no_window '^Error!$' || fail "warning box for a complete folder"
shot "$id" options
[ "$(pixel options 300 210)" = "D1D1D1" ] || fail "options page not shown"

kill "$pid"
wait "$pid" 2>/dev/null || true
echo "e2e welcome: passed"
