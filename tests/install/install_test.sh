#!/usr/bin/env bash
# Installs the program into a temporary prefix and starts it offscreen from
# another folder, as a desktop menu would: it must find its scrambler and keep
# its files in the user's data folder. Validates the menu entry and the
# metainfo, and builds the Debian package to read its file list and depends.
# Usage: install_test.sh BUILD_DIR
set -euo pipefail
# (grep reads here-strings: with pipefail, `echo | grep -q` fails when grep stops early.)

build=$(realpath "$1")
for tool in desktop-file-validate appstreamcli cpack dpkg-deb file; do
    command -v "$tool" >/dev/null || { echo "missing $tool (scripts/install-deps.sh installs it)"; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
for f in bin/kestrune share/kestrune/scrambler/scrambler.mjs share/kestrune/scrambler/package.json \
         share/applications/org.kestrune.Kestrune.desktop share/metainfo/org.kestrune.Kestrune.metainfo.xml \
         share/icons/hicolor/scalable/apps/kestrune.svg; do
    [ -e "$prefix/$f" ] || fail "not installed: $f"
done
for size in 16 24 32 48 64 128 256; do
    png="$prefix/share/icons/hicolor/${size}x${size}/apps/kestrune.png"
    file "$png" | grep -q "PNG image data, $size x $size" || fail "icon $png: $(file -b "$png" 2>&1)"
done
desktop-file-validate "$prefix/share/applications/org.kestrune.Kestrune.desktop" || fail "desktop entry"
appstreamcli validate --no-net "$prefix/share/metainfo/org.kestrune.Kestrune.metainfo.xml" >/dev/null \
    || { appstreamcli validate --no-net "$prefix/share/metainfo/org.kestrune.Kestrune.metainfo.xml"; fail "metainfo"; }
grep -q '^Exec=kestrune$' "$prefix/share/applications/org.kestrune.Kestrune.desktop" || fail "Exec line"

# Started from elsewhere (a menu starts in the home folder), with no history there.
mkdir -p "$work/home" "$work/elsewhere"
run() { (cd "$work/elsewhere" && HOME="$work/home" XDG_DATA_HOME="$work/xdg" XDG_RUNTIME_DIR="$work" \
    QT_QPA_PLATFORM=offscreen "$@"); }
paths=$(run "$prefix/bin/kestrune" --paths)
echo "$paths"
grep -qx "data folder: $work/xdg/kestrune" <<<"$paths" || fail "data folder"
grep -q "^scrambler: $prefix/share/kestrune/scrambler/scrambler.mjs" <<<"$paths" || fail "scrambler not found"
run timeout -s TERM 8 "$prefix/bin/kestrune" >"$work/program.log" 2>&1 || true
[ -f "$work/xdg/kestrune/timer_solves.db" ] || { cat "$work/program.log"; fail "no timer database in the data folder"; }
[ -f "$work/xdg/kestrune/replay_data.db" ] || fail "no replay database in the data folder"
[ -z "$(ls -A "$work/elsewhere")" ] || fail "files written to the working directory: $(ls -A "$work/elsewhere")"
# Without XDG_DATA_HOME: the same folder `make run` uses.
(cd "$work/elsewhere" && env -u XDG_DATA_HOME HOME="$work/home" "$prefix/bin/kestrune" --paths) \
    | grep -qx "data folder: $work/home/.local/share/kestrune" || fail "default data folder"
# The working directory of `make run` holds a history: it stays the data folder.
(cd "$work/xdg/kestrune" && HOME="$work/home" XDG_DATA_HOME="$work/other" "$prefix/bin/kestrune" --paths) \
    | grep -qx "data folder: $work/xdg/kestrune" || fail "history in the working directory"

# The Debian package of the same install rules.
(cd "$build" && cpack -G DEB -B "$work/package" >/dev/null) || fail "cpack"
deb=$(ls "$work/package"/kestrune_*_amd64.deb)
contents=$(dpkg-deb -c "$deb")
for f in ./usr/bin/kestrune ./usr/share/applications/org.kestrune.Kestrune.desktop \
         ./usr/share/metainfo/org.kestrune.Kestrune.metainfo.xml ./usr/share/icons/hicolor/256x256/apps/kestrune.png \
         ./usr/share/icons/hicolor/scalable/apps/kestrune.svg ./usr/share/kestrune/scrambler/scrambler.mjs; do
    grep -q " $f\$" <<<"$contents" || fail "package lacks $f"
done
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for lib in libqt6widgets6 libqt6svg6 libsqlite3-0 zlib1g libc6; do
    grep -q "$lib" <<<"$depends" || fail "package does not depend on $lib"
done
[ "$(dpkg-deb -f "$deb" Package)" = kestrune ] || fail "package name"
echo "ok"
