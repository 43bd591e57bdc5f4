#!/usr/bin/env bash
# One program per folder: a second start in the same folder brings the
# running program's window back and active (the main window, or the edit
# window while it is open, or the message it shows) and ends at once
# without changing any file; both starts' records end up in list.dat. A program killed with its lock
# held never blocks the next start, and another installation runs beside.
source "$BREVLO_E2E_LIB"

e2e_write list.dat ' 1 \r\ncat\r\nTom\r\n'
printf ' 3 \r\ncat\r\nTom\r\nbank\r\n12 34\r\nfox\r\nRed\r\n' >"$E2E_TMP/list.expected"

visible_count() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | wc -l; }
active_is() { [ "$(xdotool getactivewindow 2>/dev/null || true)" = "$1" ]; }
# Every file of the program folder with its size, time and bytes' sum.
folder_state() { (cd "$APP_DIR" && find . -type f -printf '%p %s %T@\n' | sort && cat list.dat | md5sum); }

# Starts the program a second time; it must end by itself, successfully,
# leave every file of the folder as it was and never open list.dat.
opens_probe=$(dirname "$BREVLO_E2E_LIB")/opens_of.py
second_start() {
  local before after pid i
  before=$(folder_state)
  rm -f "$E2E_TMP/second.opens"
  /usr/bin/python3 "$opens_probe" "$APP_DIR/list.dat" "$E2E_TMP/second.opens" "$APP_DIR/brevlo" \
    >"$E2E_TMP/second.log" 2>&1 &
  pid=$!
  E2E_PIDS+=($pid)
  for i in $(e2e_polls 150); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$pid" 2>/dev/null && fail "the second start did not end: $(cat "$E2E_TMP/second.log")"
  wait "$pid" || fail "the second start ended with a failure: $(cat "$E2E_TMP/second.log")"
  after=$(folder_state)
  [ "$before" = "$after" ] || fail "the second start changed the folder: $(diff <(echo "$before") <(echo "$after"))"
  [ "$(cat "$E2E_TMP/second.opens")" = 0 ] || fail "the second start opened list.dat $(cat "$E2E_TMP/second.opens") times"
}

e2e_start_display
e2e_start_app
main=$(e2e_wait_window Brevlo)
xdotool windowactivate --sync "$main"

# The main window minimised: the second start brings it back, active.
xdotool windowminimize --sync "$main"
wait_until '[ "$(visible_count Brevlo)" = 0 ]' "the main window did not minimise"
second_start
wait_until '[ "$(visible_count Brevlo)" = 1 ]' "the main window did not come back (or a second one opened)"
wait_until "active_is $main" "the main window did not become active"
[ "$(pgrep -c -f "^$APP_DIR/brevlo\$" || true)" = 1 ] || fail "more than one program runs"

# With the edit window open, the second start brings that one forward.
edit=$(e2e_open_edit "$main")
xdotool windowactivate --sync "$edit"
e2e_type_record 'bank' '12 34'
wait_until 'grep -q bank "$APP_DIR/list.dat"' "the first record was not saved"
xdotool windowminimize --sync "$edit"
wait_until '[ "$(visible_count "Edit Data Form")" = 0 ]' "the edit window did not minimise"
second_start
wait_until '[ "$(visible_count "Edit Data Form")" = 1 ]' "the edit window did not come back"
wait_until "active_is $edit" "the edit window did not become active"
[ "$(visible_count Brevlo)" = 0 ] || fail "the main window showed beside the edit window"

# The focus is back in the handle box: the next record goes in as typed.
e2e_type_record 'fox' 'Red'
wait_until 'cmp -s "$E2E_TMP/list.expected" "$APP_DIR/list.dat"' \
  "list.dat does not hold every record: $(od -c "$APP_DIR/list.dat" | head -n 20)"
xdotool key Escape
main=$(e2e_wait_window Brevlo)
e2e_close_window "$main"
e2e_wait_exit 10
cmp "$E2E_TMP/list.expected" "$APP_DIR/list.dat" || fail "list.dat changed at the end"

# A program killed while it runs leaves its lock; the next start runs.
e2e_start_app
e2e_wait_window Brevlo >/dev/null
kill -9 "$APP_PID"
e2e_wait_exit 10
[ -e "$APP_DIR/.brevlo.lock" ] || fail "the killed program left no lock (the test proves nothing)"
e2e_start_app
main=$(e2e_wait_window Brevlo)

# Another installation is another program: both run side by side.
OTHER_DIR="$E2E_TMP/other-program"
cp -a "$BREVLO_STAGE/." "$OTHER_DIR/"
"$OTHER_DIR/brevlo" >"$E2E_TMP/other.log" 2>&1 &
other_pid=$!
E2E_PIDS+=($other_pid)
wait_until '[ "$(visible_count Brevlo)" = 2 ]' "the other installation's window did not open"
kill -0 "$other_pid" 2>/dev/null || fail "the other installation's program ended"

e2e_close_window "$main"
e2e_wait_exit 10
e2e_close_window "$(xdotool search --onlyvisible --pid "$other_pid" | head -n1)"
wait_until '! kill -0 "$other_pid" 2>/dev/null' "the other installation's program did not end"

# While the first start still shows its message about a damaged list.dat,
# a second start brings that message back, and keeps no copy of its own.
e2e_write list.dat 'cat\r\nTom\r\n'
e2e_start_app
box=$(e2e_wait_window Brevlo DIALOG)
xdotool windowminimize --sync "$box"
wait_until '[ "$(visible_count Brevlo)" = 0 ]' "the message did not minimise"
second_start
wait_until "active_is $box" "the message did not come back active"
[ "$(find "$APP_DIR" -maxdepth 1 -name 'list.dat.damaged-*' | wc -l)" = 1 ] || fail "not one copy of the damaged file"
xdotool key Return
# The message bears the program's name as the main window does: the main
# window is told from it by its type, once the message has gone.
e2e_wait_id_gone "$box"
main=$(e2e_wait_window Brevlo NORMAL)
e2e_close_window "$main"
e2e_wait_exit 10
echo "ok"
