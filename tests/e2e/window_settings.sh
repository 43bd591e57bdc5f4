#!/usr/bin/env bash
# The main window comes back where it was: QZ.ini is created at the first
# close, a saved size and place come back exactly as the window's outer
# geometry (frame included, read from outside), a size below the minimum
# comes back as the minimum, restarts never make the geometry creep, a
# maximised window saves its normal geometry, and a program folder that
# cannot be written is closed quietly with the old file kept. Run under
# the default frame and under a thick title bar.
source "$BREVLO_E2E_LIB"
source "$(dirname "$BREVLO_E2E_LIB")/geometry.sh"

RESERVED='0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n'

# Waits until the outer geometry is $2 ("width height top left", pixels).
wait_outer() {
  local id=$1 want=$2 i got=
  for i in $(seq 1 100); do
    got=$(e2e_outer_of "$id" || true)
    [ "$got" = "$want" ] && return 0
    sleep 0.05
  done
  fail "outer geometry is '$got', expected '$want'"
}

close_app() {
  e2e_close_window "$1"
  e2e_wait_exit 10
}

no_message_box() {
  local n
  n=$( (xdotool search --onlyvisible --pid "$APP_PID" 2>/dev/null || true) | wc -l)
  [ "$n" -le 1 ] || fail "another window of the program appeared ($2)"
}

e2e_start_display

# 1. No QZ.ini: the designed place and size; closing creates the 14-line file.
step "1"
[ ! -e "$APP_DIR/QZ.ini" ] || fail "the stage already holds a QZ.ini"
e2e_start_app
win=$(e2e_wait_window Brevlo)
designed=$(e2e_wait_settled "$win")
frame=$(xprop -id "$win" _NET_FRAME_EXTENTS | sed -n 's/.*= //p' | tr -d ' ')
close_app "$win"
[ -f "$APP_DIR/QZ.ini" ] || fail "closing did not create QZ.ini"
[ "$(grep -c $'\r$' "$APP_DIR/QZ.ini")" = 14 ] || fail "QZ.ini is not 14 lines ended by CR LF"
[ "$(wc -l <"$APP_DIR/QZ.ini")" = 14 ] || fail "QZ.ini does not have 14 lines"
e2e_expect_ini "$designed" "first close"

# 2. A saved 7200 x 4500 at top 1200, left 900 comes back exactly.
step "2"
e2e_write QZ.ini " 7200 \r\n 4500 \r\n 1200 \r\n 900 \r\n$RESERVED"
cp "$APP_DIR/QZ.ini" "$E2E_TMP/saved.ini"
e2e_start_app
win=$(e2e_wait_window Brevlo)
wait_outer "$win" "480 300 80 60"
close_app "$win"
cmp "$E2E_TMP/saved.ini" "$APP_DIR/QZ.ini" || fail "QZ.ini changed over a start and close"

# 2b. Saved wholly off the screen, or larger than X holds: the designed
#     place and size; partly off the screen: exactly there.
step "2b"
for saved in " 7200 \r\n 4500 \r\n 1200 \r\n 40000 \r\n" " 7200 \r\n 4500 \r\n-2000 \r\n 900 \r\n" \
             " 600000 \r\n 4500 \r\n 1200 \r\n 900 \r\n"; do
  e2e_write QZ.ini "$saved$RESERVED"
  e2e_start_app
  win=$(e2e_wait_window Brevlo)
  wait_outer "$win" "$designed"
  close_app "$win"
done
e2e_write QZ.ini " 7200 \r\n 4500 \r\n-150 \r\n 18000 \r\n$RESERVED"
e2e_start_app
win=$(e2e_wait_window Brevlo)
wait_outer "$win" "480 300 -10 1200"
close_app "$win"
cp "$E2E_TMP/saved.ini" "$APP_DIR/QZ.ini"

# 3. The user moves and sizes the window; the next start brings exactly that
#    back, and five restarts change nothing.
step "3"
e2e_start_app
win=$(e2e_wait_window Brevlo)
wait_outer "$win" "480 300 80 60"
xdotool windowsize "$win" 517 333
xdotool windowmove "$win" 211 137
moved=$(e2e_wait_settled "$win")
[ "$moved" != "480 300 80 60" ] || fail "the window did not move or resize"
close_app "$win"
e2e_expect_ini "$moved" "after moving"
cp "$APP_DIR/QZ.ini" "$E2E_TMP/moved.ini"
for run in 1 2 3 4 5; do
  e2e_start_app
  win=$(e2e_wait_window Brevlo)
  wait_outer "$win" "$moved"
  close_app "$win"
  cmp "$E2E_TMP/moved.ini" "$APP_DIR/QZ.ini" || fail "QZ.ini changed at restart $run"
done

