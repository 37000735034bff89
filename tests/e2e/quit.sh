#!/usr/bin/env bash
# Quitting: the window's close button on the welcome page ends the installer; the close button
# or SIGTERM during a large install stops the install the way Cancel does (no half-copied
# file, no temporary item, no log left in /tmp) and then ends the installer.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_own_display "$@"

demo_installer "$1"
add_many_presets "$source_folder/data/Presets/Many" 40000

# Waits for the installer to end by itself; fails after 20 s.
expect_ended() {
    for _ in $(seq 200); do
        if ! kill -0 "$pid" 2>/dev/null; then
            local status=0
            wait "$pid" || status=$?
            pid=
            note "ended with status $status"
            return 0
        fi
        sleep 0.1
    done
    fail "the installer did not end"
}

# Other installers may be running on this machine: look only for a log of this source.

expect_nothing_half_installed() {
    local copied
    copied=$(expect_whole_copies "$source_folder/data/Presets/Many" "$dest/Orvalo Data/Presets/Many" "$dest")
    [ "$copied" -lt 40000 ] || fail "the install ran to its end instead of stopping"
    note "stopped after $copied of 40000 files"
    ! our_log_left || fail "install log left in /tmp"
}

note "close button on the welcome page"
start_installer
/usr/bin/python3 "$here/xdesktop.py" close "$id"
expect_ended

for how in close-button SIGTERM; do
    note "$how during a large install"
    rm -rf "$dest/Plug-Ins" "$dest/Orvalo Data"
    start_installer
    click "$id" "${forward_button[@]}"
    click "$id" "${forward_button[@]}"
    wait_window '^\.\.\. Installing \.\.\.$' 100 >/dev/null || fail "no progress window"
    sleep 0.5
    if [ "$how" = SIGTERM ]; then
        kill -TERM "$pid"
    else
        /usr/bin/python3 "$here/xdesktop.py" close "$id"
    fi
    expect_ended
    expect_nothing_half_installed
done

echo "e2e quit: passed"
