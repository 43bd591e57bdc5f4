#!/usr/bin/env bash
# The desktop's scale changed while the program runs: Xft/DPI goes from 96
# to 144 through XSETTINGS (xsettingsd), as GNOME's and Xfce's display
# settings change it. The main window keeps its size and place in twips: it
# becomes one and a half times as large, its list with it (so it shows as
# many rows), exactly as a fresh start at 144 DPI from the same QZ.ini
# makes it, and QZ.ini written afterwards holds what that fresh start
# writes. Each widget has an X window of its own here
# (QT_USE_NATIVE_WINDOWS), so that the list is seen from outside.
source "$BREVLO_E2E_LIB"
source "$(dirname "$BREVLO_E2E_LIB")/geometry.sh"
source "$(dirname "$BREVLO_E2E_LIB")/images.sh"

# Twenty records, all found by the search "rec".
{
  printf ' 20 \r\n'
  for n in $(seq 10 29); do printf 'rec%s\r\ndata %s\r\n' "$n" "$n"; done
} >"$APP_DIR/list.dat"

e2e_start_display
xsettings="$E2E_TMP/xsettingsd.conf"
dpi() { printf 'Xft/DPI %d\n' $(($1 * 1024)) >"$xsettings"; }
dpi 96
xsettingsd -c "$xsettings" >"$E2E_TMP/xsettingsd.log" 2>&1 &
XSETTINGS_PID=$!
E2E_PIDS+=($XSETTINGS_PID)
wait_until 'grep -q "Took ownership" "$E2E_TMP/xsettingsd.log"' "xsettingsd did not start"

# The main window's client size below the menu bar and the list's size, in
# pixels: "width height list-width list-height". The list is the largest
# control below the menu bar.
sizes_of() {
  local id=$1 w h menu
  w=$(xwininfo -id "$id" | awk '/^  Width:/{print $2}') || return 1
  h=$(xwininfo -id "$id" | awk '/^  Height:/{print $2}') || return 1
  menu=$(e2e_menu_height "$id")
  [ -n "$menu" ] || return 1
  xwininfo -tree -id "$id" | awk -v w="$w" -v h="$h" -v menu="$menu" '
    $1 ~ /^0x/ && $(NF - 1) ~ /^[0-9]+x[0-9]+[-+]/ {
      split($(NF - 1), g, /[x+-]/)
      if (g[1] < w && g[1] * g[2] > best) { best = g[1] * g[2]; lw = g[1]; lh = g[2] }
    }
    END { if (!best) exit 1; print w, h - menu, lw, lh }'
}

# "width height" of the minimum size that window $1 gives the window manager.
minimum_of() { xprop -id "$1" WM_NORMAL_HINTS | sed -n 's/.*minimum size: \([0-9]*\) by \([0-9]*\).*/\1 \2/p'; }

# "width height" of window $1's client area.
client_size() { xwininfo -id "$1" | awk '/^  Width:/ { w = $2 } /^  Height:/ { h = $2 } END { print w, h }'; }

# Starts the program, types the search and waits for its window to settle;
# prints the sizes.
start_and_search() {
  e2e_start_app
  main=$(e2e_wait_window Brevlo)
  e2e_wait_settled "$main" >/dev/null
  xdotool windowactivate --sync "$main"
  xdotool type --delay 40 rec
}

# Waits until two looks at the window a moment apart agree and prints them.
settled_sizes() {
  local i a b=
  for i in $(e2e_polls 100); do
    a=$(sizes_of "$1" || true)
    sleep 0.1
    b=$(sizes_of "$1" || true)
    [ -n "$a" ] && [ "$a" = "$b" ] && { echo "$b"; return 0; }
  done
  fail "the window did not settle (last '$b')"
}

# True when $1 and $2 ("w h lw lh") differ by at most one pixel each.
about_equal() {
  local a=($1) b=($2) i d
  for i in 0 1 2 3; do
    d=$((a[i] - b[i]))
    [ "${d#-}" -le 1 ] || return 1
  done
}

