#!/usr/bin/env bash
# Over a full record file the program shows its window before it has
# readied what the search reads: a search typed the moment the window shows
# still finds what every record holds, the last one too, and letters
# beyond ASCII match in either case.
source "$BREVLO_E2E_LIB"

# 32,767 records, the most the file holds; the handles of the last two are
# the ones looked for, so a search that saw only part of the records finds
# nothing.
awk 'BEGIN {
  n = 32767
  printf " %d \r\n", n
  for (i = 1; i <= n - 2; i++) printf "handle %d\r\nsome data of record %d\r\n", i, i
  printf "Quokka\r\nfound at the end\r\n"
  printf "ÄRGER im Büro\r\nthe very last record\r\n"
}' >"$APP_DIR/list.dat"

e2e_start_display
e2e_start_app
win=$(e2e_wait_window Brevlo)
xdotool windowactivate --sync "$win" type --delay 20 quokka
xdotool key Tab Down
e2e_expect_clipboard 'found at the end'

# Pasted: the test's keyboard map has no keys for letters beyond ASCII.
printf '%s' 'ärger' | xclip -selection clipboard
xdotool windowactivate --sync "$win" key shift+Tab ctrl+a ctrl+v
xdotool key Tab Down
e2e_expect_clipboard 'the very last record'

e2e_close_window "$win"
e2e_wait_exit 10
echo "ok"
