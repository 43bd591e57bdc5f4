#!/usr/bin/env bash
# The main window comes back where it was: QZ.ini is created at the first
# close; a saved width and height come back as the client area below the
# menu bar (120 x 690 twips less, the frame the windows were designed with)
# and a saved top and left as the outer corner, read from outside, under
# the default frame and under a thick title bar alike; a size below the
# minimum comes back, and is saved again, as the minimum; a file holding
# only a width gives the designed height; a place out of reach moves into
# reach with the saved size; restarts never make the geometry creep; a
# maximised window saves its normal geometry; and a program folder that
# cannot be written is closed quietly with the old file kept.
source "$BREVLO_E2E_LIB"
source "$(dirname "$BREVLO_E2E_LIB")/geometry.sh"

# The cases run as parts, each a test of its own that runs beside the
# others: "first" (no QZ.ini, a saved geometry, a file with a width alone,
# one too large), "reach" (places out of reach), "restarts", "minimum"
# (and minimising, maximising), "readonly" (a folder or disk that cannot
# be written).
part=${1:-}
case "$part" in first | reach | restarts | minimum | readonly) ;; *) echo "usage: $0 first|reach|restarts|minimum|readonly" >&2; exit 2 ;; esac

RESERVED='0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n'

# Waits until the window is as QZ.ini "width height top left" (twips) says.
wait_saved() {
  local id=$1 want=$2 got= limit=$((SECONDS + E2E_WAIT_LIMIT))
  while [ "$SECONDS" -le "$limit" ]; do
    got=$(e2e_saved_of "$id" || true)
    [ "$got" = "$want" ] && return 0
    sleep 0.05
  done
  fail "the window is '$got' as QZ.ini sees it, expected '$want'"
}

# Fails unless the client area below the menu bar is $2 pixels.
expect_client() {
  local got
  got=$(e2e_client_size_of "$1")
  [ "$got" = "$2" ] || fail "the client area is '$got' pixels, expected '$2' (${3:-})"
}

close_app() {
  e2e_close_window "$1"
  e2e_wait_exit 10
}

# The windows the window manager manages (every widget has an X window of
# its own here, so the program's windows are counted from the manager's list).
no_message_box() {
  local n
  n=$(xprop -root _NET_CLIENT_LIST | sed -n 's/.*# //p' | tr ',' '\n' | grep -c . || true)
  [ "$n" -le 1 ] || fail "another window of the program appeared ($2)"
}

check_comeback() {
  e2e_write QZ.ini "$1$RESERVED"
  e2e_start_app
  win=$(e2e_wait_window Brevlo)
  wait_saved "$win" "$2"
  close_app "$win"
  e2e_expect_ini "$2" "saved as '$1'"
}

part_first() {
  # 1. No QZ.ini: the designed place and size; closing creates the 14-line file.
  step "1"
  [ ! -e "$APP_DIR/QZ.ini" ] || fail "the stage already holds a QZ.ini"
  e2e_start_app
  win=$(e2e_wait_window Brevlo)
  designed=$(e2e_wait_settled "$win")
  # The designed client area, 6690 x 3060 twips below the menu bar.
  expect_client "$win" "446 204" "designed"
  read -r dw dh dtop dleft <<<"$designed"
  [ "$dw $dh" = "6810 3750" ] || fail "the designed window is $designed as QZ.ini sees it"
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
  wait_saved "$win" "7200 4500 1200 900"
  expect_client "$win" "472 254" "saved 7200 x 4500"
  close_app "$win"
  cmp "$E2E_TMP/saved.ini" "$APP_DIR/QZ.ini" || fail "QZ.ini changed over a start and close"

  # A size larger than X holds: the designed place and size.
  check_comeback " 600000 \r\n 4500 \r\n 1200 \r\n 900 \r\n" "$designed"

  # 2c. Only a width that can be read: that width, the designed height and
  #     place.
  step "2c"
  check_comeback " 7200 \r\nabc\r\n" "7200 3750 $dtop $dleft"
}

part_reach() {
  # 2b. A saved place that puts no part of the title bar on the screen: the
  #     saved size, the window moved as little as brings it onto the screen
  #     (1280 x 1024 pixels, 19200 x 15360 twips). Partly off the screen:
  #     exactly there. Larger than X holds: the designed place and size.
  step "2b"
  check_comeback " 7200 \r\n 4500 \r\n 1200 \r\n 40000 \r\n" "7200 4500 1200 12000"
  check_comeback " 7200 \r\n 4500 \r\n-2000 \r\n 900 \r\n" "7200 4500 0 900"
  check_comeback " 3015 \r\n 2430 \r\n 99000 \r\n-99000 \r\n" "3015 2430 12930 0"
  check_comeback " 7200 \r\n 4500 \r\n-150 \r\n 18000 \r\n" "7200 4500 -150 18000"
}

