#!/usr/bin/env bash
# The keyboard alone: arrows sent faster than a line's copy ends copy the
# line they end on; Enter and Ctrl+C on the chosen result line copy its
# data again after another program took the clipboard, and Ctrl+F goes
# back from the list to the search box with its text selected, so that
# typing starts a new search.
source "$BREVLO_E2E_LIB"

e2e_write list.dat ' 3 \r\nAnna\r\nfirst\r\nBank\r\nsecond\r\ncat\r\nthird\r\n'

e2e_start_display
e2e_start_app
win=$(e2e_wait_window Brevlo)
xdotool windowactivate --sync "$win"
xdotool type --delay 40 an

# Two Downs sent at once: the second comes while the first line's copy
# lets pending events run, and the clipboard must still end with the
# second line's data. Ctrl+F and the search typed anew leave the list
# with no line selected for the next round.
for round in 1 2 3 4 5; do
  step "Tab Down Down at once, round $round"
  xdotool key --delay 0 Tab Down Down
  e2e_expect_clipboard 'second'
  xdotool key ctrl+f
  xdotool type --delay 40 an
  printf 'elsewhere' | xclip -selection clipboard
  e2e_expect_clipboard 'elsewhere'
done
xdotool key Tab Down Down
e2e_expect_clipboard 'second'
# A copy that a later one overtook must not write after it: the clipboard
# keeps the selected line's data once the keys are handled.
sleep 0.5  # nothing to poll for: the clipboard must stay as it is
got=$(timeout 10 xclip -o -selection clipboard 2>/dev/null || true)
[ "$got" = second ] || fail "the clipboard went on to '$got' after 'second'"

for key in Return KP_Enter ctrl+c; do
  step "$key copies the line again"
  printf 'elsewhere' | xclip -selection clipboard
  e2e_expect_clipboard 'elsewhere'
  xdotool key "$key"
  e2e_expect_clipboard 'second'
done

step "Ctrl+F, then typing, searches anew"
xdotool key ctrl+f
xdotool type --delay 40 cat
xdotool key Tab Down
e2e_expect_clipboard 'third'

e2e_close_window "$win"
e2e_wait_exit 10
echo "ok"
