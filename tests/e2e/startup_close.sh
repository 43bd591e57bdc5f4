#!/usr/bin/env bash
# The installed program starts from a program folder of its own, shows its
# window and leaves the record file byte for byte as it was when closed.
source "$BREVLO_E2E_LIB"

e2e_write list.dat ' 2 \r\ncat\r\nTom\r\ndog\r\nRex\r\n'
cp "$APP_DIR/list.dat" "$E2E_TMP/list.before"

e2e_start_display
e2e_start_app
win=$(e2e_wait_window Brevlo)
e2e_close_window "$win"
e2e_wait_exit 10

cmp "$E2E_TMP/list.before" "$APP_DIR/list.dat" || fail "list.dat changed"
[ "$(stat -c %s "$APP_DIR/list.dat")" = 25 ] || fail "list.dat is not 25 bytes"
echo "ok"
