#!/usr/bin/env bash
# A second click on the selected result line copies its data again after
# another program took the clipboard; a short-lived note at the line says
# it was copied; Esc in the search box empties it, and so the list.
source "$BREVLO_E2E_LIB"

e2e_write list.dat ' 2 \r\nAnna\r\nfirst\r\nBank\r\nsecond\r\n'

e2e_start_display
e2e_start_app
win=$(e2e_wait_window Brevlo)
xdotool windowactivate --sync "$win"
xdotool type --delay 40 an

# The list's first line begins 88 pixels (1320 twips) below the menu bar,
# which is what lies above the designed 204-pixel client area.
height=$(xdotool getwindowgeometry --shell "$win" | sed -n 's/^HEIGHT=//p')
menu=$((height - 204))
[ "$menu" -gt 0 ] && [ "$menu" -lt 60 ] || fail "unexpected window height $height"
line2=$((menu + 88 + 7 + 16))
# The note shows for a moment only, which a poll can step over: the
# server's own reports of each window mapped and unmapped are read instead.
xev -root -event substructure -event property >"$E2E_TMP/xev.log" 2>&1 &
E2E_PIDS+=($!)
# xev listens once it reports a change of a property of the root.
wait_until 'xprop -root -f _BREVLO_E2E_SYNC 8s -set _BREVLO_E2E_SYNC 1; grep -q _BREVLO_E2E_SYNC "$E2E_TMP/xev.log"' \
  "xev did not report the root's changes"
from=$(wc -l <"$E2E_TMP/xev.log")
# The windows that went $1 (MapNotify, UnmapNotify) since the click, one id
# a line; a mapped one only when it is an override-redirect one, as a note is.
reported() {
  tail -n +"$((from + 1))" "$E2E_TMP/xev.log" | awk -v what="$1" '
    $1 == what { getline; if (what != "MapNotify" || / override YES/) { sub(/.* window /, ""); sub(/,.*/, ""); print } }'
}
xdotool mousemove --window "$win" 60 "$line2" click 1

# The note: a window of the program that shows over the others, and goes
# by itself.
wait_until '[ -n "$(reported MapNotify)" ]' "no note said that the data was copied"
note=$(reported MapNotify | head -n1)
xprop -id "$note" _NET_WM_PID | grep -q "= $APP_PID\$" || fail "the window shown is not the program's: $(xprop -id "$note")"
e2e_expect_clipboard 'second'
wait_until 'reported UnmapNotify | grep -qx "$note"' "the note stayed"

# Another program takes the clipboard; the same line, clicked again,
# copies again.
printf 'elsewhere' | xclip -selection clipboard
e2e_expect_clipboard 'elsewhere'
xdotool mousemove --window "$win" 60 "$line2" click 1
e2e_expect_clipboard 'second'

# Esc in the search box empties it (End first: the box selects its text
# when tabbed into, and typing would replace it anyway): "b" alone then
# lists Bank, where "anb" would list nothing.
xdotool key shift+Tab End Escape
xdotool type --delay 40 b
printf 'elsewhere' | xclip -selection clipboard
e2e_expect_clipboard 'elsewhere'
xdotool key Tab Down
e2e_expect_clipboard 'second'

e2e_close_window "$win"
e2e_wait_exit 10
echo "ok"
