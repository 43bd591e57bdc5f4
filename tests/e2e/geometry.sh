# Reading a window's outer geometry from outside and the QZ.ini bytes that
# the program writes for it. Source it after lib.sh.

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

# Waits until the window is framed and its geometry has stopped changing;
# prints it.
e2e_wait_settled() {
  local id=$1 i a b=
  for i in $(seq 1 100); do
    a=$(e2e_outer_of "$id" || true)
    sleep 0.1
    b=$(e2e_outer_of "$id" || true)
    [ -n "$a" ] && [ "$a" = "$b" ] && { echo "$b"; return 0; }
  done
  fail "the window did not settle (last '$b')"
}

# Fails unless QZ.ini holds exactly the bytes written for an outer geometry
# in pixels ("width height top left"): the four numbers in twips, then the
# ten reserved lines.
e2e_expect_ini() {
  local w h t l n
  read -r w h t l <<<"$1"
  : >"$E2E_TMP/expected.ini"
  for n in $((w * E2E_TP)) $((h * E2E_TP)) $((t * E2E_TP)) $((l * E2E_TP)); do
    if [ "$n" -lt 0 ]; then printf '%s \r\n' "$n"; else printf ' %s \r\n' "$n"; fi >>"$E2E_TMP/expected.ini"
  done
  for n in 1 2 3 4 5 6 7 8 9 10; do printf '0\r\n'; done >>"$E2E_TMP/expected.ini"
  cmp "$E2E_TMP/expected.ini" "$APP_DIR/QZ.ini" \
    || { od -c "$APP_DIR/QZ.ini" >&2; fail "QZ.ini does not hold $1 (${2:-})"; }
}
