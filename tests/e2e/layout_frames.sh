#!/usr/bin/env bash
# The windows keep their designed layout whatever frame the window manager
# draws: under openbox's default theme and under a title bar of about 34
# pixels, every control of the main window and of the edit window lies
# wholly inside its window, and the list's and the button row's distances
# from the bottom edge are the same under both frames, at the designed size
# and after the user has resized the window. The edit window, opened after
# the about box, gets its designed client area and is centred by its own
# frame. Each widget has its own X window here (QT_USE_NATIVE_WINDOWS), so
# the controls are seen from outside.
source "$BREVLO_E2E_LIB"
export QT_USE_NATIVE_WINDOWS=1

# "x y width height" of a window's client area on the screen.
client_of() {
  xwininfo -id "$1" | awk '
    /Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 }
    /^  Width:/ { w = $2 } /^  Height:/ { h = $2 }
    END { print x, y, w, h }'
}

# Every window below $1, one "x y width height" a line, on the screen.
controls_of() {
  xwininfo -tree -id "$1" | awk '
    $1 ~ /^0x[0-9a-f]+$/ && $(NF - 1) ~ /^[0-9]+x[0-9]+[-+]/ {
      split($(NF - 1), g, /[x+-]/)
      abs = $NF
      if (match(abs, /^[-+][0-9]+/)) { ax = substr(abs, 1, RLENGTH); ay = substr(abs, RLENGTH + 1) }
      print ax + 0, ay + 0, g[1], g[2]
    }'
}

# Checks once that every control of window $1 lies inside its client
# area; prints the distance of the lowest control's bottom edge from the
# client area's bottom edge and the height of that control, or, with $3
# set, what lies outside. Windows as wide as the whole window (the main
# window's menu bar and the client area below it) are no controls of
# their own.
inside_once() {
  local id=$1 what=$2 loud=$3 cx cy cw ch
  read -r cx cy cw ch <<<"$(client_of "$id")"
  controls_of "$id" >"$E2E_TMP/controls"
  [ "$(wc -l <"$E2E_TMP/controls")" -ge 5 ] || fail "$what: the controls have no windows of their own"
  awk -v cx="$cx" -v cy="$cy" -v cw="$cw" -v ch="$ch" -v what="$what" -v loud="$loud" '
    {
      if ($1 < cx || $2 < cy || $1 + $3 > cx + cw || $2 + $4 > cy + ch) {
        if (loud)
          printf "%s: a control at %d,%d %dx%d lies outside the client area %d,%d %dx%d\n",
            what, $1, $2, $3, $4, cx, cy, cw, ch > "/dev/stderr"
        bad = 1
      }
      if ($3 != cw && $2 + $4 > low) { low = $2 + $4; height = $4 }
    }
    END { if (bad) exit 1; print cy + ch - low, height }' "$E2E_TMP/controls"
}

# The window manager gives the window its new size before the program has
# laid its controls out again for it, and a slow machine may take a while
# between the two: the controls get until the wait's bound to reach their
# places, and the check passes once two looks a moment apart agree.
check_inside() {
  local i a b
  for i in $(e2e_polls 100); do
    if a=$(inside_once "$1" "$2" ""); then
      sleep 0.1
      if b=$(inside_once "$1" "$2" "") && [ "$a" = "$b" ]; then
        echo "$a"
        return 0
      fi
    fi
    sleep 0.05
  done
  inside_once "$1" "$2" loud || fail "$2: not every control lies inside the window"
}

# Fails unless window $1 has a control at "x y width height" ($2, pixels
# from its client area's corner).
has_control() {
  local id=$1 want=$2 what=$3 i cx cy cw ch
  for i in $(e2e_polls 100); do
    read -r cx cy cw ch <<<"$(client_of "$id")"
    controls_of "$id" | awk -v cx="$cx" -v cy="$cy" '{ print $1 - cx, $2 - cy, $3, $4 }' >"$E2E_TMP/relative"
    grep -qx "$want" "$E2E_TMP/relative" && return 0
    sleep 0.05
  done
  cat "$E2E_TMP/relative" >&2
  fail "$what: no control at $want"
}

# Waits until the window has its frame and its client area has stopped
# changing.
settle() {
  local id=$1 i a b=
  for i in $(e2e_polls 100); do
    if xprop -id "$id" _NET_FRAME_EXTENTS 2>/dev/null | grep -q '='; then
      a=$(client_of "$id")
      sleep 0.15
      b=$(client_of "$id")
      [ "$a" = "$b" ] && return 0
    fi
    sleep 0.05
  done
  fail "the window did not settle"
}

# Waits until the window's client area is $2 wide and $3 high.
wait_client_size() {
  local id=$1 i x y w h
  for i in $(e2e_polls 100); do
    read -r x y w h <<<"$(client_of "$id")"
    [ "$w" = "$2" ] && [ "$h" = "$3" ] && return 0
    sleep 0.05
  done
  fail "the client area is ${w}x$h, expected $2x$3"
}

