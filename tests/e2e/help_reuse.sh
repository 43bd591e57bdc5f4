#!/usr/bin/env bash
# The instruction viewer and the about box come back when asked for again
# after the user has minimised them: F1 and "&About" leave them in the
# normal state and active. A message raised while the viewer is open is
# stacked above it, never hidden under the window that stays on top. Every
# window of the program carries the program's icon, and the viewer and the
# about box open at their designed size, centred by their own frame. Run
# under the default frame and under a thick title bar.
source "$BREVLO_E2E_LIB"

# The ICCCM state of a window: Normal or Iconic.
wm_state() { xprop -id "$1" WM_STATE 2>/dev/null | sed -n 's/^[[:space:]]*window state: //p'; }
active_window() { printf '%d' "$(xprop -root _NET_ACTIVE_WINDOW | sed -n 's/.*# //p' | cut -d, -f1)"; }
# The window's place in the stacking order, counted from the bottom.
stack_place() {
  local n=0 w
  for w in $(xprop -root _NET_CLIENT_LIST_STACKING | sed -n 's/.*# //p' | tr ',' ' '); do
    n=$((n + 1))
    [ $((w)) = "$1" ] && { echo "$n"; return 0; }
  done
}
# The window carries the program's icon from 16 to 128 pixels (Qt hands
# the window manager sizes up to 128).
has_icon() {
  local sizes
  sizes=$(xprop -id "$1" _NET_WM_ICON 2>/dev/null | grep -ao 'Icon ([0-9]* x [0-9]*)' | tr -d '\n' || true)
  [ "$sizes" = "Icon (16 x 16)Icon (22 x 22)Icon (24 x 24)Icon (32 x 32)Icon (48 x 48)Icon (64 x 64)Icon (128 x 128)" ]
}


e2e_start_display
e2e_start_app
main=$(e2e_wait_window Brevlo)
has_icon "$main" || fail "the main window has no icon of the program"

step "viewer"
xdotool windowactivate --sync "$main" key F1
help=$(e2e_wait_window "Brevlo Help")
has_icon "$help" || fail "the viewer has no icon of the program"
e2e_wait_centred "$help" 520 396
wait_until '[ "$(wm_state "$help")" = Normal ]' "the viewer is not shown"
xdotool windowminimize --sync "$help"
wait_until '[ "$(wm_state "$help")" = Iconic ]' "the viewer did not minimise"
xdotool windowactivate --sync "$main" key F1
wait_until '[ "$(wm_state "$help")" = Normal ]' "F1 left the viewer $(wm_state "$help")"
wait_until '[ "$(active_window)" = "$help" ]' "F1 did not activate the viewer"
[ "$(xdotool search --onlyvisible --name '^Brevlo Help$' | wc -l)" = 1 ] || fail "a second viewer opened"

step "about box"
e2e_menu "$main" h a
about=$(e2e_wait_window "About Brevlo")
has_icon "$about" || fail "the about box has no icon of the program"
e2e_wait_centred "$about" 463 212
xdotool windowminimize --sync "$about"
wait_until '[ "$(wm_state "$about")" = Iconic ]' "the about box did not minimise"
e2e_menu "$main" h a
wait_until '[ "$(wm_state "$about")" = Normal ]' "\"&About\" left the box $(wm_state "$about")"
wait_until '[ "$(active_window)" = "$about" ]' "\"&About\" did not activate the box"
xdotool windowactivate --sync "$about" key Return
e2e_wait_window_gone "About Brevlo"

step "message above the viewer"
# The edit window's own Help shows the viewer over it; Enter with an empty
# handle box then raises its message.
xdotool windowactivate --sync "$main" key --clearmodifiers alt+e
edit=$(e2e_wait_window "Edit Data Form")
has_icon "$edit" || fail "the edit window has no icon of the program"
xdotool windowactivate --sync "$edit" key --clearmodifiers alt+h
wait_until '[ "$(active_window)" = "$help" ]' "the edit window's Help did not bring the viewer"
xdotool windowactivate --sync "$edit" key Return
message=$(e2e_wait_window Error)
has_icon "$message" || fail "the message has no icon of the program"
wait_until '[ -n "$(stack_place "$message")" ] && [ "$(stack_place "$message")" -gt "$(stack_place "$help")" ]' \
  "the message is stacked under the viewer: $(xprop -root _NET_CLIENT_LIST_STACKING), message $message, viewer $help"
# The viewer is activated again, as a click on it would: the message stays
# above it.
xdotool windowactivate "$help" 2>/dev/null || true
sleep 0.3  # nothing to poll for: the order must stay as it is
[ "$(stack_place "$message")" -gt "$(stack_place "$help")" ] || fail "the viewer went over the message"
xdotool windowactivate --sync "$message" key Return
e2e_wait_window_gone Error
xdotool windowactivate --sync "$edit" key Escape
e2e_wait_window_gone "Edit Data Form"
xdotool windowactivate --sync "$help" key Return
e2e_wait_window_gone "Brevlo Help"
main=$(e2e_wait_window Brevlo)
e2e_close_window "$main"
e2e_wait_exit 10
echo "ok"
