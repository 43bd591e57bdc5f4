#!/usr/bin/env bash
# What a screen reader hears over AT-SPI, on a private session bus with
# assistive technology switched on as a desktop does when a screen reader
# starts: the controls of the main window, the edit window and the about
# box named by their labels and captions, the windows as windows and
# dialogs, the notice a label that is announced when it appears, and the
# link a link with its address.
source "$BREVLO_E2E_LIB"
probe=$(dirname "$BREVLO_E2E_LIB")/atspi_probe.py

e2e_write list.dat ' 1 \r\nAnna\r\nfirst\r\n'
e2e_start_display
dbus-daemon --session --nofork --address="unix:path=$E2E_TMP/bus" --print-address=3 3>"$E2E_TMP/bus.address" \
  >"$E2E_TMP/dbus.log" 2>&1 &
E2E_PIDS+=($!)
wait_until '[ -s "$E2E_TMP/bus.address" ]' "the session bus did not start"
export DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$E2E_TMP/bus.address")
gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus \
  --method org.freedesktop.DBus.Properties.Set org.a11y.Status IsEnabled '<true>' >/dev/null ||
  fail "assistive technology could not be switched on"
# The bus launcher and the registry it starts end with the session bus.

# Fails unless the probe's tree holds the line $1 exactly.
expect_line() {
  grep -qxF -- "$1" "$E2E_TMP/tree.txt" || { cat "$E2E_TMP/tree.txt" >&2; fail "not seen: $1"; }
}

e2e_start_app
main=$(e2e_wait_window Brevlo)
xdotool windowactivate --sync "$main"

step "the main window"
/usr/bin/python3 "$probe" tree >"$E2E_TMP/tree.txt"
w='frame|Brevlo'
expect_line "$w"
expect_line "$w > text|Search for|$(printf '%s' 'Type to search; "Edit Data" adds records')"
expect_line "$w > list|Records found|"
expect_line "$w > panel|Search|"
for option in Handle Data Both; do expect_line "$w > radio button|$option|"; done
expect_line "$w > label|No matches found!|"
! grep -q "> text|No matches found!" "$E2E_TMP/tree.txt" || fail "the notice is a text box"

step "the notice is announced when it appears"
/usr/bin/python3 "$probe" showing xdotool type --delay 40 qq >"$E2E_TMP/events.txt"
grep -qxF "showing|label|No matches found!" "$E2E_TMP/events.txt" ||
  { cat "$E2E_TMP/events.txt" >&2; fail "the notice was not announced"; }

step "the about box"
e2e_menu "$main" h a
about=$(e2e_wait_window "About Brevlo")
/usr/bin/python3 "$probe" tree >"$E2E_TMP/tree.txt"
w='dialog|About Brevlo'
expect_line "$w"
expect_line "$w > link|www.brevlo.net|http://www.brevlo.net"
expect_line "$w > push button|Ok|"
xdotool windowactivate --sync "$about" key Return
e2e_wait_window_gone "About Brevlo"

step "the edit window"
edit=$(e2e_open_edit "$main")
/usr/bin/python3 "$probe" tree >"$E2E_TMP/tree.txt"
w='frame|Edit Data Form'
expect_line "$w"
expect_line "$w > list|Records|"
expect_line "$w > text|Handle|"
expect_line "$w > text|Data|"
for option in Add Edit Delete; do expect_line "$w > radio button|$option|"; done
expect_line "$w > push button|Close|"

e2e_close_window "$edit"
main=$(e2e_wait_window Brevlo)
e2e_close_window "$main"
e2e_wait_exit 10
echo "ok"
