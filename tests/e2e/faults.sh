#!/usr/bin/env bash
# The install worker in a process of its own (tests/tools/InstallOnce.cpp) meets faults that
# need one: source items an ordinary user cannot read, a destination that user cannot write,
# a kill in the middle of a large copy, and two installs into one destination at once.
# Each case checks the log lines the user would read, what was lost (nothing), that no
# temporary item stays, and that nothing beside the chosen folders changed.
#
# Usage: faults.sh <orvalo-install-once executable>
set -euo pipefail
# Making files another user's and running as that user takes root.
[ "$(id -u)" = 0 ] || { echo "SKIP: the fault cases need root"; exit 77; }
source "$(dirname "$0")/lib.sh"
e2e_own_display "$@"

tool=$1
[ -x "$tool" ] || fail "no tool at $tool"

# Everything lies where the unprivileged user can reach it.
work=$(mktemp -d /tmp/orvalo-faults.XXXXXX)
chmod 755 "$work"
running=()
trap 'for p in "${running[@]}"; do kill -9 "$p" 2>/dev/null || true; done
      chmod -R u+rwX "$work" 2>/dev/null || true; rm -rf "$work"' EXIT
install -m 755 "$tool" "$work/install-once"
# The worker's (never shown) progress window needs the display; its key must be readable.
install -m 644 "$XAUTHORITY" "$work/display-key"

as_nobody() { XAUTHORITY="$work/display-key" setpriv --reuid=65534 --regid=65534 --clear-groups "$@"; }

