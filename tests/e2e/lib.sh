# Helpers for driving the built installer in its own virtual X display, as a user would.
# Sourced by the end-to-end scripts; each script runs itself again under xvfb-run.

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/../.." && pwd)
artefacts=${ORVALO_ARTEFACTS:-$PWD/test-artefacts}
mkdir -p "$artefacts"

# Runs the calling script again inside a fresh X server of its own, so that no other test's
# windows lie over the installer where it is clicked.
e2e_own_display() {
    if [ -z "${ORVALO_E2E_DISPLAY:-}" ]; then
        # -noreset: otherwise the server forgets the prepared atoms when their client disconnects.
        exec env ORVALO_E2E_DISPLAY=1 xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" bash "$0" "$@"
    fi
    /usr/bin/python3 "$here/xdesktop.py" prepare
}

fail() { echo "FAIL: $*" >&2; exit 1; }
note() { echo "-- $*"; }

# Waits for a window whose name matches the regular expression; prints its id.
wait_window() {
    local pattern=$1 tries=${2:-100} id
    for _ in $(seq "$tries"); do
        id=$(xdotool search --onlyvisible --name "$pattern" 2>/dev/null | head -n 1 || true)
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.1
    done
    return 1
}

# Waits until no visible window's name matches.
wait_no_window() {
    local pattern=$1
    for _ in $(seq 100); do
        xdotool search --onlyvisible --name "$pattern" >/dev/null 2>&1 || return 0
        sleep 0.1
    done
    return 1
}

# Right after mapping, a window is 128x128 for a moment: wait for the size it settles at.
wait_size() {
    local id=$1 want=$2 size
    for _ in $(seq 100); do
        size=$(xdotool getwindowgeometry "$id" 2>/dev/null | awk '/Geometry/ {print $2}')
        [ "$size" = "$want" ] && return 0
        sleep 0.1
    done
    fail "window $id is ${size:-gone}, not $want"
}

# Presses a key in the window whose name matches. xdotool can report an X error after the
# key has closed the window, so a window that is gone afterwards counts as answered.
press_key() {
    local pattern=$1 key=$2 id status=1
    for _ in $(seq 20); do
        id=$(wait_window "$pattern" 50) || break
        xdotool key --window "$id" "$key" 2>/dev/null && { status=0; break; }
        sleep 0.2
        xdotool search --onlyvisible --name "$pattern" >/dev/null 2>&1 || { status=0; break; }
    done
    # To the focused window xdotool sends the key as real input. When the press closes that
    # window, xdotool can fail before the release, and the server then holds the key down and
    # repeats it into whatever window comes next. Releasing it here ends that.
    xdotool keyup "$key" 2>/dev/null || true
    return $status
}

position_of() { xdotool getwindowgeometry "$1" | awk '/Position/ {print $2}'; }

click() { xdotool mousemove --window "$1" "$2" "$3" click 1; sleep 0.3; }

shot() { /usr/bin/import -window "$1" "$artefacts/$2.png"; }

# The colour (RRGGBB) at x,y of a screenshot.
pixel() { /usr/bin/convert "$artefacts/$1.png" -format '%[hex:p{'"$2,$3"'}]' info: | cut -c1-6; }

# Copies the built installer under another name into a folder of its own, with the demo
# source beside it: prints the new executable's path.
place_installer() {
    local app=$1 folder=$2 name=$3 destination=$4
    mkdir -p "$folder"
    cp "$app" "$folder/$name"
    "$repo/scripts/stage-demo.sh" "$folder/_InstallFiles" "$destination"
    echo "$folder/$name"
}

# Starts the installer at $installer; sets $pid and $id (its main window).
start_installer() {
    "$installer" >>"$artefacts/app.log" 2>&1 &
    pid=$!
    id=$(wait_window '^Orvalo Installer$') || fail "no main window"
    wait_size "$id" 602x548
    sleep 0.3
}

# Adds $2 presets of 1 KiB in sub-folders of $1: enough work that an install is still
# running when it is interrupted.
add_many_presets() {
    python3 - "$1" "$2" <<'PY'
import os, sys
root, count = sys.argv[1], int(sys.argv[2])
for i in range(count):
    folder = os.path.join(root, "Set %03d" % (i // 500))
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "Preset %05d.hvxpreset" % i), "wb") as f:
        f.write(os.urandom(1024))
PY
}

# Where the pages' forward button lies: "Next Step", "Install / Update" and "Exit" share it.
forward_button=(308 468)

# Places the built installer $1 in a fresh work folder with the demo source beside it. Sets
# $work, $dest (the demo's destination), $installer, $source_folder and an empty $pid, and
# ends any installer still running and removes the work folder on exit.
demo_installer() {
    work=$(mktemp -d)
    pid=
    holder=
    trap '[ -n "$pid" ] && kill -9 $pid 2>/dev/null; [ -n "$holder" ] && kill $holder 2>/dev/null; rm -rf "$work"' EXIT
    dest="$work/Home/Orvalo Demo"
    installer=$(place_installer "$1" "$work/Installer" "Orvalo Installer" "$dest")
    source_folder="$work/Installer/_InstallFiles"
}

# Fails when a temporary item is left anywhere below $1.
no_temporary_items() {
    ! find "$1" -name '.orvalo-partial*' | grep -q . || fail "temporary items left behind below $1"
}

# True when an install log of this test's source is still in /tmp.
our_log_left() { grep -lsF "> source path: $source_folder" /tmp/install\ log*.txt | grep -q .; }

# Every file installed under $2 equals its source under $1 (no half-copied file), and no
# temporary item is left below $3; prints how many files were installed.
expect_whole_copies() {
    no_temporary_items "$3"
    python3 - "$1" "$2" <<'PY' || fail "a file was left half-copied"
import os, sys
source, installed = sys.argv[1], sys.argv[2]
count = 0
for folder, _, files in os.walk(installed):
    for name in files:
        path = os.path.join(folder, name)
        with open(path, "rb") as a, open(os.path.join(source, os.path.relpath(path, installed)), "rb") as b:
            if a.read() != b.read():
                sys.exit("differs: " + path)
        count += 1
print(count)
PY
}