# 4. A saved 2000 x 1000 comes back at the smallest size: a client area of
#    2895 x 1740 twips (193 x 116 pixels) below the menu bar, whatever the
#    frame around it; the window cannot be made smaller; a negative top and
#    left come back as saved.
step "4"
read -r dw dh _ _ <<<"$designed"
IFS=, read -r fl fr ft fb <<<"$frame"
menu=$((dh - ft - fb - 204))  # the designed client area is 204 pixels high
smallest="$((193 + fl + fr)) $((116 + menu + ft + fb)) -3 -2"
e2e_write QZ.ini "2000,1000,-45,-30\r\n"
e2e_start_app
win=$(e2e_wait_window Brevlo)
wait_outer "$win" "$smallest"
xdotool windowsize "$win" 50 40
sleep 0.3  # nothing to poll for: the window must stay as it is
wait_outer "$win" "$smallest"
close_app "$win"
e2e_expect_ini "$smallest" "minimum"

# 5. Minimising and restoring shows no message and keeps the geometry; a
#    window maximised at close saves its normal geometry.
step "5"
cp "$E2E_TMP/moved.ini" "$APP_DIR/QZ.ini"
e2e_start_app
win=$(e2e_wait_window Brevlo)
wait_outer "$win" "$moved"
xdotool windowminimize --sync "$win"
no_message_box "$win" "after minimising"
xdotool windowactivate --sync "$win"
wait_outer "$win" "$moved"
no_message_box "$win" "after restoring"
read -r w h t l <<<"$moved"
# A double click on the title bar maximises under openbox.
xdotool mousemove $((l + w / 2)) $((t + 8)) click --repeat 2 --delay 80 1
for i in $(seq 1 100); do
  xprop -id "$win" _NET_WM_STATE | grep -q MAXIMIZED_HORZ && break
  sleep 0.05
done
xprop -id "$win" _NET_WM_STATE | grep -q MAXIMIZED_HORZ || fail "the window did not maximise"
maxed=$(e2e_wait_settled "$win")
[ "$maxed" != "$moved" ] || fail "maximising did not change the geometry"
close_app "$win"
e2e_expect_ini "$moved" "closed while maximised"

# 6. A program folder that cannot be written: the program still closes
#    quietly and the old file stays. chmod does not stop root, so root runs
#    the program as an unprivileged user for this part.
step "6"
e2e_write QZ.ini " 7200 \r\n 4500 \r\n 1200 \r\n 900 \r\n$RESERVED"
cp "$APP_DIR/QZ.ini" "$E2E_TMP/saved.ini"
run_as=()
if [ "$(id -u)" -eq 0 ]; then
  command -v setpriv >/dev/null || { echo "SKIP: read-only folder (root without setpriv)"; exit 0; }
  run_as=(setpriv --reuid=65534 --regid=65534 --clear-groups --)
  chmod a+rx "$E2E_TMP" "$APP_DIR"
  # The program makes its files its owner's alone; the other user is let
  # read this one, as the owner of a shared installation would.
  chmod a+r "$APP_DIR/QZ.ini"
  mkdir -p "$E2E_TMP/nobody"
  chown 65534:65534 "$E2E_TMP/nobody"
fi
ls -A "$APP_DIR" >"$E2E_TMP/files.before"
chmod a-w "$APP_DIR" "$APP_DIR/QZ.ini"
if [ ${#run_as[@]} -gt 0 ]; then
  HOME="$E2E_TMP/nobody" XDG_RUNTIME_DIR="$E2E_TMP/nobody" XDG_CONFIG_HOME="$E2E_TMP/nobody" \
    XDG_DATA_HOME="$E2E_TMP/nobody" "${run_as[@]}" "$APP_DIR/brevlo" >"$E2E_TMP/app.log" 2>&1 &
else
  "$APP_DIR/brevlo" >"$E2E_TMP/app.log" 2>&1 &
fi
APP_PID=$!
E2E_PIDS+=($APP_PID)
win=$(e2e_wait_window Brevlo)
wait_outer "$win" "480 300 80 60"
xdotool windowsize "$win" 400 250
e2e_wait_settled "$win" >/dev/null
e2e_close_window "$win"
no_message_box "$win" "closing in a read-only folder"
e2e_wait_exit 10
chmod u+w "$APP_DIR" "$APP_DIR/QZ.ini"
cmp "$E2E_TMP/saved.ini" "$APP_DIR/QZ.ini" || fail "the old QZ.ini was not kept"
ls -A "$APP_DIR" | cmp -s - "$E2E_TMP/files.before" || fail "the program folder changed: $(ls -A "$APP_DIR")"

# 7. A disk that is full (writes fail for root as well): the same.
step "7"
( trap '' XFSZ; ulimit -f 0; exec "$APP_DIR/brevlo" >"$E2E_TMP/app.log" 2>&1 ) &
APP_PID=$!
E2E_PIDS+=($APP_PID)
win=$(e2e_wait_window Brevlo)
wait_outer "$win" "480 300 80 60"
xdotool windowsize "$win" 400 250
e2e_wait_settled "$win" >/dev/null
close_app "$win"
cmp "$E2E_TMP/saved.ini" "$APP_DIR/QZ.ini" || fail "a failed write damaged QZ.ini"
ls -A "$APP_DIR" | cmp -s - "$E2E_TMP/files.before" || fail "a failed write left a file behind: $(ls -A "$APP_DIR")"
echo "ok"
