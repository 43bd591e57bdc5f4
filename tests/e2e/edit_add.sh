#!/usr/bin/env bash
# The edit window driven from outside with the keyboard alone: Alt+E opens
# it and hides the main window, handle, Enter, data, Enter adds a record,
# Esc brings the main window back, list.dat holds exactly the records, and
# a search in the main window finds the new one.
source "$BREVLO_E2E_LIB"

e2e_write list.dat ' 2 \r\ncat\r\nTom\r\ndog\r\nRex\r\n'
printf ' 3 \r\ncat\r\nTom\r\ndog\r\nRex\r\nbank\r\n12 34\r\n' >"$E2E_TMP/list.expected"

e2e_start_display
e2e_start_app
main=$(e2e_wait_window Brevlo)
edit=$(e2e_open_edit "$main")
xdotool windowactivate --sync "$edit"

# The focus starts in the handle box.
e2e_type_record 'bank' '12 34'
wait_until 'cmp -s "$E2E_TMP/list.expected" "$APP_DIR/list.dat"' \
  "list.dat does not hold the added record: $(od -c "$APP_DIR/list.dat" | head -n 20)"

xdotool key Escape
main=$(e2e_wait_window Brevlo)
wait_until '! visible "Edit Data Form"' "the edit window stayed open"
cmp "$E2E_TMP/list.expected" "$APP_DIR/list.dat" || fail "list.dat changed after closing"

# The new record is found in the main window, whose search box has the
# focus again, and its data copied from the result list.
xdotool windowactivate --sync "$main"
xdotool type --delay 40 ban
xdotool key Tab Down
e2e_expect_clipboard '12 34'

e2e_close_window "$main"
e2e_wait_exit 10
cmp "$E2E_TMP/list.expected" "$APP_DIR/list.dat" || fail "list.dat changed at the end"
echo "ok"
