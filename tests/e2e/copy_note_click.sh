#!/usr/bin/env bash
# The note that says a line's data was copied lies over the lines below
# that line; a click on one of them while the note shows copies that line,
# first time, and shows the note again.
source "$BREVLO_E2E_LIB"

records=' 10 \r\n'
for i in 1 2 3 4 5 6 7 8 9 10; do records+="alpha$i\r\ndata $i\r\n"; done
e2e_write list.dat "$records"

e2e_start_display
e2e_start_app
win=$(e2e_wait_window Brevlo)
xdotool windowactivate --sync "$win"
xdotool type --delay 40 a

# The list's first line begins 88 pixels (1320 twips) below the menu bar.
menu=$(e2e_menu_height "$win")
windows=$(e2e_count_windows)

# Waits, polling at once, until the note shows; prints the middle of its
# window on the screen, "x y".
note_middle() {
  local i
  for i in $(seq 1 400); do
    e2e_other_window_middle "$win" && return 0
    sleep 0.01
  done
  fail "no note said that the data was copied ($1)"
}

# Waits until the clipboard holds the data of a line below line $1; prints
# that line's number.
expect_line_below() {
  local got="" i
  for i in $(e2e_polls 50); do
    got=$(xclip -o -selection clipboard 2>/dev/null || true)
    if [[ $got =~ ^data\ ([0-9]+)$ ]] && [ "${BASH_REMATCH[1]}" -gt "$1" ]; then
      echo "${BASH_REMATCH[1]}"
      return 0
    fi
    sleep 0.1
  done
  fail "the click on the note copied nothing: the clipboard holds '$got'"
}

xdotool mousemove --window "$win" 60 $((menu + 88 + 7)) click 1
e2e_expect_clipboard 'data 1'

# The note lies below the line clicked, over the lines after it; a click
# in its middle, while it shows, copies the line under it, and the note
# that follows shows for that line.
copied=1
for round in 1 2; do
  read -r x y <<<"$(note_middle "after line $copied")"
  step "a click on the note over the lines below line $copied"
  xdotool mousemove "$x" "$y" click 1
  copied=$(expect_line_below "$copied")
done

e2e_close_window "$win"
e2e_wait_exit 10
echo "ok"