part_restarts() {
  e2e_write QZ.ini " 7200 \r\n 4500 \r\n 1200 \r\n 900 \r\n$RESERVED"
  # 3. The user moves and sizes the window; the next start brings exactly that
  #    back, and five restarts change nothing.
  step "3"
  e2e_start_app
  win=$(e2e_wait_window Brevlo)
  wait_saved "$win" "7200 4500 1200 900"
  xdotool windowsize "$win" 517 333
  xdotool windowmove "$win" 211 137
  moved=$(e2e_wait_settled "$win")
  [ "$moved" != "7200 4500 1200 900" ] || fail "the window did not move or resize"
  # The width that xdotool gave the client area, plus 120 twips.
  [ "$(awk '{print $1}' <<<"$moved")" = $((517 * 15 + 120)) ] || fail "moved to $moved"
  close_app "$win"
  e2e_expect_ini "$moved" "after moving"
  cp "$APP_DIR/QZ.ini" "$E2E_TMP/moved.ini"
  for run in 1 2 3 4 5; do
    e2e_start_app
    win=$(e2e_wait_window Brevlo)
    wait_saved "$win" "$moved"
    close_app "$win"
    cmp "$E2E_TMP/moved.ini" "$APP_DIR/QZ.ini" || fail "QZ.ini changed at restart $run"
  done
}

part_minimum() {
  # 4. A saved 2000 x 1000 comes back at the smallest size: a client area of
  #    2895 x 1740 twips (193 x 116 pixels) below the menu bar, whatever the
  #    frame around it, and is saved again as 3015 x 2430; the window cannot
  #    be made smaller; a negative top and left come back as saved.
  step "4"
  e2e_write QZ.ini "2000,1000,-45,-30\r\n"
  e2e_start_app
  win=$(e2e_wait_window Brevlo)
  wait_saved "$win" "3015 2430 -45 -30"
  expect_client "$win" "193 116" "smallest"
  xdotool windowsize "$win" 50 40
  sleep 0.3  # nothing to poll for: the window must stay as it is
  wait_saved "$win" "3015 2430 -45 -30"
  close_app "$win"
  e2e_expect_ini "3015 2430 -45 -30" "minimum"

  # 5. Minimising and restoring shows no message and keeps the geometry; a
  #    window maximised at close saves its normal geometry.
  step "5"
  # A geometry that the user gave the window.
  moved="7755 5685 2055 3165"
  e2e_write QZ.ini " 7755 \r\n 5685 \r\n 2055 \r\n 3165 \r\n$RESERVED"
  cp "$APP_DIR/QZ.ini" "$E2E_TMP/moved.ini"
  e2e_start_app
  win=$(e2e_wait_window Brevlo)
  wait_saved "$win" "$moved"
  xdotool windowminimize --sync "$win"
  no_message_box "$win" "after minimising"
  xdotool windowactivate --sync "$win"
  wait_saved "$win" "$moved"
  no_message_box "$win" "after restoring"
  read -r w h t l <<<"$(e2e_outer_of "$win")"
  # A double click on the title bar maximises under openbox.
  xdotool mousemove $((l + w / 2)) $((t + 8)) click --repeat 2 --delay 80 1
  for i in $(e2e_polls 100); do
    xprop -id "$win" _NET_WM_STATE | grep -q MAXIMIZED_HORZ && break
    sleep 0.05
  done
  xprop -id "$win" _NET_WM_STATE | grep -q MAXIMIZED_HORZ || fail "the window did not maximise"
  maxed=$(e2e_wait_settled "$win")
  [ "$maxed" != "$moved" ] || fail "maximising did not change the geometry"
  close_app "$win"
  cmp "$E2E_TMP/moved.ini" "$APP_DIR/QZ.ini" || fail "closed while maximised, QZ.ini is not the normal geometry"
}

part_readonly() {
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
  wait_saved "$win" "7200 4500 1200 900"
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
  wait_saved "$win" "7200 4500 1200 900"
  xdotool windowsize "$win" 400 250
  e2e_wait_settled "$win" >/dev/null
  close_app "$win"
  cmp "$E2E_TMP/saved.ini" "$APP_DIR/QZ.ini" || fail "a failed write damaged QZ.ini"
  ls -A "$APP_DIR" | cmp -s - "$E2E_TMP/files.before" || fail "a failed write left a file behind: $(ls -A "$APP_DIR")"
}

e2e_start_display
"part_$part"
echo "ok"
