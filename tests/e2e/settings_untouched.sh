#!/usr/bin/env bash
# A QZ.ini whose values are no whole pixels at this screen's 96 DPI (15
# twips a pixel), as one written at another density or by hand: the window
# comes back at the nearest pixels, and closing it without a move or a
# resize writes back the very bytes that were read, start after start.
# Once the user moves the window, its place is saved as the window reports
# it, as always.
source "$BREVLO_E2E_LIB"
source "$(dirname "$BREVLO_E2E_LIB")/geometry.sh"

RESERVED='0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n'
# 7207 - 120 is 472.47 pixels, 1000 is 66.67, 17000 is 1133.33 (and 4500
# - 690 is 254 exactly).
e2e_write QZ.ini " 7207 \r\n 4500 \r\n 1000 \r\n 17000 \r\n$RESERVED"
cp "$APP_DIR/QZ.ini" "$E2E_TMP/original.ini"

e2e_start_display
for start in 1 2; do
  step "start $start, closed untouched"
  e2e_start_app
  win=$(e2e_wait_window Brevlo)
  settled=$(e2e_wait_settled "$win")
  [ "$settled" = "7200 4500 1005 16995" ] || fail "the window came back as '$settled'"
  e2e_close_window "$win"
  e2e_wait_exit 10
  cmp "$E2E_TMP/original.ini" "$APP_DIR/QZ.ini" ||
    { od -c "$APP_DIR/QZ.ini" >&2; fail "QZ.ini changed although the window was not moved"; }
done

step "moved, it is saved where it is"
e2e_start_app
win=$(e2e_wait_window Brevlo)
e2e_wait_settled "$win" >/dev/null
xdotool windowmove "$win" 200 150
wait_until '[ "$(e2e_wait_settled "$win" | cut -d" " -f3-)" != "1005 16995" ]' "the window did not move"
moved=$(e2e_wait_settled "$win")
e2e_close_window "$win"
e2e_wait_exit 10
e2e_expect_ini "$moved" "after a move"
echo "ok"