# One run under the frame $1; prints the bottom margins found, one a line.
measure() {
  local frame=$1 main edit about ext l r t b m height x y w h
  rm -f "$APP_DIR/QZ.ini"
  e2e_start_app
  main=$(e2e_wait_window Brevlo)
  settle "$main"
  ext=$(xprop -id "$main" _NET_FRAME_EXTENTS | sed -n 's/.*= //p' | tr -d ' ')
  step "$frame frame: $ext"
  IFS=, read -r l r t b <<<"$ext"
  if [ "$frame" = thick ]; then
    [ "$t" -ge 30 ] || fail "the thick title bar is only $t pixels"
  fi

  check_inside "$main" "main window, $frame frame, designed" >"$E2E_TMP/inside" || exit 1
  read -r m height <"$E2E_TMP/inside"
  echo "main $m"
  xdotool windowsize "$main" 600 420
  wait_client_size "$main" 600 420
  check_inside "$main" "main window, $frame frame, resized" >"$E2E_TMP/inside" || exit 1
  read -r m height <"$E2E_TMP/inside"
  echo "main-resized $m"
  # The smallest size: a client area of 2895 x 1740 twips below the menu bar.
  local menu
  menu=$(xwininfo -tree -id "$main" | awk '$1 ~ /^0x/ && $(NF - 1) ~ /^600x[0-9]+\+0\+0$/ { split($(NF - 1), g, /[x+]/); print g[2] }')
  [ -n "$menu" ] || fail "no menu bar found in the main window"
  xdotool windowsize "$main" 50 50
  wait_client_size "$main" 193 $((116 + menu))
  check_inside "$main" "main window, $frame frame, smallest" >"$E2E_TMP/inside" || exit 1
  read -r m height <"$E2E_TMP/inside"
  echo "main-smallest $m"

  # The about box first: its frame is not the edit window's.
  e2e_menu "$main" h a
  about=$(e2e_wait_window "About Brevlo")
  settle "$about"
  xdotool windowactivate --sync "$about" key Return
  e2e_wait_window_gone "About Brevlo"

  xdotool windowactivate --sync "$main"
  xdotool key --clearmodifiers alt+e
  edit=$(e2e_wait_window "Edit Data Form")
  settle "$edit"
  # The designed client area, 6690 x 5940 twips, centred by its own frame
  # on the 1280 x 1024 screen (halves go either way).
  wait_client_size "$edit" 446 396
  ext=$(xprop -id "$edit" _NET_FRAME_EXTENTS | sed -n 's/.*= //p' | tr -d ' ')
  IFS=, read -r l r t b <<<"$ext"
  read -r x y w h <<<"$(client_of "$edit")"
  local left=$((x - l)) top=$((y - t)) ow=$((w + l + r)) oh=$((h + t + b))
  [ $((2 * left + ow - 1280)) -ge -1 ] && [ $((2 * left + ow - 1280)) -le 1 ] &&
    [ $((2 * top + oh - 1024)) -ge -1 ] && [ $((2 * top + oh - 1024)) -le 1 ] ||
    fail "the edit window's frame ${ow}x$oh at $left,$top is not centred ($frame frame, extents $ext)"

  check_inside "$edit" "edit window, $frame frame, designed" >"$E2E_TMP/inside" || exit 1
  read -r m height <"$E2E_TMP/inside"
  # The lowest controls are the row of buttons, 495 twips high.
  [ "$height" = 33 ] || fail "the lowest control of the edit window is $height pixels high, not a button"
  echo "edit $m"
  # The list, the handle box, the data box and the "&Close" button where
  # the rules put them for 6810 x 6345 twips: 3440 twips of list, the boxes
  # at 4260 and 4735, the buttons at 5450.
  local want
  for want in "8 48 430 229" "56 284 382 25" "56 316 382 41" "365 363 73 33"; do
    has_control "$edit" "$want" "edit window, $frame frame, designed"
  done
  xdotool windowsize "$edit" 520 300
  wait_client_size "$edit" 520 300
  check_inside "$edit" "edit window, $frame frame, resized" >"$E2E_TMP/inside" || exit 1
  read -r m height <"$E2E_TMP/inside"
  echo "edit-resized $m"
  # The smallest height the window can take.
  xdotool windowsize "$edit" 520 50
  sleep 0.3  # nothing to poll for: the window must stay at its minimum
  read -r x y w h <<<"$(client_of "$edit")"
  [ "$h" = 191 ] || fail "the edit window's client area went down to $h pixels, not 191 (2865 twips)"
  check_inside "$edit" "edit window, $frame frame, lowest" >"$E2E_TMP/inside" || exit 1
  read -r m height <"$E2E_TMP/inside"
  echo "edit-lowest $m"
  # 365 twips of list, the boxes at 1185 and 1660, the buttons at 2375.
  for want in "8 48 504 24" "56 79 456 25" "56 111 456 41" "439 158 73 33"; do
    has_control "$edit" "$want" "edit window, $frame frame, lowest"
  done

  xdotool windowactivate --sync "$edit" key Escape
  e2e_wait_window_gone "Edit Data Form"
  main=$(e2e_wait_window Brevlo)
  e2e_close_window "$main"
  e2e_wait_exit 10
}

e2e_start_display default
measure default >"$E2E_TMP/default.margins"
e2e_start_wm thick
measure thick >"$E2E_TMP/thick.margins"

# The list ends 110 twips (7 pixels) above the client area's bottom edge;
# the edit window's row of buttons ends at it (the rules end it 5 twips
# beyond), under either frame.
printf 'main 7\nmain-resized 7\nmain-smallest 7\nedit 0\nedit-resized 0\nedit-lowest 0\n' >"$E2E_TMP/expected.margins"
diff -u "$E2E_TMP/expected.margins" "$E2E_TMP/default.margins" || fail "the margins under the default frame"
diff -u "$E2E_TMP/default.margins" "$E2E_TMP/thick.margins" || fail "the margins differ between the frames"
echo "ok"