step "a run at 96 DPI writes QZ.ini"
start_and_search
at96=$(settled_sizes "$main")
e2e_close_window "$main"
e2e_wait_exit 10
cp "$APP_DIR/QZ.ini" "$E2E_TMP/QZ.96"

step "the scale changes to 144 DPI while the program runs"
start_and_search
[ "$(settled_sizes "$main")" = "$at96" ] || fail "the second run at 96 DPI differs from the first"
min96=$(minimum_of "$main")
[ -n "$min96" ] || fail "the main window gives the window manager no minimum size"
dpi 144
kill -HUP "$XSETTINGS_PID"
read -r w h lw lh <<<"$at96"
want="$(((w * 3 + 1) / 2)) $(((h * 3 + 1) / 2)) $(((lw * 3 + 1) / 2)) $(((lh * 3 + 1) / 2))"
for i in $(e2e_polls 100); do
  live=$(sizes_of "$main" || true)
  about_equal "$live" "$want" && break
  sleep 0.1
done
about_equal "$live" "$want" ||
  fail "after the change the window and its list are '$live' pixels, expected about '$want' (at 96 DPI: '$at96')"
live=$(settled_sizes "$main")
e2e_image_of "$main" "$E2E_TMP/live.ppm"
minLive=$(minimum_of "$main")
e2e_close_window "$main"
e2e_wait_exit 10
cp "$APP_DIR/QZ.ini" "$E2E_TMP/QZ.live"

step "the scale changes while the edit window is open and the main window hidden"
dpi 96
kill -HUP "$XSETTINGS_PID"
cp "$E2E_TMP/QZ.96" "$APP_DIR/QZ.ini"
start_and_search
[ "$(settled_sizes "$main")" = "$at96" ] || fail "a run at 96 DPI after the change back differs from the first"
edit=$(e2e_open_edit "$main")
edit96=$(client_size "$edit")
dpi 144
kill -HUP "$XSETTINGS_PID"
read -r w h <<<"$edit96"
wait_until 'about_equal "$(client_size "$edit") 0 0" "$(((w * 3 + 1) / 2)) $(((h * 3 + 1) / 2)) 0 0"' \
  "the edit window is $(client_size "$edit") pixels after the change, $edit96 before"
xdotool windowactivate --sync "$edit"
xdotool key Escape
main=$(e2e_wait_window Brevlo)
shown=$(settled_sizes "$main")
about_equal "$shown" "$live" || fail "the main window hidden at the change is '$shown' when shown again, expected '$live'"
e2e_close_window "$main"
e2e_wait_exit 10

step "a fresh start at 144 DPI from the same QZ.ini gives the same window"
cp "$E2E_TMP/QZ.96" "$APP_DIR/QZ.ini"
start_and_search
fresh=$(settled_sizes "$main")
about_equal "$live" "$fresh" || fail "after the live change '$live', a fresh start at 144 DPI '$fresh'"
# The window manager holds the minimum size of the fresh start.
[ "$(minimum_of "$main")" = "$minLive" ] ||
  fail "the minimum size after the live change is '$minLive', at a fresh start '$(minimum_of "$main")' (at 96 DPI '$min96')"
[ "$minLive" != "$min96" ] || fail "the minimum size stayed '$min96' pixels"
# Drawn anew at the new scale, as the fresh start draws it.
e2e_image_of "$main" "$E2E_TMP/fresh.ppm"
e2e_same_image "$E2E_TMP/live.ppm" "$E2E_TMP/fresh.ppm" >/dev/null ||
  fail "the window after the live change is not drawn as a fresh start at 144 DPI draws it"
e2e_close_window "$main"
e2e_wait_exit 10
cmp -s "$E2E_TMP/QZ.live" "$APP_DIR/QZ.ini" ||
  fail "QZ.ini after the live change: $(od -c "$E2E_TMP/QZ.live" | head -n 2); after a fresh start: $(od -c "$APP_DIR/QZ.ini" | head -n 2)"
echo "ok"
