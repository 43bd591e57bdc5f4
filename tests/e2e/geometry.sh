# Reading a window's geometry from outside and the QZ.ini bytes that the
# program writes for it. Source it after lib.sh.
#
# QZ.ini holds the width and height that the layout rules work with: the
# client area below the menu bar plus 120 x 690 twips (the frame the windows
# were designed with), whatever frame the window manager draws; and the top
# and left of the real outer corner. Every widget gets an X window of its
# own here, so that the menu bar is seen from outside.
export QT_USE_NATIVE_WINDOWS=1

E2E_TP=15  # twips a pixel at the display's 96 DPI

# The window's outer geometry in pixels, "width height top left", from its
# client geometry and the frame extents the window manager set on it.
e2e_outer_of() {
  local id=$1 info ext l r t b ax ay w h
  info=$(xwininfo -id "$id") || return 1
  ax=$(awk '/Absolute upper-left X/{print $4}' <<<"$info")
  ay=$(awk '/Absolute upper-left Y/{print $4}' <<<"$info")
  w=$(awk '/^  Width:/{print $2}' <<<"$info")
  h=$(awk '/^  Height:/{print $2}' <<<"$info")
  ext=$(xprop -id "$id" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= //p' | tr -d ' ')
  [ -n "$ext" ] || return 1
  IFS=, read -r l r t b <<<"$ext"
  echo "$((w + l + r)) $((h + t + b)) $((ay - t)) $((ax - l))"
}

# The height of the main window's menu bar in pixels: the child window at
# the window's top left corner that is as wide as the window.
e2e_menu_height() {
  local id=$1 w
  w=$(xwininfo -id "$id" | awk '/^  Width:/{print $2}') || return 1
  xwininfo -tree -id "$id" | awk -v w="$w" '
    $1 ~ /^0x/ && $(NF - 1) ~ ("^" w "x[0-9]+[+]0[+]0$") { split($(NF - 1), g, /[x+]/); print g[2]; exit }'
}

# "width height" of the client area below the menu bar, in pixels.
e2e_client_size_of() {
  local id=$1 info w h menu
  info=$(xwininfo -id "$id") || return 1
  w=$(awk '/^  Width:/{print $2}' <<<"$info")
  h=$(awk '/^  Height:/{print $2}' <<<"$info")
  menu=$(e2e_menu_height "$id")
  [ -n "$menu" ] || return 1
  echo "$w $((h - menu))"
}

# What QZ.ini is to hold for the window as it stands, "width height top
# left" in twips: the client area below the menu bar plus 120 x 690, and the
# outer corner.
e2e_saved_of() {
  local id=$1 cw ch ow oh t l
  read -r cw ch <<<"$(e2e_client_size_of "$id")" || return 1
  read -r ow oh t l <<<"$(e2e_outer_of "$id")" || return 1
  [ -n "$ch" ] && [ -n "$l" ] || return 1
  echo "$((cw * E2E_TP + 120)) $((ch * E2E_TP + 690)) $((t * E2E_TP)) $((l * E2E_TP))"
}

# Waits until the window is framed and its geometry has stopped changing;
# prints what QZ.ini is to hold for it (e2e_saved_of).
e2e_wait_settled() {
  local id=$1 a b= limit=$((SECONDS + E2E_WAIT_LIMIT))
  while [ "$SECONDS" -le "$limit" ]; do
    a=$(e2e_saved_of "$id" || true)
    sleep 0.1
    b=$(e2e_saved_of "$id" || true)
    [ -n "$a" ] && [ "$a" = "$b" ] && { echo "$b"; return 0; }
  done
  fail "the window did not settle (last '$b')"
}

# Fails unless QZ.ini holds exactly the bytes written for "width height top
# left" in twips: the four number lines, then the ten reserved lines.
e2e_expect_ini() {
  local n
  : >"$E2E_TMP/expected.ini"
  for n in $1; do
    if [ "$n" -lt 0 ]; then printf '%s \r\n' "$n"; else printf ' %s \r\n' "$n"; fi >>"$E2E_TMP/expected.ini"
  done
  for n in 1 2 3 4 5 6 7 8 9 10; do printf '0\r\n'; done >>"$E2E_TMP/expected.ini"
  cmp "$E2E_TMP/expected.ini" "$APP_DIR/QZ.ini" \
    || { od -c "$APP_DIR/QZ.ini" >&2; fail "QZ.ini does not hold $1 (${2:-})"; }
}
