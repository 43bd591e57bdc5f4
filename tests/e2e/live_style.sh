#!/usr/bin/env bash
# The desktop's look changes while the program runs: qt6ct's settings go
# from the Windows style to Fusion, then to a colour scheme of its own, then
# to another scheme with a larger font for all programs, as its settings
# window changes them. After each change the main window, with a search's
# lines in its list, and the edit window are exactly what a fresh start
# with those settings shows (the text cursor aside): no drawing, size or
# place of the old look is left anywhere, and the designed fonts stay.
source "$BREVLO_E2E_LIB"
source "$(dirname "$BREVLO_E2E_LIB")/images.sh"

# Twenty records, all found by the search "rec".
{
  printf ' 20 \r\n'
  for n in $(seq 10 29); do printf 'rec%s\r\ndata %s\r\n' "$n" "$n"; done
} >"$APP_DIR/list.dat"

e2e_start_display
export QT_QPA_PLATFORMTHEME=qt6ct
unset QT_STYLE_OVERRIDE

# The settings in turn: "style|colour scheme|font"; no scheme is the
# style's own colours, no font the default one.
looks=("Windows||" "Fusion||" "Fusion|darker|" "Fusion|sand|DejaVu Sans,14")

# Writes qt6ct's settings for the look $1, at once, as its settings window
# replaces its file.
qt6ct_look() {
  local style scheme font
  IFS='|' read -r style scheme font <<<"$1"
  mkdir -p "$XDG_CONFIG_HOME/qt6ct"
  {
    echo "[Appearance]"
    echo "style=$style"
    if [ -n "$scheme" ]; then
      echo "custom_palette=true"
      echo "color_scheme_path=/usr/share/qt6ct/colors/$scheme.conf"
    else
      echo "custom_palette=false"
    fi
    echo "standard_dialogs=default"
    if [ -n "$font" ]; then
      echo "[Fonts]"
      echo "general=\"$font,-1,5,400,0,0,0,0,0,0,0,0,0,0,1\""
      echo "fixed=\"DejaVu Sans Mono,${font##*,},-1,5,400,0,0,0,0,0,0,0,0,0,0,1\""
    fi
  } >"$XDG_CONFIG_HOME/qt6ct/qt6ct.conf.new"
  mv "$XDG_CONFIG_HOME/qt6ct/qt6ct.conf.new" "$XDG_CONFIG_HOME/qt6ct/qt6ct.conf"
}

# Waits until two images of window $1 a moment apart agree, and differ
# from the image $3 where one is given; keeps that image in $2.
settled_image() {
  local id=$1 out=$2 other=${3:-} i
  for i in $(e2e_polls 100); do
    e2e_image_of "$id" "$E2E_TMP/a.ppm"
    sleep 0.2
    e2e_image_of "$id" "$E2E_TMP/b.ppm"
    if e2e_same_image "$E2E_TMP/a.ppm" "$E2E_TMP/b.ppm" >/dev/null &&
      { [ -z "$other" ] || ! e2e_same_image "$E2E_TMP/b.ppm" "$other" >/dev/null; }; then
      cp "$E2E_TMP/b.ppm" "$out"
      return 0
    fi
  done
  fail "the window's image did not settle ($out)"
}

# Starts the program and types the search; the pointer stays away from the
# window, so that no control is drawn as hovered.
start_and_search() {
  e2e_start_app
  main=$(e2e_wait_window Brevlo)
  xdotool mousemove 1 1
  xdotool windowactivate --sync "$main"
  xdotool type --delay 40 rec
}

# Fails unless the image $1 of the window that took the looks live is the
# same as the fresh start's $2; $3 says which.
expect_same() {
  local differ
  differ=$(e2e_same_image "$1" "$2") ||
    fail "after the live change to $3 the window is not what a fresh start shows ($differ)"
}

step "the main window: ${looks[0]} at the start, the others while it runs"
qt6ct_look "${looks[0]}"
start_and_search
settled_image "$main" "$E2E_TMP/main-0.ppm"
for i in 1 2 3; do
  qt6ct_look "${looks[i]}"
  settled_image "$main" "$E2E_TMP/main-$i.ppm" "$E2E_TMP/main-$((i - 1)).ppm"
done
e2e_close_window "$main"
e2e_wait_exit 10

step "the edit window: ${looks[0]} at the start, the others while it shows"
qt6ct_look "${looks[0]}"
start_and_search
edit=$(e2e_open_edit "$main")
xdotool mousemove 1 1
settled_image "$edit" "$E2E_TMP/edit-0.ppm"
for i in 1 2 3; do
  qt6ct_look "${looks[i]}"
  settled_image "$edit" "$E2E_TMP/edit-$i.ppm" "$E2E_TMP/edit-$((i - 1)).ppm"
done
e2e_close_window "$edit"
main=$(e2e_wait_window Brevlo)
e2e_close_window "$main"
e2e_wait_exit 10

for i in 1 2 3; do
  step "a fresh start with ${looks[i]}"
  qt6ct_look "${looks[i]}"
  start_and_search
  settled_image "$main" "$E2E_TMP/fresh-main-$i.ppm"
  expect_same "$E2E_TMP/main-$i.ppm" "$E2E_TMP/fresh-main-$i.ppm" "${looks[i]} (main window)"
  edit=$(e2e_open_edit "$main")
  xdotool mousemove 1 1
  settled_image "$edit" "$E2E_TMP/fresh-edit-$i.ppm"
  expect_same "$E2E_TMP/edit-$i.ppm" "$E2E_TMP/fresh-edit-$i.ppm" "${looks[i]} (edit window)"
  e2e_close_window "$edit"
  main=$(e2e_wait_window Brevlo)
  e2e_close_window "$main"
  e2e_wait_exit 10
done
echo "ok"
