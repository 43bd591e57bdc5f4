#!/usr/bin/env bash
# At the very first start (no QZ.ini) the window manager's frame is known
# only after the window is shown; the result list still reaches down to
# where it belongs, laid out for the client area whatever the frame.
source "$BREVLO_E2E_LIB"

records=""
for i in $(seq -w 1 40); do records+="r$i\r\nd$i\r\n"; done
e2e_write list.dat " 40 \r\n$records"

e2e_start_display
e2e_start_app
win=$(e2e_wait_window Brevlo)
xdotool windowactivate --sync "$win"
xdotool type --delay 40 r

# The window without the frame, and the frame around it.
height=$(xwininfo -id "$win" | sed -n 's/^ *Height: *//p')
extents=$(xprop -id "$win" _NET_FRAME_EXTENTS | sed -n 's/.*= *//p' | tr -d ' ')
IFS=, read -r _ _ ftop fbottom <<<"$extents"
[ -n "$fbottom" ] || fail "no frame extents: $extents"
outer=$((height + ftop + fbottom))
# The client area below the menu bar is its designed 204 pixels high
# (3060 twips); the list starts 88 pixels into it (1320 twips) and is
# the client height plus the frame allowance of 690 twips, less 2120
# twips, high (15 twips a pixel).
menu=$((height - 204))
list_height=$(( (204 * 15 + 690 - 2120 + 7) / 15 ))
bottom=$((menu + 88 + list_height))

# A click just above the list's lower edge lands on a line.
xdotool mousemove --window "$win" 60 $((bottom - 4)) click 1
for i in $(e2e_polls 50); do
  got=$(xclip -o -selection clipboard 2>/dev/null || true)
  case "$got" in d[0-9][0-9]) break ;; esac
  sleep 0.1
done
case "$got" in
  d[0-9][0-9]) ;;
  *) fail "a click at the list's lower edge (y=$((bottom - 4)), outer height $outer) copied '$got'" ;;
esac

e2e_close_window "$win"
e2e_wait_exit 10
echo "ok"
