#!/usr/bin/env bash
# The instruction viewer and the about box ask the window manager for a
# border and a title bar only, and for moving alone (_MOTIF_WM_HINTS, as
# xprop reads it: decorations and functions given, moving, border and
# title), so that a window manager that follows the hint draws no close,
# minimise or maximise button. Each moves by its title bar, stays where
# the user moved it while it is open, and comes back centred when opened
# anew. Where a window manager still offers a close (openbox keeps its
# buttons whatever the hint says), it closes the window as Ok does, and
# the program goes on.
source "$BREVLO_E2E_LIB"

# The hint's five numbers: flags 3 (functions and decorations), functions
# 4 (move), decorations 10 (border and title), no input mode, no status.
want_hints='0x3, 0x4, 0xa, 0x0, 0x0'
hints_of() { xprop -id "$1" _MOTIF_WM_HINTS 2>/dev/null | sed -n 's/^_MOTIF_WM_HINTS([^)]*) = //p'; }

# "x y" of the window's outer corner: its client area less the frame.
corner_of() {
  local info ext l r t b
  info=$(xwininfo -id "$1")
  ext=$(xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= //p' | tr -d ' ')
  IFS=, read -r l r t b <<<"${ext:-0,0,0,0}"
  echo $(($(awk '/Absolute upper-left X/{print $4}' <<<"$info") - l)) \
    $(($(awk '/Absolute upper-left Y/{print $4}' <<<"$info") - t))
}


# Drags window $1 by its title bar 60 pixels right and 40 down, as a user
# does, and waits until it has moved there.
drag_by_title() {
  local id=$1 what=$2 x y i
  read -r x y <<<"$(corner_of "$id")"
  xdotool mousemove $((x + 60)) $((y + 8)) mousedown 1
  xdotool mousemove $((x + 90)) $((y + 28))
  xdotool mousemove $((x + 120)) $((y + 48)) mouseup 1
  wait_until '[ "$(corner_of "$id")" = "$((x + 60)) $((y + 40))" ]' \
    "$what did not move by its title bar: at $(corner_of "$id"), from $x $y"
}

e2e_start_display
e2e_start_app
main=$(e2e_wait_window Brevlo)

# open_viewer and open_about print the window's id.
open_viewer() {
  xdotool windowactivate --sync "$main" key F1
  e2e_wait_window "Brevlo Help"
}
open_about() {
  e2e_menu "$main" h a
  e2e_wait_window "About Brevlo"
}

for what in viewer about; do
  if [ "$what" = viewer ]; then title="Brevlo Help"; else title="About Brevlo"; fi
  step "$what: the hint"
  id=$(open_$what)
  [ "$(hints_of "$id")" = "$want_hints" ] || fail "$what asks for '$(hints_of "$id")', not '$want_hints'"
  e2e_wait_centred "$id"

  step "$what: moved by its title bar, it stays there while open"
  drag_by_title "$id" "$what"
  moved=$(corner_of "$id")
  again=$(open_$what)
  [ "$again" = "$id" ] || fail "a second $what opened"
  [ "$(corner_of "$id")" = "$moved" ] || fail "$what moved back to $(corner_of "$id") from $moved"

  step "$what: the window manager's close closes it as Ok does"
  e2e_close_window "$id"
  e2e_wait_window_gone "$title"
  kill -0 "$APP_PID" 2>/dev/null || fail "the program ended with the $what"

  step "$what: opened anew, centred again, with the same hint"
  id=$(open_$what)
  e2e_wait_centred "$id"
  [ "$(hints_of "$id")" = "$want_hints" ] || fail "$what, opened anew, asks for '$(hints_of "$id")'"
  xdotool windowactivate --sync "$id" key Return
  e2e_wait_window_gone "$title"
done

e2e_close_window "$main"
e2e_wait_exit 10
echo "ok"
