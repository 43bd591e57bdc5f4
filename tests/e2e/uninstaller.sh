#!/usr/bin/env bash
# `cmake --install` into a temporary prefix lays out the program folder with
# its manifest; the installed uninstaller changes nothing without its switch
# and with it removes exactly the installed files, keeping the records and
# any file the installation did not put there. A copied program folder is
# uninstalled on its own. With no display it prints what it did: what it
# removed and kept, what it could not remove and why (exiting non-zero), a
# menu entry of the user's that starts the installation; it removes the
# installation's own menu entry and no other file outside the folder; the
# copies kept of the records and settings stay whatever the list of files
# says; a list of files that is a pipe is never read and nothing is removed.
set -euo pipefail
: "${BREVLO_BUILD_DIR:?}" "${BREVLO_HELPER_DIR:?}" "${BREVLO_UNINSTALL_SWITCH:?}"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM

TMP=$(mktemp -d "${TMPDIR:-/tmp}/brevlo-uninstall.XXXXXX")
trap 'rm -rf "$TMP"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
# The user's menu entries are looked for here only.
export HOME="$TMP/home" XDG_DATA_HOME="$TMP/data"
mkdir -p "$HOME"

# A prefix with a blank and a "$" in it, given relative to the current folder.
cd "$TMP"
PREFIX="$TMP/Brevlo \$folder"
cmake --install "$BREVLO_BUILD_DIR" --prefix "Brevlo \$folder" >"$TMP/install.log" 2>&1 ||
  { cat "$TMP/install.log"; fail "cmake --install failed"; }

H="$BREVLO_HELPER_DIR"
UNINSTALLER="$PREFIX/$H/VORPX.EXE"
MANIFEST="$PREFIX/$H/installed-files.txt"

# The program folder: what a person needs, and the manifest lists exactly it.
ICONS=(icons/hicolor/scalable/apps/brevlo.svg)
for size in 16 22 24 32 48 64 128 256; do ICONS+=("icons/hicolor/${size}x$size/apps/brevlo.png"); done
for f in brevlo Brevlo.txt Pointer.html "${ICONS[@]}" net.brevlo.Brevlo.desktop "$H/VORPX.EXE" "$H/clipholder" "$H/installed-files.txt"; do
  [ -f "$PREFIX/$f" ] || fail "$f was not installed"
