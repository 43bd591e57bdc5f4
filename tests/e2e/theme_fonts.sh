#!/usr/bin/env bash
# A desktop font chosen for every program moves nothing: with qt6ct as the
# platform theme (Fusion, its font DejaVu Sans 10 and 14) the main window,
# the about box and the edit window have every control where and as large
# as without a platform theme. Each widget has its own X window here
# (QT_USE_NATIVE_WINDOWS), so the controls are seen from outside.
source "$BREVLO_E2E_LIB"
export QT_USE_NATIVE_WINDOWS=1

e2e_start_display

# Every window below $1 with its place in its parent and its size,
# "WxH+X+Y" one a line, in the order of the tree.
tree_of() {
  xwininfo -tree -id "$1" | awk '$1 ~ /^0x[0-9a-f]+$/ { print $(NF - 1) }'
}

# The tree of window $1 once it has stopped changing: a platform theme
# sets its font a moment after the window shows, and the controls move
# then; a loaded machine can stretch that moment.
settled_tree_of() {
  local a b limit=$((SECONDS + E2E_WAIT_LIMIT))
  b=$(tree_of "$1")
  while [ "$SECONDS" -le "$limit" ]; do
    sleep 0.5
    a=$b
    b=$(tree_of "$1")
    [ "$a" = "$b" ] && { echo "$b"; return 0; }
  done
  fail "the controls of window $1 did not settle"
}

# Starts the program, records the trees of its three windows in $1.
record_windows() {
  local out=$1 main about edit
  e2e_start_app
  main=$(e2e_wait_window Brevlo)
  { echo "main"; settled_tree_of "$main"; } >"$out"
  e2e_menu "$main" h a
  about=$(e2e_wait_window "About Brevlo")
  { echo "about"; settled_tree_of "$about"; } >>"$out"
  xdotool windowactivate --sync "$about" key Return
  e2e_wait_window_gone "About Brevlo"
  edit=$(e2e_open_edit "$main")
  { echo "edit"; settled_tree_of "$edit"; } >>"$out"
  e2e_close_window "$edit"
  main=$(e2e_wait_window Brevlo)
  e2e_close_window "$main"
  e2e_wait_exit 10
}

# Writes qt6ct's settings with the font family and size given.
qt6ct_font() {
  mkdir -p "$XDG_CONFIG_HOME/qt6ct"
  cat >"$XDG_CONFIG_HOME/qt6ct/qt6ct.conf" <<CONF
[Appearance]
style=Fusion
custom_palette=false
standard_dialogs=default

[Fonts]
general="$1,$2,-1,5,400,0,0,0,0,0,0,0,0,0,0,1"
fixed="DejaVu Sans Mono,$2,-1,5,400,0,0,0,0,0,0,0,0,0,0,1"
CONF
}

step "without a platform theme"
unset QT_QPA_PLATFORMTHEME
export QT_STYLE_OVERRIDE=Fusion
record_windows "$E2E_TMP/plain.txt"
[ "$(wc -l <"$E2E_TMP/plain.txt")" -gt 20 ] || fail "too few controls seen: $(cat "$E2E_TMP/plain.txt")"
rm -f "$APP_DIR/QZ.ini"

unset QT_STYLE_OVERRIDE
export QT_QPA_PLATFORMTHEME=qt6ct
for size in 10 14; do
  step "qt6ct with DejaVu Sans $size"
  qt6ct_font "DejaVu Sans" "$size"
  record_windows "$E2E_TMP/theme-$size.txt"
  rm -f "$APP_DIR/QZ.ini"
  diff "$E2E_TMP/plain.txt" "$E2E_TMP/theme-$size.txt" >&2 ||
    fail "under qt6ct with DejaVu Sans $size the controls are not where they were"
done
echo "ok"
