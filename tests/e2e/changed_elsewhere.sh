#!/usr/bin/env bash
# Another program rewrites list.dat while Brevlo runs (as an editor or a
# sync tool does: a new file renamed over it). The next Add keeps that
# program's file as list.dat.changed-<date>-<time> beside list.dat, saves
# Brevlo's records, and tells the user once in a message naming the copy.
source "$BREVLO_E2E_LIB"

e2e_write list.dat ' 2 \r\ncat\r\nTom\r\ndog\r\nRex\r\n'
printf ' 3 \r\ncat\r\nTom\r\ndog\r\nRex\r\nfox\r\nRed\r\n' >"$E2E_TMP/theirs"
printf ' 3 \r\ncat\r\nTom\r\ndog\r\nRex\r\nbank\r\n12 34\r\n' >"$E2E_TMP/ours"
printf ' 4 \r\ncat\r\nTom\r\ndog\r\nRex\r\nbank\r\n12 34\r\neel\r\nEd\r\n' >"$E2E_TMP/ours.later"

copies() { find "$APP_DIR" -maxdepth 1 -name 'list.dat.changed-*' | sort; }

e2e_start_display
e2e_start_app
main=$(e2e_wait_window Brevlo)
edit=$(e2e_open_edit "$main")

# The other program's change.
cp "$E2E_TMP/theirs" "$APP_DIR/list.dat.tmp-other"
mv "$APP_DIR/list.dat.tmp-other" "$APP_DIR/list.dat"

xdotool windowactivate --sync "$edit"
e2e_type_record 'bank' '12 34'

# The message: the only window titled Brevlo while the main window hides,
# a dialog of the edit window. (Its words are checked where they can be
# read, in the edit window's own tests.)
box=$(e2e_wait_window Brevlo DIALOG)
xprop -id "$box" WM_TRANSIENT_FOR | grep -qi "$(printf '0x%x' "$edit")" \
  || fail "the message is not the edit window's: $(xprop -id "$box" WM_TRANSIENT_FOR)"
[ "$(copies | wc -l)" = 1 ] || fail "not one copy of the other program's file: $(copies)"
copy=$(copies)
cmp "$E2E_TMP/theirs" "$copy" || fail "the copy does not hold the other program's file"
xdotool windowactivate --sync "$box"
xdotool key Return
wait_until '! visible Brevlo' "the message stayed"
wait_until 'cmp -s "$E2E_TMP/ours" "$APP_DIR/list.dat"' \
  "list.dat does not hold Brevlo's records: $(od -c "$APP_DIR/list.dat" | head -n 20)"

# Told once: the next change is saved without a word and keeps nothing more.
xdotool windowactivate --sync "$edit"
e2e_type_record 'eel' 'Ed'
wait_until 'cmp -s "$E2E_TMP/ours.later" "$APP_DIR/list.dat"' "the next change was not saved"
sleep 0.3  # nothing to poll for: no message may appear
visible Brevlo && fail "a second message appeared"
[ "$(copies)" = "$copy" ] || fail "another copy was kept: $(copies)"

xdotool key Escape
main=$(e2e_wait_window Brevlo)
e2e_close_window "$main"
e2e_wait_exit 10
cmp "$E2E_TMP/ours.later" "$APP_DIR/list.dat" || fail "list.dat changed at the end"
cmp "$E2E_TMP/theirs" "$copy" || fail "the copy changed"
echo "ok"
