#!/usr/bin/env bash
# "&Print" on a machine without a default printer: the program is given a
# print server of its own that does not exist (CUPS_SERVER), so it finds no
# printer whatever this machine has, and no page can reach a real queue.
# It says "Printing Error" and goes on running; an empty list says "Sorry!".
source "$BREVLO_E2E_LIB"

export CUPS_SERVER="$E2E_TMP/no-print-server.sock"
unset PRINTER LPDEST
e2e_write list.dat ' 1 \r\ncat\r\nTom\r\n'

e2e_start_display
e2e_start_app
win=$(e2e_wait_window Brevlo)

# Nothing listed yet: "Sorry!".
xdotool windowactivate --sync "$win" key --clearmodifiers alt+p
sorry=$(e2e_wait_window 'Sorry!')
xdotool windowactivate --sync "$sorry" key Return
e2e_wait_window_gone 'Sorry!'

# One line listed: no printer, so the printing error.
xdotool windowactivate --sync "$win"
xdotool type --delay 40 cat
xdotool key --clearmodifiers alt+p
error=$(e2e_wait_window 'Printing Error')
xdotool windowactivate --sync "$error" key Return
e2e_wait_window_gone 'Printing Error'

# The program goes on: the search still works.
xdotool windowactivate --sync "$win" key Tab Down
e2e_expect_clipboard 'Tom'
e2e_close_window "$win"
e2e_wait_exit 10
echo "ok"
