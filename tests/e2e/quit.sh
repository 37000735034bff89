#!/usr/bin/env bash
# Quitting: the window's close button on the welcome page ends the installer; the close button
# or SIGTERM during a large install stops the install the way Cancel does (no half-copied
# file, no temporary item, no log left in /tmp) and then ends the installer.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_own_display "$@"

app=$1
work=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill -9 $pid 2>/dev/null; rm -rf "$work"' EXIT

dest="$work/Home/Orvalo Demo"
installer=$(place_installer "$app" "$work/Installer" "Orvalo Installer" "$dest")
source_folder="$work/Installer/_InstallFiles"
python3 - "$source_folder/data/Presets/Many" <<'PY'
import os, sys
for i in range(40000):
    folder = os.path.join(sys.argv[1], "Set %03d" % (i // 500))
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "Preset %05d.hvxpreset" % i), "wb") as f:
        f.write(os.urandom(1024))
PY

start() {
    "$installer" >>"$artefacts/app.log" 2>&1 &
    pid=$!
    id=$(wait_window '^Orvalo Installer$') || fail "no main window"
    wait_size "$id" 602x548
    sleep 0.3
}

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

logs_before=$(ls /tmp | grep -c '^install log' || true)

expect_nothing_half_installed() {
    ! find "$dest" -name '.orvalo-partial*' | grep -q . || fail "temporary items left behind"
    python3 - "$source_folder/data/Presets/Many" "$dest/Orvalo Data/Presets/Many" <<'PY' || fail "a file was left half-copied"
import os, sys
source, installed = sys.argv[1], sys.argv[2]
for folder, _, files in os.walk(installed):
    for name in files:
        path = os.path.join(folder, name)
        with open(path, "rb") as a, open(os.path.join(source, os.path.relpath(path, installed)), "rb") as b:
            if a.read() != b.read():
                sys.exit("differs: " + path)
PY
    local copied
    copied=$(find "$dest/Orvalo Data/Presets/Many" -type f 2>/dev/null | wc -l)
    [ "$copied" -lt 40000 ] || fail "the install ran to its end instead of stopping"
    note "stopped after $copied of 40000 files"
    [ "$(ls /tmp | grep -c '^install log' || true)" -le "$logs_before" ] || fail "install log left in /tmp"
}

note "close button on the welcome page"
start
/usr/bin/python3 "$here/xdesktop.py" close "$id"
expect_ended

for how in close-button SIGTERM; do
    note "$how during a large install"
    rm -rf "$dest/Plug-Ins" "$dest/Orvalo Data"
    start
    click "$id" 308 468
    click "$id" 308 468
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
