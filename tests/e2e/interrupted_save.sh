#!/usr/bin/env bash
# Brevlo was killed in the middle of a save, after it had swapped its new
# list.dat into place and before it kept the file it swapped out, another
# program's version, which still lies under the save's swap name. The next
# start keeps that version as list.dat.changed-<date>-<time>, says so in a
# message before the main window, and loads list.dat as the save left it.
source "$BREVLO_E2E_LIB"

e2e_write list.dat ' 2 \r\ncat\r\nTom\r\ndog\r\nRex\r\n'
e2e_write list.dat.brevlo-swap-Ab12Cd ' 1 \r\nfox\r\nRed\r\n'
printf ' 1 \r\nfox\r\nRed\r\n' >"$E2E_TMP/theirs"
printf ' 2 \r\ncat\r\nTom\r\ndog\r\nRex\r\n' >"$E2E_TMP/ours"

copies() { find "$APP_DIR" -maxdepth 1 -name 'list.dat.changed-*' | sort; }

e2e_start_display
e2e_start_app
box=$(e2e_wait_window Brevlo)
xprop -id "$box" _NET_WM_WINDOW_TYPE | grep -q _NET_WM_WINDOW_TYPE_DIALOG \
  || fail "the first window is not the message: $(xprop -id "$box" _NET_WM_WINDOW_TYPE)"
[ "$(copies | wc -l)" = 1 ] || fail "not one copy of the swapped-out file: $(copies)"
copy=$(copies)
cmp "$E2E_TMP/theirs" "$copy" || fail "the copy does not hold the other program's file"
[ ! -e "$APP_DIR/list.dat.brevlo-swap-Ab12Cd" ] || fail "the swap name is still there"
[ "$(stat -c %a "$copy")" = 600 ] || fail "the copy is not the owner's alone: $(stat -c %a "$copy")"
xdotool windowactivate --sync "$box"
xdotool key Return

# The main window comes next, with the records of list.dat.
wait_until '! (xdotool search --onlyvisible --name "^Brevlo\$" 2>/dev/null || true) | grep -qx "$box"' \
  "the message stayed"
main=$(e2e_wait_window Brevlo)
xprop -id "$main" _NET_WM_WINDOW_TYPE | grep -q _NET_WM_WINDOW_TYPE_DIALOG && fail "a second message appeared"
e2e_close_window "$main"
e2e_wait_exit 10
cmp "$E2E_TMP/ours" "$APP_DIR/list.dat" || fail "list.dat changed"
cmp "$E2E_TMP/theirs" "$copy" || fail "the copy changed"
echo "ok"
