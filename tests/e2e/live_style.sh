#!/usr/bin/env bash
# The desktop's style changes while the program runs: qt6ct's settings go
# from Fusion to Windows, as its settings window changes them, and the
# main window, with a search's lines in its list, becomes exactly what a
# fresh start with the Windows style shows (the text cursor aside): no
# drawing of the old style is left anywhere.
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

# Writes qt6ct's settings with the style $1.
qt6ct_style() {
  mkdir -p "$XDG_CONFIG_HOME/qt6ct"
  cat >"$XDG_CONFIG_HOME/qt6ct/qt6ct.conf.new" <<CONF
[Appearance]
style=$1
custom_palette=false
standard_dialogs=default
CONF
  mv "$XDG_CONFIG_HOME/qt6ct/qt6ct.conf.new" "$XDG_CONFIG_HOME/qt6ct/qt6ct.conf"
}

# Waits until two images of window $1 a moment apart agree, and differ
# from the image $3 where one is given; keeps that image in $2.
settled_image() {
  local id=$1 out=$2 other=${3:-} i
  for i in $(seq 1 100); do
    e2e_image_of "$id" "$E2E_TMP/a.ppm"
    sleep 0.2
    e2e_image_of "$id" "$E2E_TMP/b.ppm"
    if e2e_same_image "$E2E_TMP/a.ppm" "$E2E_TMP/b.ppm" >/dev/null &&
      { [ -z "$other" ] || ! e2e_same_image "$E2E_TMP/b.ppm" "$other" >/dev/null; }; then
      cp "$E2E_TMP/b.ppm" "$out"
      return 0
    fi
  done
  fail "the window's image did not settle"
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

step "Fusion, then Windows while the program runs"
qt6ct_style Fusion
start_and_search
settled_image "$main" "$E2E_TMP/fusion.ppm"
qt6ct_style Windows
settled_image "$main" "$E2E_TMP/live.ppm" "$E2E_TMP/fusion.ppm"
e2e_close_window "$main"
e2e_wait_exit 10

step "a fresh start with Windows"
start_and_search
settled_image "$main" "$E2E_TMP/fresh.ppm"
e2e_close_window "$main"
e2e_wait_exit 10
differ=$(e2e_same_image "$E2E_TMP/live.ppm" "$E2E_TMP/fresh.ppm") ||
  fail "after the live change of style the window is not what a fresh start shows ($differ)"
echo "ok"
