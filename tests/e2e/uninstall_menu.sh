#!/usr/bin/env bash
# "&Uninstall Brevlo" in the "&Files" menu: answered No, nothing happens;
# answered Yes (the default button, Enter), the program ends at once, the
# uninstaller removes the installed files, and the records are kept. The
# window settings keep what they held before. The installation's own menu
# entry goes, another program's stays. The uninstaller's window carries
# Brevlo's icon, takes the focus and tells what was removed and kept (the
# same text it prints); Close ends it. The text copied last can still be pasted,
# although the clipboard keeper's file went with the installation.
source "$BREVLO_E2E_LIB"

e2e_write list.dat ' 1 \r\ncat\r\nTom\r\n'
cp "$APP_DIR/list.dat" "$E2E_TMP/list.before"
echo mine >"$APP_DIR/notes.txt"
# Window settings from an earlier run, which the uninstall must not rewrite.
e2e_write QZ.ini ' 7200 \r\n 4500 \r\n 1200 \r\n 900 \r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n'
cp "$APP_DIR/QZ.ini" "$E2E_TMP/qz.before"

# Opens the confirmation through the menu's access keys; prints its window.
ask_uninstall() {
  e2e_menu "$1" f u
  e2e_wait_window 'ATTENTION!'
}

e2e_start_display
# The installation's own menu entry, as `brevlo --add-to-menu` writes it,
# and another program's.
APPS="$XDG_DATA_HOME/applications"
mkdir -p "$APPS"
OWN="$APPS/net.brevlo.Brevlo-$(printf '%s' "$APP_DIR" | sha256sum | cut -c1-8).desktop"
printf '[Desktop Entry]\nType=Application\nName=Brevlo\nExec=%s/brevlo\nX-Brevlo-Installation=%s\n' "$APP_DIR" "$APP_DIR" >"$OWN"
printf '[Desktop Entry]\nType=Application\nName=Other\nExec=/usr/bin/other\n' >"$APPS/org.example.Other.desktop"
cp "$APPS/org.example.Other.desktop" "$E2E_TMP/other.before"
e2e_start_app
win=$(e2e_wait_window Brevlo)

# No: the box closes and the program goes on.
box=$(ask_uninstall "$win")
xdotool windowactivate --sync "$box" key --clearmodifiers alt+n
e2e_wait_window_gone 'ATTENTION!'
kill -0 "$APP_PID" 2>/dev/null || fail "the program ended after No"
[ -x "$APP_DIR/brevlo" ] || fail "No removed the program"

# A record's data on the clipboard.
xdotool windowactivate --sync "$win"
xdotool type --delay 40 cat
xdotool key Tab Down
e2e_expect_clipboard Tom
# The note that says so goes by itself before the menu is opened.
for i in $(e2e_polls 100); do
  [ "$( (xdotool search --onlyvisible --pid "$APP_PID" 2>/dev/null || true) | wc -l)" -le 1 ] && break
  sleep 0.1
done

# Yes, the default button, after the window has been moved: an unload
# would write the new place.
xdotool windowmove --sync "$win" 200 150
box=$(ask_uninstall "$win")
xdotool windowactivate --sync "$box" key --clearmodifiers Return
e2e_wait_exit 10

# The uninstaller runs on its own; wait for it to finish its work.
listing() { (cd "$APP_DIR" && find . -printf '%P\n' | sort | tr '\n' ' '); }
for i in $(e2e_polls 100); do
  [ "$(listing)" = " QZ.ini list.dat notes.txt " ] && break
  sleep 0.1
done
[ "$(listing)" = " QZ.ini list.dat notes.txt " ] || fail "after uninstalling the folder holds: $(listing)"

# The uninstaller's window, with the focus.
report=$(e2e_wait_window 'Uninstall Brevlo')
for i in $(e2e_polls 50); do
  [ "$(xdotool getactivewindow 2>/dev/null)" = "$report" ] && break
  sleep 0.1
done
[ "$(xdotool getactivewindow 2>/dev/null)" = "$report" ] || fail "the uninstaller's window does not have the focus"
xprop -id "$report" _NET_WM_WINDOW_TYPE | grep -q _NET_WM_WINDOW_TYPE_NORMAL || fail "the uninstaller's window is not a normal window"
# Brevlo's icon from 16 to 128 pixels (Qt hands the window manager sizes
# up to 128), not the window system's generic one.
sizes=$(xprop -id "$report" _NET_WM_ICON 2>/dev/null | grep -ao 'Icon ([0-9]* x [0-9]*)' | tr -d '\n' || true)
[ "$sizes" = "Icon (16 x 16)Icon (22 x 22)Icon (24 x 24)Icon (32 x 32)Icon (48 x 48)Icon (64 x 64)Icon (128 x 128)" ] ||
  fail "the uninstaller's window does not carry the program's icon: $sizes"
[ ! -e "$OWN" ] || fail "the installation's menu entry was not removed"
grep -qxF "  the menu entry $OWN" "$E2E_TMP/app.log" || fail "the report does not name the removed menu entry"
cmp "$E2E_TMP/other.before" "$APPS/org.example.Other.desktop" || fail "another program's menu entry changed"
uninstaller=$(xdotool getwindowpid "$report")
grep -qxF "Brevlo has been removed from $APP_DIR." "$E2E_TMP/app.log" || fail "the report says: $(cat "$E2E_TMP/app.log")"
for f in "list.dat (your records)" "QZ.ini (your window settings)" "notes.txt (not installed by Brevlo)"; do
  grep -qxF "  $f" "$E2E_TMP/app.log" || fail "the report does not name $f as kept"
done
# The program's own lock file is gone before the uninstaller looks.
grep -qF ".brevlo.lock" "$E2E_TMP/app.log" && fail "the report names the program's lock file: $(cat "$E2E_TMP/app.log")"
[ "$(xclip -o -selection clipboard)" = Tom ] || fail "the copied text is gone after the uninstall"
# Close (the default button) ends it.
xdotool key --clearmodifiers Return
e2e_wait_window_gone 'Uninstall Brevlo'
for i in $(e2e_polls 50); do
  kill -0 "$uninstaller" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$uninstaller" 2>/dev/null && fail "the uninstaller did not end after Close"
cmp "$E2E_TMP/list.before" "$APP_DIR/list.dat" || fail "list.dat changed"
cmp "$E2E_TMP/qz.before" "$APP_DIR/QZ.ini" || fail "QZ.ini was written: $(od -c "$APP_DIR/QZ.ini" | head -n 5)"
echo "ok"
