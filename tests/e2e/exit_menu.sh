#!/usr/bin/env bash
# "E&xit" in the "&Files" menu, reached by its access keys, ends the
# program after writing the window settings; the record file is left as
# it was.
source "$BREVLO_E2E_LIB"

e2e_write list.dat ' 1 \r\ncat\r\nTom\r\n'
cp "$APP_DIR/list.dat" "$E2E_TMP/list.before"

e2e_start_display
e2e_start_app
win=$(e2e_wait_window Brevlo)

xdotool windowactivate --sync "$win"
shown=$(xdotool search --onlyvisible --pid "$APP_PID" | wc -l)
xdotool key --clearmodifiers alt+f
e2e_wait_more_windows "$shown"
xdotool key --clearmodifiers x
e2e_wait_exit 10

cmp "$E2E_TMP/list.before" "$APP_DIR/list.dat" || fail "list.dat changed"
# Exit unloads the main window, which writes its settings on the way out.
[ -f "$APP_DIR/QZ.ini" ] || fail "Exit did not write QZ.ini"
[ "$(wc -l <"$APP_DIR/QZ.ini")" = 14 ] || fail "QZ.ini is not 14 lines"
echo "ok"