# One folder per case: Source (the install source), Dest (the chosen folders), Beside (an
# area the install must not touch).
new_case() {
    case_dir=$work/$1
    mkdir -p "$case_dir/Source/plugins" "$case_dir/Source/data" "$case_dir/Dest" "$case_dir/Beside"
    echo "another product" >"$case_dir/Beside/Keep.vst3"
    echo "<settings/>" >"$case_dir/Beside/Main Settings.xml"
    touch -d '2024-01-01 00:00:00' "$case_dir/Beside"/*
}

# Kind, size, mode, time, link text and content of everything in the case but Dest.
snapshot() {
    (cd "$case_dir" && find . -path ./Dest -prune -o -printf '%p %y %s %m %T@ %l\n' | LC_ALL=C sort &&
                       find . -path ./Dest -prune -o -type f -print0 | LC_ALL=C sort -z | xargs -0 -r md5sum)
}
take_snapshot() { snapshot >"$case_dir.before"; }
check_snapshot() {
    snapshot >"$case_dir.after"
    diff "$case_dir.before" "$case_dir.after" >&2 || fail "$1: something beside the chosen folders changed"
}

# Runs one install, replacing every entry, as the given user (env: as root); its log goes to
# $case_dir.log.N.
run_install() {
    local n=$1; shift
    "$@" "$work/install-once" "$case_dir/Source" "$case_dir/Dest/Plug-Ins" "$case_dir/Dest/Data" --replace \
        >"$case_dir.log.$n" 2>>"$artefacts/tool-stderr.log"
}
# Starts one install in the background as root; sets $pid to the install's own process.
start_install() {
    run_install "$1" exec &
    pid=$!
    running+=("$pid")
}

has_line() {
    tr -d '\r' <"$1" | grep -Fxq -- "$2" || { cat "$1" >&2; fail "no line '$2' in $1"; }
}

no_temporary_items() {
    local found
    found=$(find "$case_dir/Dest" -name '.orvalo-partial-*' 2>/dev/null || true)
    [ -z "$found" ] || fail "$1: temporary items left: $found"
}

#---------------------------------------------------------------------------------------------
note "source items an ordinary user cannot read"
new_case unreadable
s=$case_dir/Source
mkdir -p "$s/plugins/Components/Synth.component" "$s/plugins/VST/Locked.vst/Contents" \
         "$s/plugins/VST3/Half.vst3/Contents/Private" "$s/data/Skins/Locked" "$s/data/Skins/Shut"
echo binary >"$s/plugins/VST/Locked.vst/Contents/binary"
echo binary >"$s/plugins/VST3/Half.vst3/Contents/binary"
echo key >"$s/plugins/VST3/Half.vst3/Contents/Private/key"
for f in ok.png secret.png Locked/hidden.png Shut/inside.png; do echo "$f" >"$s/data/Skins/$f"; done
chmod 000 "$s/plugins/Components" "$s/plugins/VST/Locked.vst" "$s/plugins/VST3/Half.vst3/Contents/Private" \
          "$s/data/Skins/secret.png" "$s/data/Skins/Locked"
chmod 644 "$s/data/Skins/Shut"          # its names can be listed, its files not opened
chown nobody: "$case_dir/Dest"
take_snapshot

run_install 1 as_nobody || fail "the install as an ordinary user did not end by itself"

log=$case_dir.log.1
has_line "$log" "      Components - folder not listed - Permission denied ERROR"
has_line "$log" "      Locked.vst -  copied - also created folder -  ERROR"
has_line "$log" "      Half.vst3 -  copied - also created folder -  ERROR"
has_line "$log" "      Locked - folder not listed - Permission denied ERROR"
has_line "$log" "      inside.png -  copied - also created folder -  ERROR"
has_line "$log" "      ok.png -  copied OK"
has_line "$log" "      secret.png -  copied ERROR"
has_line "$log" "      total number of files updated: 1"
cmp "$s/data/Skins/ok.png" "$case_dir/Dest/Data/Skins/ok.png" || fail "ok.png not installed"
[ ! -e "$case_dir/Dest/Plug-Ins/VST/Locked.vst" ] && [ ! -e "$case_dir/Dest/Plug-Ins/VST3/Half.vst3" ] \
    || fail "a plug-in that could not be read whole was installed in part"
no_temporary_items unreadable
check_snapshot unreadable

#---------------------------------------------------------------------------------------------
note "a destination the user may not write to"
new_case readonly
s=$case_dir/Source
d=$case_dir/Dest
mkdir -p "$s/plugins/VST" "$s/data/Skins" "$s/data/Presets" "$d/Plug-Ins/VST" "$d/Data/Presets"
echo plug-in >"$s/plugins/VST/Synth.vst"
echo knob >"$s/data/Skins/Knob.png"
echo "new lead" >"$s/data/Presets/Lead.hvxpreset"
echo "old lead" >"$d/Data/Presets/Lead.hvxpreset"
echo "<settings/>" >"$d/Data/Main Settings.xml"
touch -d '2020-01-01' "$d/Data/Presets/Lead.hvxpreset"
chown -R nobody: "$d"
chmod 555 "$d/Plug-Ins/VST" "$d/Data/Presets" "$d/Data"
cp -a "$d" "$case_dir.dest-before"
take_snapshot

# Without --replace: the older preset is "updated", which the folder refuses.
as_nobody "$work/install-once" "$s" "$d/Plug-Ins" "$d/Data" --reset >"$case_dir.log.1" \
    2>>"$artefacts/tool-stderr.log" || fail "the install into a read-only folder did not end by itself"

log=$case_dir.log.1
has_line "$log" "      Synth.vst -  copied ERROR"
has_line "$log" "      Knob.png -  copied - Permission denied"
has_line "$log" "      Lead.hvxpreset - updated ERROR"
has_line "$log" "> reset user settings: deleting Main Settings.xml file"
has_line "$log" "      total number of files updated: 0"
diff -r "$case_dir.dest-before" "$d" >&2 || fail "the read-only destination changed"
no_temporary_items readonly
check_snapshot readonly

#---------------------------------------------------------------------------------------------
note "a drop-box destination: the user may write into it but not list it"
new_case dropbox
s=$case_dir/Source
d=$case_dir/Dest
mkdir -p "$s/data/Presets" "$d/Data/Presets"
echo "new lead" >"$s/data/Presets/Lead.hvxpreset"
echo "new pad" >"$s/data/Presets/Pad.hvxpreset"
echo "old lead" >"$d/Data/Presets/Lead.hvxpreset"
touch -d '2020-01-01' "$d/Data/Presets/Lead.hvxpreset"
chown -R nobody: "$d"
chmod 333 "$d/Data/Presets"
take_snapshot

as_nobody "$work/install-once" "$s" "$d/Plug-Ins" "$d/Data" >"$case_dir.log.1" \
    2>>"$artefacts/tool-stderr.log" || fail "the install into a drop-box folder did not end by itself"

log=$case_dir.log.1
has_line "$log" "      Lead.hvxpreset - updated OK"
has_line "$log" "      Pad.hvxpreset -  copied OK"
has_line "$log" "      total number of files updated: 2"
chmod 755 "$d/Data/Presets"
cmp "$s/data/Presets/Lead.hvxpreset" "$d/Data/Presets/Lead.hvxpreset" || fail "the older preset was not updated"
cmp "$s/data/Presets/Pad.hvxpreset" "$d/Data/Presets/Pad.hvxpreset" || fail "the new preset was not installed"
no_temporary_items dropbox
check_snapshot dropbox

#---------------------------------------------------------------------------------------------
note "the install killed in the middle of a large copy, then run again"
new_case killed
s=$case_dir/Source
d=$case_dir/Dest
mkdir -p "$s/plugins/VST3/Big.vst3/Contents" "$s/data/SoundSets" "$d/Plug-Ins/VST3/Big.vst3/Contents" "$d/Data/SoundSets"
# A gibibyte each (not sparse), so that a copy surely takes long enough to be caught midway.
{ yes "new take" || true; } | head -c 1G >"$s/data/SoundSets/Big.wav"
{ yes "new bundle" || true; } | head -c 1G >"$s/plugins/VST3/Big.vst3/Contents/big.bin"
echo "old take" >"$d/Data/SoundSets/Big.wav"
echo "old bundle" >"$d/Plug-Ins/VST3/Big.vst3/Contents/big.bin"
echo "only in the old bundle" >"$d/Plug-Ins/VST3/Big.vst3/Contents/old.txt"
cp -a "$d" "$case_dir.old"
take_snapshot

# Waits until a temporary item under $1 holds data, freezes the install there, checks that
# the copy is really unfinished, and kills it.
kill_midway() {
    local under=$1 pid=$2 partial=
    while kill -0 "$pid" 2>/dev/null; do
        partial=$(find "$under" -path '*.orvalo-partial-*' -type f -size +0 2>/dev/null | head -n 1 || true)
        [ -n "$partial" ] && break
        sleep 0.01
    done
    [ -n "$partial" ] || fail "the install ended before its copy under $under was seen"
    kill -STOP "$pid"
    local size
    size=$(stat -c %s "$partial")
    [ "$size" -lt $((1024 * 1024 * 1024)) ] || fail "the copy had already ended when the install was stopped"
    kill -KILL "$pid"
    wait "$pid" 2>/dev/null || true
    note "killed with $size bytes of $(basename "$partial") copied"
}

# Each installed item is either the old one or the new one, whole.
old_or_new() {
    local what=$1 old=$2 new=$3 installed=$4
    if diff -rq "$old" "$installed" >/dev/null 2>&1; then note "$what: the old version"
    elif diff -rq "$new" "$installed" >/dev/null 2>&1; then note "$what: the new version"
    else fail "$what is neither the old nor the new version"; fi
}

check_killed_state() {
    old_or_new "the bundle" "$case_dir.old/Plug-Ins/VST3/Big.vst3" "$s/plugins/VST3/Big.vst3" "$d/Plug-Ins/VST3/Big.vst3"
    old_or_new "the sound" "$case_dir.old/Data/SoundSets/Big.wav" "$s/data/SoundSets/Big.wav" "$d/Data/SoundSets/Big.wav"
}

start_install 1
kill_midway "$d/Plug-Ins/VST3" "$pid"
check_killed_state
cmp -s "$case_dir.old/Plug-Ins/VST3/Big.vst3/Contents/big.bin" "$d/Plug-Ins/VST3/Big.vst3/Contents/big.bin" \
    || fail "the bundle being copied when the install was killed is not the old one"

start_install 2
kill_midway "$d/Data/SoundSets" "$pid"
check_killed_state
cmp -s "$case_dir.old/Data/SoundSets/Big.wav" "$d/Data/SoundSets/Big.wav" \
    || fail "the sound being copied when the install was killed is not the old one"

run_install 3 env || fail "the install after the kills did not end by itself"
has_line "$case_dir.log.3" "      Big.vst3 -  replaced OK"
has_line "$case_dir.log.3" "      Big.wav -  replaced OK"
diff -r "$s/plugins/VST3" "$d/Plug-Ins/VST3" >&2 || fail "the bundle is not the new one after a complete install"
cmp "$s/data/SoundSets/Big.wav" "$d/Data/SoundSets/Big.wav" || fail "the sound is not the new one after a complete install"
no_temporary_items killed
check_snapshot killed
rm -f "$s/data/SoundSets/Big.wav" "$s/plugins/VST3/Big.vst3/Contents/big.bin"
rm -rf "$d" "$case_dir.old"

#---------------------------------------------------------------------------------------------
note "two installs into one destination at once"
new_case twice
s=$case_dir/Source
mkdir -p "$s/plugins/VST"
for b in $(seq 1 40); do
    mkdir -p "$s/plugins/VST3/Synth $b.vst3/Contents/Resources"
    for f in $(seq 1 10); do echo "$b $f" >"$s/plugins/VST3/Synth $b.vst3/Contents/Resources/r$f.bin"; done
    echo "$b" >"$s/plugins/VST/Synth $b.vst"
done
for c in Skins:png Extras:txt SoundSets:wav Presets:hvxpreset; do
    mkdir -p "$s/data/${c%%:*}/Sub"
    for f in $(seq 1 100); do echo "$c $f" >"$s/data/${c%%:*}/Sub/f$f.${c##*:}"; done
done
head -c 64M /dev/urandom >"$s/data/SoundSets/Long.wav"
take_snapshot

start_install 1
first=$pid
start_install 2
second=$pid
wait "$first" || fail "the first of two installs did not end by itself"
wait "$second" || fail "the second of two installs did not end by itself"

for n in 1 2; do
    log=$case_dir.log.$n
    [ "$(tr -d '\r' <"$log" | grep -c '^> source path: ')" = 1 ] || fail "log $n holds more than one install"
    has_line "$log" "> source path: $s"
    has_line "$log" "> installation Finished !"
    [ "$(tr -d '\r' <"$log" | grep -c -- ' - ')" = $((80 + 401)) ] || fail "log $n lacks entries"
    if tr -d '\r' <"$log" | grep -q 'ERROR'; then
        tr -d '\r' <"$log" | grep 'ERROR' >&2
        fail "log $n reports errors although both installs succeeded together"
    fi
done
for kind in VST VST3; do diff -r "$s/plugins/$kind" "$case_dir/Dest/Plug-Ins/$kind" >&2 || fail "plug-ins $kind differ"; done
for category in Skins Extras SoundSets Presets; do
    diff -r "$s/data/$category" "$case_dir/Dest/Data/$category" >&2 || fail "data $category differ"
done
no_temporary_items twice
check_snapshot twice

note "all fault cases passed"
