#!/usr/bin/env bash
# The edit window made narrow by the user: the option frame "Operation"
# takes the width its rule gives (the client width less 16 pixels at 96
# DPI) down to the smallest that is still positive, however much less
# than its caption that is; a width that would come out negative leaves
# the frame as it was. Each widget has its own X window here
# (QT_USE_NATIVE_WINDOWS), so the frame is seen from outside: the window
# 8 pixels in from the client area's left edge, at its top, 41 pixels high.
source "$BREVLO_E2E_LIB"
export QT_USE_NATIVE_WINDOWS=1

e2e_start_display
e2e_start_app
main=$(e2e_wait_window Brevlo)
edit=$(e2e_open_edit "$main")

# The frame's width, or nothing where the window has no such child.
frame_width() {
  xwininfo -tree -id "$edit" | awk 'NF >= 2 && $(NF - 1) ~ /^[0-9]+x41\+8\+0$/ { split($(NF - 1), g, /x/); print g[1]; exit }'
}

# Gives the edit window a client area $1 pixels wide and waits until the
# frame is $2 pixels wide.
expect_frame() {
  local client=$1 want=$2 height got i
  height=$(xwininfo -id "$edit" | awk '/^  Height:/ { print $2 }')
  xdotool windowsize "$edit" "$client" "$height"
  for i in $(e2e_polls 100); do
    got=$(frame_width)
    [ "$(xwininfo -id "$edit" | awk '/^  Width:/ { print $2 }')" = "$client" ] && [ "$got" = "$want" ] && return 0
    sleep 0.1
  done
  fail "at a client width of $client the frame is '${got}' pixels wide, expected $want" \
    "(the client area is $(xwininfo -id "$edit" | awk '/^  Width:/ { print $2 }'))"
}

step "the designed width"
expect_frame 446 430
for width in 200 71 60 40 20 17; do
  step "a client area $width pixels wide"
  expect_frame "$width" $((width - 16))
done
step "a width whose frame would be negative keeps the last one"
expect_frame 12 1
step "wide again"
expect_frame 300 284

e2e_close_window "$edit"
main=$(e2e_wait_window Brevlo)
e2e_close_window "$main"
e2e_wait_exit 10
echo "ok"
