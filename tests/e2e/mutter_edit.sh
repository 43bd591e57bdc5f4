#!/usr/bin/env bash
# The edit window under mutter, GNOME's window manager and compositor on
# X11: opened with Alt+E and closed with Esc again and again, each time its
# controls are on the screen, not the desktop showing through an empty
# window. What is on the screen is read from the root window, which holds
# what the compositor drew; it is compared with the window's own contents.
# BREVLO_MUTTER_OPENINGS sets how many openings (default 50); with
# BREVLO_MUTTER_COUNT=1 every opening is tried and the blank ones counted.
source "$BREVLO_E2E_LIB"
source "$(dirname "$BREVLO_E2E_LIB")/images.sh"

openings=${BREVLO_MUTTER_OPENINGS:-50}
count_only=${BREVLO_MUTTER_COUNT:-}

e2e_write list.dat ' 2 \r\ncat\r\nTom\r\ndog\r\nRex\r\n'

e2e_start_display
# mutter takes openbox's place; it needs a session bus of its own.
kill "$E2E_WM_PID" 2>/dev/null || true
wait "$E2E_WM_PID" 2>/dev/null || true
bus="$XDG_RUNTIME_DIR/bus"
dbus-daemon --session --nofork --nopidfile --address="unix:path=$bus" >"$E2E_TMP/dbus.log" 2>&1 &
E2E_PIDS+=($!)
wait_until '[ -S "$bus" ]' "the session bus did not start"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$bus"
mutter --x11 --replace --sm-disable >"$E2E_TMP/mutter.log" 2>&1 &
E2E_PIDS+=($!)
# The harness watches the window manager while it waits for windows.
E2E_WM_PID=$!
mutter_up() {
  local check
  check=$(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | sed -n 's/.*window id # //p')
  [ -n "$check" ] && xprop -id "$check" _NET_WM_NAME 2>/dev/null | grep -q '"Mutter"'
}
wait_until mutter_up "mutter did not start: $(tail -n 5 "$E2E_TMP/mutter.log")"

e2e_start_app
main=$(e2e_wait_window Brevlo)
# The pointer away from the windows, where a hovered control would draw
# itself again.
xdotool mousemove 2 2

# True when the screen shows the window $1's client area as the window
# itself holds it (what the compositor put on the screen against the
# window's own contents), and that is a drawn form, not one plain fill.
drawn() {
  e2e_image_of "$1" "$E2E_TMP/own.ppm" && e2e_screen_image_of "$1" "$E2E_TMP/screen.ppm" &&
    e2e_same_image "$E2E_TMP/own.ppm" "$E2E_TMP/screen.ppm" 2000 >/dev/null
}

# Waits for the edit window's contents on the screen; gives up after about
# 5 s, far longer than a drawing takes, while a blank window stays blank
# until something makes it draw again.
shown_drawn() {
  local i
  for i in $(seq 1 25); do
    drawn "$1" && { [ -z "$count_only" ] || echo "drawn at poll $i" >&2; return 0; }
    sleep 0.2
  done
  return 1
}

blank=0
for n in $(seq 1 "$openings"); do
  if [ -n "${BREVLO_MUTTER_FAST:-}" ]; then
    xdotool key --clearmodifiers alt+e
    edit=$(e2e_wait_window 'Edit Data Form')
  else
    edit=$(e2e_open_edit "$main")
  fi
  if ! shown_drawn "$edit"; then
    blank=$((blank + 1))
    cp "$E2E_TMP/screen.ppm" "$E2E_TMP/blank-$n.ppm" 2>/dev/null || true
    [ -n "$count_only" ] || fail "opening $n of the edit window left it blank on the screen"
  fi
  [ -n "${BREVLO_MUTTER_FAST:-}" ] || xdotool windowactivate --sync "$edit" 2>/dev/null || true
  xdotool key Escape
  main=$(e2e_wait_window Brevlo)
  [ -n "${BREVLO_MUTTER_FAST:-}" ] || wait_until '! visible "Edit Data Form"' "the edit window stayed open"
done
echo "blank openings: $blank of $openings"
[ "$blank" -eq 0 ] || fail "$blank of $openings openings of the edit window were blank"

e2e_close_window "$main"
e2e_wait_exit 10
echo "ok"
