#!/usr/bin/env bash
# A user installs the demo from the built installer: welcome page, options page, the progress
# window, the outcome box, the log, Exit. Then installs again and finds everything up to date,
# and cancels a large install from the progress window.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_own_display "$@"

demo_installer "$1"

# Takes a write lease on the file $1: whoever opens it for reading then waits until
# release_file, so an install reaching it is held there, however fast it ran until then.
# The holder notes in "$work/reached" that a reader has come to the file.
hold_file() {
    python3 - "$1" "$work/held" "$work/release" "$work/reached" <<'PY' &
import fcntl, os, signal, sys, time
path, held, release, reached = sys.argv[1:5]
signal.signal(signal.SIGIO, lambda *_: open(reached, "w").close())
fd = os.open(path, os.O_WRONLY)
fcntl.fcntl(fd, fcntl.F_SETLEASE, fcntl.F_WRLCK)
open(held, "w").close()
while not os.path.exists(release):
    time.sleep(0.05)
fcntl.fcntl(fd, fcntl.F_SETLEASE, fcntl.F_UNLCK)
os.close(fd)
PY
    holder=$!
    for _ in $(seq 100); do [ -e "$work/held" ] && return 0; sleep 0.1; done
    fail "could not hold $1"
}
wait_until_reached() {
    for _ in $(seq 300); do [ -e "$work/reached" ] && return 0; sleep 0.1; done
    fail "the install never came to the held file"
}
release_file() {
    touch "$work/release"
    wait "$holder" || fail "the file holder failed"
    holder=
}

# Runs one install from the welcome page to the outcome box; $1 names the screenshots.
install_through_pages() {
    local prefix=$1
    start_installer
    shot "$id" "$prefix-1-welcome"
    click "$id" "${forward_button[@]}"
    shot "$id" "$prefix-2-options"
    [ "$(pixel "$prefix-2-options" 300 210)" = "D1D1D1" ] || fail "options page not shown"
    click "$id" "${forward_button[@]}"
}

answer_box() {
    local title=$1 prefix=$2 box
    box=$(wait_window "^$title\$" 300) || { shot root "$prefix-no-box"; fail "no box titled $title"; }
    sleep 0.3
    shot "$box" "$prefix-4-box"
    shot "$id" "$prefix-5-page-under-box"
    press_key "^$title\$" Return || fail "could not answer box $title"
    wait_no_window "^$title\$" || fail "box $title did not close"
    sleep 0.3
    shot "$id" "$prefix-6-finished"
}

exit_through_button() {
    click "$id" "${forward_button[@]}"
    local status=0
    wait "$pid" || status=$?
    pid=
    [ "$status" = 1 ] || fail "Exit ended the process with status $status, not 1"
}

expect_installed() {
    for kind in Components VST VST3; do
        diff -r "$source_folder/plugins/$kind" "$dest/Plug-Ins/$kind" || fail "plug-ins $kind differ"
    done
    for category in Skins Extras SoundSets Presets; do
        diff -r "$source_folder/data/$category" "$dest/Orvalo Data/$category" || fail "data $category differ"
    done
    # Times and permissions come along, folders included (the date rule compares them).
    (cd "$source_folder/plugins" && find . -mindepth 2 -printf '%p %T@ %m\n' | sort) >"$work/src-times"
    (cd "$dest/Plug-Ins" && find . -mindepth 2 -printf '%p %T@ %m\n' | sort) >"$work/dst-times"
    diff "$work/src-times" "$work/dst-times" || fail "plug-in times or permissions differ"
    no_temporary_items "$dest"
}

plist() {
    printf '<?xml version="1.0" encoding="UTF-8"?>\r\n\r\n'
    printf '<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">\r\n'
    printf '<dict>\r\n'
    while [ $# -gt 0 ]; do
        printf '  <key>%s</key>\r\n  <string>%s</string>\r\n' "$1" "$2"
        shift 2
    done
    printf '</dict>\r\n'
}

note "first install into empty folders"
install_through_pages first
answer_box Finished first
exit_through_button
expect_installed
plist "Install Path Skelda" "none (optional)" "Install Path Plugins" "$dest/Plug-Ins" \
      "User Path" "none (optional)" >"$work/expected-first.plist"
plist "Orvalo Data Path" "$dest/Orvalo Data" >"$work/expected-second.plist"
cmp "$work/expected-first.plist" "$dest/Preferences/com.orvalo.plugins.plist" || fail "first property list differs"
cmp "$work/expected-second.plist" "$dest/Preferences/com.orvalo.data.plist" || fail "second property list differs"
! our_log_left || fail "install log left in /tmp"

note "second install finds everything up to date (extras are always replaced)"
(cd "$dest" && find . -printf '%i %T@ %P\n' | grep -v -e Preferences -e Extras | sort) >"$work/before"
install_through_pages second
answer_box Finished second
exit_through_button
(cd "$dest" && find . -printf '%i %T@ %P\n' | grep -v -e Preferences -e Extras | sort) >"$work/after"
diff "$work/before" "$work/after" || fail "the second install rewrote files that were up to date"
cmp "$work/expected-first.plist" "$dest/Preferences/com.orvalo.plugins.plist" || fail "first list changed on reinstall"

note "a large install cancelled from the progress window"
add_many_presets "$source_folder/data/Presets/Many" 40000
# The install stops at the middle preset until the user has pressed Escape.
hold_file "$source_folder/data/Presets/Many/Set 040/Preset 20000.hvxpreset"
install_through_pages cancel
progress=$(wait_window '^\.\.\. Installing \.\.\.$' 300) || { shot root cancel-no-progress; fail "no progress window"; }
wait_until_reached
# With no window manager nothing raises it over the main window, which was mapped later.
xdotool windowraise "$progress"
sleep 0.4
shot root cancel-3-progress   # the whole screen: the progress window over the finished page
press_key '^\.\.\. Installing \.\.\.$' Escape || fail "could not press Escape in the progress window"
sleep 1   # the key reaches the installer, which raises the stop; then the held read goes on
release_file
answer_box 'Canceled!' cancel
copied=$(expect_whole_copies "$source_folder/data/Presets/Many" "$dest/Orvalo Data/Presets/Many" "$dest")
note "cancelled after $copied of 40000 files"
[ "$copied" -ge 20000 ] && [ "$copied" -lt 40000 ] || fail "the install did not stop after the preset it was held at"
exit_through_button

echo "e2e install: passed"
