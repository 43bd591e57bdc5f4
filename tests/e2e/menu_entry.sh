#!/usr/bin/env bash
# The menu entry of an installation, as `make install` adds it: the folder
# installed with `cmake --install` into a prefix with a blank, a "$" and a
# "%" in it, then its program run with --add-to-menu, with a private HOME
# and XDG_DATA_HOME. There is exactly one valid entry, named after the
# folder, whose Exec starts that installation (launched the way a menu
# does, through GIO) with the window class the entry announces; installing
# again keeps one; a second installation has its own; --remove-from-menu
# removes only the installation's own. `make install` runs the step, and
# `make run` does not.
source "$BREVLO_E2E_LIB"
: "${BREVLO_BUILD_DIR:?}" "${BREVLO_SOURCE_DIR:?}"

export HOME="$E2E_TMP/home" XDG_DATA_HOME="$E2E_TMP/data"
mkdir -p "$HOME"
APPS="$XDG_DATA_HOME/applications"
# (No "%": GLib checks the Exec program before it undoes "%%", so GIO menus
# cannot start a folder with "%" in its name; the unit test covers its escape.)
PREFIX="$E2E_TMP/My Brevlo \$HOME"

install_and_add() {  # prefix
  cmake --install "$BREVLO_BUILD_DIR" --prefix "$1" >"$E2E_TMP/install.log" 2>&1 ||
    { cat "$E2E_TMP/install.log"; fail "cmake --install failed"; }
  env -u DISPLAY -u WAYLAND_DISPLAY "$1/brevlo" --add-to-menu >"$E2E_TMP/add.out" 2>"$E2E_TMP/add.err" ||
    fail "--add-to-menu failed: $(cat "$E2E_TMP/add.err")"
  [ ! -s "$E2E_TMP/add.err" ] || fail "--add-to-menu wrote to stderr: $(cat "$E2E_TMP/add.err")"
}
entry_of() { echo "$APPS/net.brevlo.Brevlo-$(printf '%s' "$1" | sha256sum | cut -c1-8).desktop"; }
listing() { (cd "$APPS" && find . -mindepth 1 -printf '%P\n' | sort); }

step "Makefile: install adds the entry, run does not"
make -s -n -C "$BREVLO_SOURCE_DIR" install PREFIX=/x/y >"$E2E_TMP/make-install" 2>&1 || fail "make -n install failed"
grep -qxF '"/x/y/brevlo" --add-to-menu' "$E2E_TMP/make-install" || fail "make install does not add the entry: $(cat "$E2E_TMP/make-install")"
make -s -n -C "$BREVLO_SOURCE_DIR" run >"$E2E_TMP/make-run" 2>&1 || fail "make -n run failed"
grep -q -- --add-to-menu "$E2E_TMP/make-run" && fail "make run adds a menu entry"

step "first install"
install_and_add "$PREFIX"
ENTRY=$(entry_of "$PREFIX")
[ "$(listing)" = "$(basename "$ENTRY")" ] || fail "the applications folder holds: $(listing)"
grep -qF "$ENTRY" "$E2E_TMP/add.out" || fail "--add-to-menu does not name the entry: $(cat "$E2E_TMP/add.out")"
out=$(desktop-file-validate "$ENTRY" 2>&1) || fail "the entry is not valid: $out"
[ -z "$out" ] || fail "desktop-file-validate is not silent: $out"
grep -qxF "X-Brevlo-Installation=$PREFIX" "$ENTRY" || fail "the entry does not name its installation"
icon=$(sed -n 's/^Icon=//p' "$ENTRY")
[ "$icon" = "$PREFIX/icons/hicolor/256x256/apps/brevlo.png" ] && [ -f "$icon" ] || fail "the icon '$icon' does not resolve"
cp "$ENTRY" "$E2E_TMP/entry.first"

step "installing again keeps one entry"
install_and_add "$PREFIX"
[ "$(listing)" = "$(basename "$ENTRY")" ] || fail "after a second install the applications folder holds: $(listing)"
cmp -s "$ENTRY" "$E2E_TMP/entry.first" || fail "the entry changed on a second install"

step "the entry starts that installation"
e2e_start_display
(cd "$E2E_TMP" && gio launch "$ENTRY") >"$E2E_TMP/app.log" 2>&1 || fail "gio could not launch the entry"
win=$(e2e_wait_window Brevlo)
pid=$(xdotool getwindowpid "$win")
E2E_PIDS+=("$pid")
[ "$(readlink "/proc/$pid/exe")" = "$PREFIX/brevlo" ] || fail "the entry started $(readlink "/proc/$pid/exe")"
class=$(xprop -id "$win" WM_CLASS | sed -n 's/.*", "\(.*\)"$/\1/p')
[ "$class" = "$(sed -n 's/^StartupWMClass=//p' "$ENTRY")" ] || fail "the window class '$class' is not the entry's"
kill "$pid"

step "a second installation has its own entry"
OTHER="$E2E_TMP/other"
install_and_add "$OTHER"
[ "$(listing)" = "$(printf '%s\n' "$(basename "$ENTRY")" "$(basename "$(entry_of "$OTHER")")" | sort)" ] ||
  fail "two installations give: $(listing)"

step "removing takes only the installation's own"
printf '[Desktop Entry]\nType=Application\nName=Decoy\nExec=true\n' >"$APPS/decoy.desktop"
"$PREFIX/brevlo" --remove-from-menu >"$E2E_TMP/remove.out" 2>&1 || fail "--remove-from-menu failed: $(cat "$E2E_TMP/remove.out")"
[ "$(listing)" = "$(printf '%s\n' "$(basename "$(entry_of "$OTHER")")" decoy.desktop | sort)" ] ||
  fail "after removing the applications folder holds: $(listing)"
"$PREFIX/brevlo" --remove-from-menu >"$E2E_TMP/remove.out" 2>&1 || fail "removing twice failed"
echo ok
