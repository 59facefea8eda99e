#!/usr/bin/env bash
# The app from the package, unpacked into a throw-away folder, starts, opens
# its window and quits cleanly on an interrupt (as from a terminal's Ctrl+C,
# which JUCE's event loop turns into a normal quit), saving its settings on
# the way out. Runs on an X display (xvfb-run).
#   check-app.sh PACKAGE.deb
set -euo pipefail
deb=$1

work=$(mktemp -d)
app_pid=
cleanup() {
    [ -n "$app_pid" ] && kill -KILL "$app_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
dpkg-deb --extract "$deb" "$work/root"
app="$work/root/usr/bin/vesperline"

# A fresh user: no earlier settings, nothing written outside the folder.
export HOME="$work/home"
export XDG_CONFIG_HOME="$HOME/.config"
mkdir -p "$HOME"

# The desktop entry starts the packaged app by name and shows the packaged icon.
desktop="$work/root/usr/share/applications/vesperline.desktop"
grep -qx "Exec=vesperline" "$desktop"
grep -qx "Icon=vesperline" "$desktop"
[ -f "$work/root/usr/share/icons/hicolor/scalable/apps/vesperline.svg" ]

"$app" > "$work/app.log" 2>&1 &
app_pid=$!

# The main window: mapped, titled with the product name, large enough to hold
# the editor (580 x 520).
if ! window=$(timeout 60 xdotool search --sync --onlyvisible --pid "$app_pid" --name '^Vesperline$' | head -n 1) \
        || [ -z "$window" ]; then
    echo "FAIL: no window from the app within 60 s" >&2
    cat "$work/app.log" >&2
    exit 1
fi
info=$(xwininfo -id "$window")
echo "$info" | grep -E 'Map State|Width|Height'
grep -q "Map State: IsViewable" <<< "$info" || { echo "FAIL: the window is not viewable" >&2; exit 1; }
width=$(awk '/Width:/ { print $2 }' <<< "$info")
height=$(awk '/Height:/ { print $2 }' <<< "$info")
if [ "$width" -lt 580 ] || [ "$height" -lt 520 ]; then
    echo "FAIL: the window is $width x $height, smaller than the editor" >&2
    exit 1
fi
kill -0 "$app_pid" || { echo "FAIL: the app died after opening its window" >&2; exit 1; }

# Quit: the app must be gone within 30 s with status 0.
kill -INT "$app_pid"
for _ in $(seq 300); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$app_pid" 2>/dev/null; then
    echo "FAIL: the app did not quit within 30 s of an interrupt" >&2
    cat "$work/app.log" >&2
    exit 1
fi
status=0
wait "$app_pid" || status=$?
app_pid=
cat "$work/app.log"
if [ $status -ne 0 ]; then
    echo "FAIL: the app exited with status $status" >&2
    exit 1
fi

# A clean quit runs the app's shutdown, which saves the window's place and the
# audio set-up into the settings file.
settings="$XDG_CONFIG_HOME/Vesperline.settings"
if [ ! -f "$settings" ] || ! grep -q 'name="windowX"' "$settings" || ! grep -q 'name="audioSetup"' "$settings"; then
    echo "FAIL: the app did not save its settings on quitting" >&2
    find "$HOME" -type f >&2
    exit 1
fi
echo "the packaged app opened its window (${width} x ${height}) and quit cleanly"
