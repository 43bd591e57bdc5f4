#!/usr/bin/env bash
# A session bus that has stopped answering (its process stopped, as a hung
# desktop leaves it) does not keep the program from starting: the window
# comes up without the bus, the log says why, and the program ends as
# always. Qt alone would wait for the bus without a bound.
source "$BREVLO_E2E_LIB"

e2e_write list.dat ' 1 \r\nAnna\r\nfirst\r\n'
e2e_start_display
dbus-daemon --session --nofork --address="unix:path=$E2E_TMP/bus" --print-address=3 3>"$E2E_TMP/bus.address" \
  >"$E2E_TMP/dbus.log" 2>&1 &
bus=$!
E2E_PIDS+=($bus)
# A stopped process keeps a termination signal waiting: it is let go on
# again at the end, however the test ends, so that it can be ended.
trap 'status=$?; kill -CONT "$bus" 2>/dev/null; (exit $status); e2e_cleanup' EXIT
wait_until '[ -s "$E2E_TMP/bus.address" ]' "the session bus did not start"
export DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$E2E_TMP/bus.address")
gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
  --method org.freedesktop.DBus.GetId >/dev/null || fail "the session bus does not answer before it is stopped"
kill -STOP "$bus"

e2e_start_app
win=$(e2e_wait_window Brevlo)
grep -q 'session bus did not answer' "$E2E_TMP/app.log" || { cat "$E2E_TMP/app.log" >&2; fail "no word of the bus"; }
e2e_close_window "$win"
e2e_wait_exit 10
echo "ok"
