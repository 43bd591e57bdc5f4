#!/usr/bin/env bash
# A Wayland session without X: only WAYLAND_DISPLAY is set. Brevlo starts
# on Qt's Wayland plugin, under Weston's headless compositor, and its main
# window appears there (seen in the protocol the program speaks).
source "$BREVLO_E2E_LIB"

e2e_private_folders
unset DISPLAY QT_QPA_PLATFORM
socket=brevlo-e2e

weston --backend=headless-backend.so --socket="$socket" --idle-time=0 --no-config \
  >"$E2E_TMP/weston.log" 2>&1 &
E2E_PIDS+=($!)
wait_until '[ -S "$XDG_RUNTIME_DIR/$socket" ]' "weston did not start: $(tail -n 5 "$E2E_TMP/weston.log")"
export WAYLAND_DISPLAY=$socket

step "the program starts on Wayland and shows its window"
WAYLAND_DEBUG=client "$APP_DIR/brevlo" >"$E2E_TMP/app.log" 2>&1 &
APP_PID=$!
E2E_PIDS+=($APP_PID)
wait_until 'grep -q "xdg_toplevel@[0-9]*\.set_title(\"Brevlo\")" "$E2E_TMP/app.log"' \
  "no Wayland window titled Brevlo appeared"
sleep 1
kill -0 "$APP_PID" 2>/dev/null || fail "the program ended on its own"
! grep -q "Could not load the Qt platform plugin" "$E2E_TMP/app.log" || fail "a platform plugin failed"

kill "$APP_PID"
e2e_wait_exit 10
echo "ok"
