#!/usr/bin/env bash
# The uninstaller on a file system where one file answers to more than one
# name: a list of installed files that names the user's records, settings
# or kept copies under another name never removes them, and the report
# names each such line as left alone; the installed files go all the same.
#   exfat  an exFAT image, where names differ in case only (needs root for
#          the loop device, mkfs.exfat and mount.exfat-fuse; skipped
#          otherwise, with the reason)
#   links  the test's own folder, where hard links give the user's files
#          other names, so that only the file itself can tell them
set -euo pipefail
: "${BREVLO_BUILD_DIR:?}" "${BREVLO_HELPER_DIR:?}" "${BREVLO_UNINSTALL_SWITCH:?}"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
CASE=${1:?exfat or links}
SKIP=77

TMP=$(mktemp -d "${TMPDIR:-/tmp}/brevlo-casefold.XXXXXX")
MOUNTED='' LOOP=''
cleanup() {
  [ -z "$MOUNTED" ] || umount "$MOUNTED" || umount -l "$MOUNTED" || true
  [ -z "$LOOP" ] || losetup -d "$LOOP" || true
  rm -rf "$TMP"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
skip() { echo "SKIP: $*"; exit $SKIP; }
export HOME="$TMP/home" XDG_DATA_HOME="$TMP/data"
mkdir -p "$HOME"

BASE="$TMP"
if [ "$CASE" = exfat ]; then
  [ "$(id -u)" -eq 0 ] || skip "an exFAT image needs root here (a loop device)"
  for tool in losetup mkfs.exfat mount.exfat-fuse; do
    command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/install-deps --test)"
  done
  [ -c /dev/fuse ] || skip "no /dev/fuse"
  truncate -s 1G "$TMP/stick.img" # sparse; a sanitizer build is large
  LOOP=$(losetup -f --show "$TMP/stick.img" 2>"$TMP/losetup.err") || { LOOP=; skip "no loop device: $(cat "$TMP/losetup.err")"; }
  mkfs.exfat "$LOOP" >"$TMP/mkfs.log" 2>&1 || fail "mkfs.exfat failed: $(cat "$TMP/mkfs.log")"
  mkdir "$TMP/stick"
  timeout 60 mount.exfat-fuse "$LOOP" "$TMP/stick" >"$TMP/mount.log" 2>&1 ||
    skip "the exFAT image cannot be mounted: $(cat "$TMP/mount.log")"
  MOUNTED="$TMP/stick"
  BASE="$TMP/stick"
  echo x >"$BASE/probe"
  [ "$(cat "$BASE/PROBE" 2>/dev/null)" = x ] || fail "the exFAT image does not ignore case"
  rm "$BASE/probe"
fi

PREFIX="$BASE/Brevlo"
H="$BREVLO_HELPER_DIR"
cmake --install "$BREVLO_BUILD_DIR" --prefix "$PREFIX" >"$TMP/install.log" 2>&1 ||
  { cat "$TMP/install.log"; fail "cmake --install failed"; }
printf ' 1 \r\ncat\r\nTom\r\n' >"$PREFIX/list.dat"
printf 'x\r\n' >"$PREFIX/QZ.ini"
echo "kept copy" >"$PREFIX/list.dat.changed-20270101-000000"
echo "damaged copy" >"$PREFIX/list.dat.damaged-20270101-000000"
echo "at the end" >"$PREFIX/QZ.ini.brevlo-20270101-000000"
echo mine >"$PREFIX/Notes.txt"

# line -> what the report calls it
declare -A told
if [ "$CASE" = exfat ]; then
  told=(
    [LIST.DAT]="your records"
    [qz.INI]="your window settings"
    [List.Dat.Changed-20270101-000000]="a copy of your records"
    [list.dat.DAMAGED-20270101-000000]="a copy of your records"
    [qz.ini.BREVLO-20270101-000000]="a copy of your window settings"
    [NOTES.TXT]="found only under another spelling of its name, which may be a file of yours"
  )
else
  ln "$PREFIX/list.dat" "$PREFIX/LIST.DAT"
  ln "$PREFIX/list.dat" "$PREFIX/liſt.dat" # where names fold as Unicode does
  ln "$PREFIX/QZ.ini" "$PREFIX/settings.old"
  ln "$PREFIX/list.dat.changed-20270101-000000" "$PREFIX/copy.bak"
  ln "$PREFIX/list.dat" "$PREFIX/$H/records"
  told=(
    [LIST.DAT]="your records"
    [liſt.dat]="your records"
    [settings.old]="your window settings"
    [copy.bak]="a copy of your records"
    [$H/records]="your records"
  )
fi
for line in "${!told[@]}"; do echo "$line" >>"$PREFIX/$H/installed-files.txt"; done

users=(list.dat QZ.ini list.dat.changed-20270101-000000 list.dat.damaged-20270101-000000
  QZ.ini.brevlo-20270101-000000 Notes.txt)
[ "$CASE" = exfat ] || users+=("${!told[@]}")
snapshot() { (cd "$PREFIX" && md5sum "${users[@]}"); }
snapshot >"$TMP/before"

set +e
"$PREFIX/$H/VORPX.EXE" "$BREVLO_UNINSTALL_SWITCH" >"$TMP/out" 2>"$TMP/err"
rc=$?
set -e
[ "$rc" = 1 ] || fail "a list naming the user's files exited with $rc: $(cat "$TMP/out" "$TMP/err")"
n=${#told[@]}
head -n 1 "$TMP/err" | grep -qxF "The removal of Brevlo from $PREFIX is incomplete: $n entries of the list of installed files were left alone." ||
  fail "the report does not say incomplete: $(cat "$TMP/err")"
for line in "${!told[@]}"; do
  grep -qxF "  $line (${told[$line]}, never removed)" "$TMP/err" ||
    fail "the report does not name $line as left alone: $(cat "$TMP/err")"
  sed -n '/^Removed:/,/^$/p' "$TMP/err" | grep -qixF "  $line" && fail "the report says $line was removed"
done
# Every one of the user's files is there as it was.
snapshot | diff -u "$TMP/before" - || fail "a file of the user's was removed or changed"
cmp <(printf ' 1 \r\ncat\r\nTom\r\n') "$PREFIX/list.dat" || fail "list.dat changed"
for f in "list.dat (your records)" "QZ.ini (your window settings)" \
  "list.dat.changed-20270101-000000 (a copy of your records)"; do
  grep -qxF "  $f" "$TMP/err" || fail "the report does not name $f as kept: $(cat "$TMP/err")"
done
# The installed files went.
for f in brevlo Brevlo.txt "$H/VORPX.EXE" "$H/clipholder"; do
  grep -qxF "$f" <(cd "$PREFIX" && find . -type f -printf '%P\n') && fail "$f was not removed"
  grep -qxF "  $f" "$TMP/err" || fail "the report does not name $f as removed: $(cat "$TMP/err")"
done
echo "ok"
