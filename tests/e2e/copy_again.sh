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
windows=$( (xdotool search --onlyvisible --pid "$APP_PID" 2>/dev/null || true) | wc -l)
xdotool mousemove --window "$win" 60 "$line2" click 1

# The note: one more window of the program, which goes by itself. It is
# looked for at once, since it shows only for a moment.
shown=
for i in $(seq 1 60); do
  n=$( (xdotool search --onlyvisible --pid "$APP_PID" 2>/dev/null || true) | wc -l)
  [ "$n" -gt "$windows" ] && { shown=yes; break; }
  sleep 0.05
done
[ -n "$shown" ] || fail "no note said that the data was copied"
e2e_expect_clipboard 'second'
gone=
for i in $(seq 1 80); do
  n=$( (xdotool search --onlyvisible --pid "$APP_PID" 2>/dev/null || true) | wc -l)
  [ "$n" -le "$windows" ] && { gone=yes; break; }
  sleep 0.1
done
[ -n "$gone" ] || fail "the note stayed"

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
