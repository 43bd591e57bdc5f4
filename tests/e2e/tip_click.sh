#!/usr/bin/env bash
# The tooltip that shows the whole of a line too long for the list lies
# below the pointer, over the lines after that line; a click on one of
# them while the tip shows copies that line, first time.
source "$BREVLO_E2E_LIB"

long=$(printf 'word%.0s ' $(seq 1 60))
records=' 10 \r\n'
records+="alpha1\r\n$long\r\n"
for i in 2 3 4 5 6 7 8 9 10; do records+="alpha$i\r\ndata $i\r\n"; done
e2e_write list.dat "$records"

e2e_start_display
e2e_start_app
win=$(e2e_wait_window Brevlo)
xdotool windowactivate --sync "$win"
xdotool type --delay 40 a

# The list's first line begins 88 pixels (1320 twips) below the menu bar.
menu=$(e2e_menu_height "$win")

# Rests the pointer on the first line until its tip shows; prints the
# middle of the tip's window on the screen, "x y".
tip_middle() {
  local i
  for i in $(e2e_polls 100); do
    # A small move, then a rest: the tip comes after the pointer rests.
    xdotool mousemove --window "$win" $((60 + i % 2)) $((menu + 88 + 7))
    for _ in $(seq 1 40); do
      e2e_other_window_middle "$win" && return 0
      sleep 0.05
    done
  done
  fail "no tooltip showed the first line whole"
}

read -r x y <<<"$(tip_middle)"
step "a click on the tip over the lines below the first"
xdotool mousemove "$x" "$y" click 1
got=""
for i in $(e2e_polls 50); do
  got=$(xclip -o -selection clipboard 2>/dev/null || true)
  [[ $got =~ ^data\ ([0-9]+)$ ]] && [ "${BASH_REMATCH[1]}" -gt 1 ] && break
  sleep 0.1
done
[[ $got =~ ^data\ ([0-9]+)$ ]] && [ "${BASH_REMATCH[1]}" -gt 1 ] ||
  fail "the click on the tip copied no line below the first: the clipboard holds '${got:0:40}'"

e2e_close_window "$win"
e2e_wait_exit 10
echo "ok"
