#!/usr/bin/env bash
# A program that cannot find its own folder (here: the folder was removed
# after the program file was opened, so the system reports its path as
# deleted) says so in a message and ends when it is closed, having created
# no file anywhere: no other folder ever stands in for its own.
source "$BREVLO_E2E_LIB"

WORK="$E2E_TMP/work"
mkdir -p "$WORK"
exec 7<"$APP_DIR/brevlo"
rm -rf "$APP_DIR"

e2e_start_display
(cd "$WORK" && exec "/proc/$BASHPID/fd/7") >"$E2E_TMP/app.log" 2>&1 &
APP_PID=$!
E2E_PIDS+=($APP_PID)
exec 7<&-

box=$(e2e_wait_window Brevlo)
xprop -id "$box" _NET_WM_WINDOW_TYPE | grep -q _NET_WM_WINDOW_TYPE_DIALOG \
  || fail "a window opened that is not the message: $(xprop -id "$box" _NET_WM_WINDOW_TYPE)"
[ "$(xdotool search --onlyvisible --pid "$APP_PID" 2>/dev/null | wc -l)" = 1 ] || fail "more than the message opened"
xdotool windowactivate --sync "$box"
xdotool key Return
e2e_wait_exit 10
[ ! -e "$APP_DIR" ] || fail "the removed program folder was made again: $(ls -A "$APP_DIR")"
[ -z "$(ls -A "$WORK")" ] || fail "files appeared in the working folder: $(ls -A "$WORK")"
echo "ok"