done
[ -x "$PREFIX/brevlo" ] && [ -x "$UNINSTALLER" ] && [ -x "$PREFIX/$H/clipholder" ] || fail "the programs are not executable"
(cd "$PREFIX" && find . -type f -printf '%P\n' | sort) >"$TMP/installed"
grep -v '^#' "$MANIFEST" | sort >"$TMP/listed"
diff -u "$TMP/installed" "$TMP/listed" || fail "the manifest does not list exactly the installed files"
# Exec quotes the path, "$" escaped inside the quotes and that escape's
# backslash escaped once more.
exec_path=${PREFIX//\$/\\\\\$}
# Each PNG is as large as its folder says: the signature, then the header
# chunk's width and height.
for size in 16 22 24 32 48 64 128 256; do
  png="$PREFIX/icons/hicolor/${size}x$size/apps/brevlo.png"
  be=$(printf '%08x' "$size" | sed 's/../& /g; s/ $//')
  want="89 50 4e 47 0d 0a 1a 0a 00 00 00 0d 49 48 44 52 $be $be"
  [ "$(od -An -v -tx1 -N24 "$png" | tr -s ' \n' ' ' | sed 's/^ //; s/ $//')" = "$want" ] ||
    fail "the ${size}-pixel icon is not a PNG of that size"
done

# The user's files, and foreign files beside and among the installed ones.
printf ' 1 \r\ncat\r\nTom\r\n' >"$PREFIX/list.dat"
printf 'x\r\n' >"$PREFIX/QZ.ini"
echo mine >"$PREFIX/notes.txt"
echo theirs >"$PREFIX/$H/other-helper"

snapshot() { (cd "$1" && find . -printf '%P %y %s\n' | sort && find . -type f -exec md5sum {} + | sort); }

# A copy of the program folder elsewhere is its own installation.
cp -a "$PREFIX" "$TMP/copy"
snapshot "$PREFIX" >"$TMP/before"

# Menu entries as `brevlo --add-to-menu` writes them, one for each of the
# two installations, and others that must stay as they are: an entry of
# another program, an entry of an installation elsewhere, a link named
# like an installation's entry, an entry in a folder below.
APPS="$XDG_DATA_HOME/applications"
mkdir -p "$APPS/sub"
own_entry() { # $1: installation folder, $2: Exec's program path as escaped
  printf '[Desktop Entry]\nType=Application\nName=Brevlo\nExec="%s/brevlo"\nX-Brevlo-Installation=%s\n' "$2" "$1"
}
entry_of() { echo "$APPS/net.brevlo.Brevlo-$(printf '%s' "$1" | sha256sum | cut -c1-8).desktop"; }
OWN=$(entry_of "$PREFIX")
COPY_OWN=$(entry_of "$TMP/copy")
own_entry "$PREFIX" "$exec_path" >"$OWN"
own_entry "$TMP/copy" "$TMP/copy" >"$COPY_OWN"
own_entry "$TMP/elsewhere" "$TMP/elsewhere" >"$APPS/net.brevlo.Brevlo-0e15e0e1.desktop"
printf '[Desktop Entry]\nType=Application\nName=Other\nExec=/usr/bin/other\n' >"$APPS/org.example.Other.desktop"
own_entry "$PREFIX" "$exec_path" >"$TMP/outside.desktop"
ln -s "$TMP/outside.desktop" "$APPS/net.brevlo.Brevlo-11111111.desktop"
own_entry "$PREFIX" "$exec_path" >"$APPS/sub/net.brevlo.Brevlo-22222222.desktop"
cp "$TMP/outside.desktop" "$TMP/outside.before"
menu_snapshot() { (cd "$APPS" && find . -printf '%P %y %l\n' | sort && find . -type f -exec md5sum {} + | sort); }

# Without the switch, or with anything else, nothing changes.
for args in "" "/REMOVX" "${BREVLO_UNINSTALL_SWITCH,,}" "$BREVLO_UNINSTALL_SWITCH extra"; do
  set +e
  # shellcheck disable=SC2086
  "$UNINSTALLER" $args >"$TMP/out" 2>&1
  rc=$?
  set -e
  [ "$rc" != 0 ] || fail "'$args' reported success"
  grep -q "^Usage: VORPX.EXE $BREVLO_UNINSTALL_SWITCH" "$TMP/out" || fail "'$args' did not say how it is used"
  snapshot "$PREFIX" | diff -u "$TMP/before" - || fail "'$args' changed the installation"
done

# With the switch: the installed files are gone, the rest stays as it was.
menu_snapshot | grep -vF "net.brevlo.Brevlo-$(basename "$COPY_OWN" .desktop | cut -d- -f2)" >"$TMP/menu.before"
"$TMP/copy/$H/VORPX.EXE" "$BREVLO_UNINSTALL_SWITCH" >"$TMP/out" 2>"$TMP/err" || { cat "$TMP/out" "$TMP/err"; fail "the copy's uninstaller failed"; }
[ ! -e "$COPY_OWN" ] || fail "the copy's menu entry was not removed"
grep -qxF "  the menu entry $COPY_OWN" "$TMP/out" || fail "the report does not name the removed menu entry: $(cat "$TMP/out")"
menu_snapshot | diff -u "$TMP/menu.before" - || fail "uninstalling the copy changed other menu entries"
[ -s "$TMP/err" ] && fail "a complete removal printed to the error output: $(cat "$TMP/err")"
head -n 1 "$TMP/out" | grep -qxF "Brevlo has been removed from $TMP/copy." || fail "the report does not say removed: $(cat "$TMP/out")"
for f in brevlo net.brevlo.Brevlo.desktop "$H/VORPX.EXE"; do grep -qxF "  $f" "$TMP/out" || fail "the report does not name $f as removed"; done
for f in "list.dat (your records)" "QZ.ini (your window settings)" "notes.txt (not installed by Brevlo)" \
  "$H/other-helper (not installed by Brevlo)"; do
  grep -qxF "  $f" "$TMP/out" || fail "the report does not name $f as kept: $(cat "$TMP/out")"
done
snapshot "$PREFIX" | diff -u "$TMP/before" - || fail "uninstalling the copy touched the original"
(cd "$TMP/copy" && find . -printf '%P\n' | sort) >"$TMP/left"
printf '%s\n' "" "$H" "$H/other-helper" QZ.ini list.dat notes.txt | sort | diff -u - "$TMP/left" ||
  fail "the copy's uninstall left the wrong files"

# A copy of the desktop entry that the user put into the menu is named.
mkdir -p "$XDG_DATA_HOME/applications"
printf '[Desktop Entry]\nType=Application\nName=Brevlo\nExec="%s/brevlo"\n' "$exec_path" \
  >"$XDG_DATA_HOME/applications/my-brevlo.desktop"
"$UNINSTALLER" "$BREVLO_UNINSTALL_SWITCH" >"$TMP/out" 2>&1 || { cat "$TMP/out"; fail "the uninstaller failed"; }
grep -qxF "  $XDG_DATA_HOME/applications/my-brevlo.desktop" "$TMP/out" || fail "the menu entry is not named: $(cat "$TMP/out")"
[ -f "$XDG_DATA_HOME/applications/my-brevlo.desktop" ] || fail "the user's menu entry was removed"
rm "$XDG_DATA_HOME/applications/my-brevlo.desktop"
# The installation's own entry is gone and said to be; every other file
# in the applications folder is as it was, and the link's file too.
[ ! -e "$OWN" ] || fail "the installation's menu entry was not removed"
grep -qxF "  the menu entry $OWN" "$TMP/out" || fail "the report does not name the removed menu entry: $(cat "$TMP/out")"
grep -F "$OWN" "$TMP/out" | grep -vqxF "  the menu entry $OWN" && fail "the removed menu entry is also named as the user's"
menu_snapshot | diff -u <(grep -vF "net.brevlo.Brevlo-$(basename "$OWN" .desktop | cut -d- -f2)" "$TMP/menu.before") - ||
  fail "the uninstall changed other menu entries"
cmp "$TMP/outside.before" "$TMP/outside.desktop" || fail "the file a link in the menu points to changed"
(cd "$PREFIX" && find . -printf '%P\n' | sort) >"$TMP/left"
printf '%s\n' "" "$H" "$H/other-helper" QZ.ini list.dat notes.txt | sort | diff -u - "$TMP/left" ||
  fail "the uninstall left the wrong files"
cmp <(printf ' 1 \r\ncat\r\nTom\r\n') "$PREFIX/list.dat" || fail "list.dat changed"
[ "$(cat "$PREFIX/notes.txt")" = mine ] || fail "a foreign file changed"

# Once the foreign helper is gone too, the folders that are left empty go.
rm "$PREFIX/$H/other-helper"
cmake --install "$BREVLO_BUILD_DIR" --prefix "$PREFIX" >/dev/null
"$UNINSTALLER" "$BREVLO_UNINSTALL_SWITCH" >/dev/null
(cd "$PREFIX" && find . -printf '%P\n' | sort) >"$TMP/left"
printf '%s\n' "" QZ.ini list.dat notes.txt | diff -u - "$TMP/left" || fail "an emptied folder was left"

# A list of installed files that names the copies kept of the records and
# the window settings, and a save's temporary file: each stays as it was,
# the report names it as kept, and the removal counts as incomplete.
KEPT="$TMP/kept"
cmake --install "$BREVLO_BUILD_DIR" --prefix "$KEPT" >/dev/null
printf ' 1 \r\ncat\r\nTom\r\n' >"$KEPT/list.dat"
copies=(list.dat.changed-20260101-120000 list.dat.damaged-20260101-120000-2 list.dat.brevlo-20260102-090000
  list.dat.brevlo-save-Ab12Cd QZ.ini.changed-20260101-120000 QZ.ini.damaged-20260101-120000 QZ.ini.brevlo-save-x9Y8z7)
for c in "${copies[@]}"; do
  echo "only copy: $c" >"$KEPT/$c"
  echo "$c" >>"$KEPT/$H/installed-files.txt"
done
set +e
"$KEPT/$H/VORPX.EXE" "$BREVLO_UNINSTALL_SWITCH" >"$TMP/out" 2>"$TMP/err"
rc=$?
set -e
[ "$rc" = 1 ] || fail "a list naming the kept copies exited with $rc: $(cat "$TMP/out" "$TMP/err")"
for c in "${copies[@]}"; do
  [ "$(cat "$KEPT/$c")" = "only copy: $c" ] || fail "$c was removed or changed"
  grep -qE "^  $c \((a copy of your (records|window settings)|the temporary file of an unfinished save)\)\$" "$TMP/err" ||
    fail "the report does not name $c as kept: $(cat "$TMP/err")"
done
[ ! -e "$KEPT/brevlo" ] || fail "the installed program was kept"
(cd "$KEPT" && find . -printf '%P\n' | sort) >"$TMP/left"
printf '%s\n' "" list.dat "${copies[@]}" | sort | diff -u - "$TMP/left" || fail "the kept copies' uninstall left the wrong files"

# A folder that cannot be written: the report says plainly that the removal
# is incomplete and why, and the status says so. chmod does not stop root,
# so root runs the uninstaller as an unprivileged user.
RO="$TMP/readonly"
cmake --install "$BREVLO_BUILD_DIR" --prefix "$RO" >/dev/null
run_as=()
if [ "$(id -u)" -eq 0 ]; then
  command -v setpriv >/dev/null || { echo "SKIP: read-only folder (root without setpriv)"; echo ok; exit 0; }
  run_as=(setpriv --reuid=65534 --regid=65534 --clear-groups --)
  chmod a+rx "$TMP"
fi
(cd "$RO" && find . -printf '%P\n' | sort) >"$TMP/before"
chmod a-w "$RO" "$RO/$H"
set +e
HOME="$TMP" "${run_as[@]}" "$RO/$H/VORPX.EXE" "$BREVLO_UNINSTALL_SWITCH" >"$TMP/out" 2>"$TMP/err"
rc=$?
set -e
chmod u+w "$RO" "$RO/$H"
[ "$rc" = 1 ] || fail "a failed removal exited with $rc"
n=$(grep -vc '^#' "$RO/$H/installed-files.txt")
head -n 1 "$TMP/err" | grep -qxF "The removal of Brevlo from $RO is incomplete: $n files could not be removed." ||
  fail "the report does not say incomplete: $(cat "$TMP/out" "$TMP/err")"
grep -qxF "  brevlo: Permission denied" "$TMP/err" || fail "the report does not say why: $(cat "$TMP/err")"
grep -qi "has been removed" "$TMP/out" "$TMP/err" && fail "a failed removal says removed"
(cd "$RO" && find . -printf '%P\n' | sort) | diff -u "$TMP/before" - || fail "the read-only installation changed"

# The list of installed files replaced by a pipe: never waited for, nothing
# removed, and the report says why.
rm "$RO/$H/installed-files.txt"
mkfifo "$RO/$H/installed-files.txt"
(cd "$RO" && find . -printf '%P\n' | sort) >"$TMP/before"
set +e
timeout 20 "$RO/$H/VORPX.EXE" "$BREVLO_UNINSTALL_SWITCH" >"$TMP/out" 2>"$TMP/err"
rc=$?
set -e
[ "$rc" = 1 ] || fail "a pipe as the list of files exited with $rc"
grep -qxF "Nothing was removed: the list of installed files, $RO/$H/installed-files.txt, is a pipe, not a file." "$TMP/err" ||
  fail "the report does not say why nothing was removed: $(cat "$TMP/err")"
(cd "$RO" && find . -printf '%P\n' | sort) | diff -u "$TMP/before" - || fail "the installation changed"
echo "ok"
