#!/usr/bin/env bash
# Another program replaces list.dat after Brevlo saved a record and before
# it ends (a sync tool bringing in another machine's file). At the end
# Brevlo keeps its own records as list.dat.brevlo-<date>-<time> beside it
# and says so in a message; list.dat stays as the other program left it.
# The case to run is the argument: `replaced` (by another file, the
# default), or list.dat turned into a `folder` or a named pipe (`fifo`),
# which hold none of Brevlo's records either.
source "$BREVLO_E2E_LIB"
case_name=${1:-replaced}

e2e_write list.dat ' 2 \r\ncat\r\nTom\r\ndog\r\nRex\r\n'
printf ' 3 \r\ncat\r\nTom\r\ndog\r\nRex\r\nbank\r\n12 34\r\n' >"$E2E_TMP/ours"
printf ' 1 \r\nfox\r\nRed\r\n' >"$E2E_TMP/theirs"

copies() { find "$APP_DIR" -maxdepth 1 -name 'list.dat.brevlo-*' | sort; }
# A window titled Brevlo other than the main window $1.
other_box() {
  local w
  for w in $(xdotool search --onlyvisible --name '^Brevlo$' 2>/dev/null || true); do
    [ "$w" = "$1" ] || { echo "$w"; return 0; }
  done
  return 1
}

e2e_start_display
e2e_start_app
main=$(e2e_wait_window Brevlo)
edit=$(e2e_open_edit "$main")
xdotool windowactivate --sync "$edit"
e2e_type_record 'bank' '12 34'
wait_until 'cmp -s "$E2E_TMP/ours" "$APP_DIR/list.dat"' "the record was not saved"
xdotool key Escape
main=$(e2e_wait_window Brevlo)

# What the other program leaves in list.dat's place, and a test of it.
case "$case_name" in
  replaced)
    cp "$E2E_TMP/theirs" "$APP_DIR/list.dat.tmp-other"
    mv "$APP_DIR/list.dat.tmp-other" "$APP_DIR/list.dat"
    left_alone() { cmp -s "$E2E_TMP/theirs" "$APP_DIR/list.dat"; }
    ;;
  folder)
    rm "$APP_DIR/list.dat"
    mkdir "$APP_DIR/list.dat"
    left_alone() { [ -d "$APP_DIR/list.dat" ] && [ -z "$(ls -A "$APP_DIR/list.dat")" ]; }
    ;;
  fifo)
    rm "$APP_DIR/list.dat"
    mkfifo "$APP_DIR/list.dat"
    left_alone() { [ -p "$APP_DIR/list.dat" ]; }
    ;;
  *) fail "no such case: $case_name" ;;
esac

e2e_close_window "$main"
wait_until 'other_box "$main" >/dev/null' "no message at the end"
box=$(other_box "$main")
[ "$(copies | wc -l)" = 1 ] || fail "not one copy of Brevlo's records: $(copies)"
copy=$(copies)
cmp "$E2E_TMP/ours" "$copy" || fail "the copy does not hold Brevlo's records: $(od -c "$copy" | head)"
left_alone || fail "list.dat is no longer as the other program left it"
xdotool windowactivate --sync "$box"
xdotool key Return
e2e_wait_exit 10
left_alone || fail "list.dat changed at the end"
cmp "$E2E_TMP/ours" "$copy" || fail "the copy changed"
[ -z "$(find "$APP_DIR" -maxdepth 1 -name 'list.dat.changed-*')" ] || fail "a .changed copy was made"
echo "ok"
