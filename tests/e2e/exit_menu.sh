#!/usr/bin/env bash
# "E&xit" in the "&Files" menu, reached by its access keys, ends the
# program after writing exactly the window's last outer geometry into
# QZ.ini; the record file is left as it was. Exit also ends the program
# when the about box and the instruction viewer are open, and closes them.
# Closing the main window while the about box stays open writes QZ.ini at
# that moment, and the program ends once the box is closed too.
source "$BREVLO_E2E_LIB"
source "$(dirname "$BREVLO_E2E_LIB")/geometry.sh"

e2e_write list.dat ' 1 \r\ncat\r\nTom\r\n'
cp "$APP_DIR/list.dat" "$E2E_TMP/list.before"

e2e_start_display

# Starts the program and moves and resizes its window as a user does (size
# $1 x $2, place $3, $4); $win is the window, $moved its settled geometry.
start_moved() {
  e2e_start_app
  win=$(e2e_wait_window Brevlo)
  e2e_wait_settled "$win" >/dev/null
  xdotool windowsize "$win" "$1" "$2"
  xdotool windowmove "$win" "$3" "$4"
  moved=$(e2e_wait_settled "$win")
}

# 1. Moved and resized by the user, then Exit: exactly that geometry.
start_moved 533 347 171 119
e2e_menu "$win" f x
e2e_wait_exit 10
cmp "$E2E_TMP/list.before" "$APP_DIR/list.dat" || fail "list.dat changed"
[ -f "$APP_DIR/QZ.ini" ] || fail "Exit did not write QZ.ini"
e2e_expect_ini "$moved" "Exit after moving and resizing"

# 2. Exit with the about box and the instruction viewer open: the program
#    ends, and both go with it.
e2e_start_app
win=$(e2e_wait_window Brevlo)
e2e_menu "$win" h a
e2e_wait_window "About Brevlo" >/dev/null
xdotool windowactivate --sync "$win" key F1
e2e_wait_window "Brevlo Help" >/dev/null
e2e_menu "$win" f x
e2e_wait_exit 10
xdotool search --onlyvisible --name '^(About Brevlo|Brevlo Help)$' >/dev/null 2>&1 \
  && fail "a window stayed after Exit"
cmp "$E2E_TMP/list.before" "$APP_DIR/list.dat" || fail "list.dat changed"

# 3. The main window closed by its close box while the about box stays
#    open: QZ.ini holds its geometry at once, while the program still runs.
rm -f "$APP_DIR/QZ.ini"
start_moved 501 321 203 151
e2e_menu "$win" h a
about=$(e2e_wait_window "About Brevlo")
e2e_close_window "$win"
e2e_wait_window_gone Brevlo
for i in $(e2e_polls 50); do
  [ -f "$APP_DIR/QZ.ini" ] && break
  sleep 0.1
done
kill -0 "$APP_PID" 2>/dev/null || fail "the program ended with the about box still open"
e2e_expect_ini "$moved" "closed with the about box open"
xdotool windowactivate --sync "$about" key Return
e2e_wait_exit 10
e2e_expect_ini "$moved" "after the about box closed"
echo "ok"
