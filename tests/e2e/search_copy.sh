#!/usr/bin/env bash
# A person types into the search box, moves into the result list and selects
# lines with the keys and the mouse; each time the clipboard, read from
# outside while the program runs, holds exactly that record's data.
source "$BREVLO_E2E_LIB"

# Five records, in UTF-8 with CR LF line ends.
e2e_write list.dat ' 5 \r\nAnna\r\nStraße 5 — Köln\r\nBank\r\nIBAN DE12 3456 7890\r\ncat\r\nTom\r\nÄRGER\r\nnichts\r\nbanana split\r\n  dessert, with "quotes"  \r\n'

e2e_start_display
e2e_start_app
win=$(e2e_wait_window Brevlo)
xdotool windowactivate --sync "$win"

# The search box has the focus: "an" lists Anna, Bank and banana split.
xdotool type --delay 40 an
xdotool key Tab
xdotool key Down
e2e_expect_clipboard 'Straße 5 — Köln'
xdotool key Down
e2e_expect_clipboard 'IBAN DE12 3456 7890'
xdotool key Down
e2e_expect_clipboard '  dessert, with "quotes"  '
xdotool key Up
e2e_expect_clipboard 'IBAN DE12 3456 7890'
# The first letter of a line selects it.
xdotool key a
e2e_expect_clipboard 'Straße 5 — Köln'
xdotool key Down

# The mouse on the first line. The window's client area is 204 pixels
# high as designed (3060 twips), so what lies above it is the menu bar;
# the list's first line begins 88 pixels (1320 twips) below the menu bar.
e2e_expect_clipboard 'IBAN DE12 3456 7890'
height=$(xdotool getwindowgeometry --shell "$win" | sed -n 's/^HEIGHT=//p')
menu=$((height - 204))
[ "$menu" -gt 0 ] && [ "$menu" -lt 60 ] || fail "unexpected window height $height"
xdotool mousemove --window "$win" 60 $((menu + 88 + 7)) click 1
e2e_expect_clipboard 'Straße 5 — Köln'

# Back in the search box (which selects its text on entry, so End first),
# a longer text narrows the list to one line.
xdotool key shift+Tab End
xdotool type --delay 40 a
xdotool key Tab Down
e2e_expect_clipboard '  dessert, with "quotes"  '

e2e_close_window "$win"
e2e_wait_exit 10
echo "ok"
