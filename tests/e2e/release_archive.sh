#!/usr/bin/env bash
# The release archive and the metadata it carries. The archive writer packs
# the staged program folder twice, with its files' times, modes and the
# umask changed in between, into the same bytes: names sorted, one time,
# owner and group 0, gzip with no name or time. The archive holds one folder
# brevlo-<version>/ with the program, README, LICENSE, the menu entry's
# template and the metainfo, and never the user's files; unpacked into a
# fresh place it starts and shows its window. The template passes
# desktop-file-validate silently, the metainfo appstreamcli's validation,
# and its release is the change log's newest entry and the program's
# version.
source "$BREVLO_E2E_LIB"
: "${BREVLO_SOURCE_DIR:?}" "${BREVLO_VERSION:?}"
unset SOURCE_DATE_EPOCH
PACK="$BREVLO_SOURCE_DIR/scripts/pack-release"
NAME="brevlo-$BREVLO_VERSION"

step "the metadata"
out=$(desktop-file-validate "$APP_DIR/net.brevlo.Brevlo.desktop" 2>&1) && [ -z "$out" ] ||
  fail "desktop-file-validate on the template: $out"
META="$APP_DIR/net.brevlo.Brevlo.metainfo.xml"
appstreamcli validate --no-net "$META" >"$E2E_TMP/validate" 2>&1 || { cat "$E2E_TMP/validate"; fail "the metainfo is not valid"; }
release=$(sed -n 's/^## \([0-9.]*\) - \([0-9-]*\)$/\1 \2/p' "$BREVLO_SOURCE_DIR/CHANGELOG.md" | head -n 1)
[ "$release" = "$BREVLO_VERSION ${release#* }" ] || fail "the change log's newest entry is '$release', the program $BREVLO_VERSION"
grep -qF "<release version=\"$BREVLO_VERSION\" date=\"${release#* }\">" "$META" ||
  fail "the metainfo's release is not the change log's: $(grep '<release ' "$META")"
[ "$(grep -c '<release ' "$META")" = 1 ] || fail "the metainfo announces more than one release"
grep -qF "<project_license>MIT</project_license>" "$META" || fail "the metainfo names no MIT licence"
grep -qF "Copyright (c) 2026 the Brevlo authors" "$APP_DIR/LICENSE" || fail "the licence lacks its copyright line"
grep -qF "<launchable type=\"desktop-id\">net.brevlo.Brevlo.desktop</launchable>" "$META" || fail "the metainfo names no desktop entry"

step "packing twice gives the same bytes"
mkdir "$E2E_TMP/stage"
cp -a "$BREVLO_STAGE" "$E2E_TMP/stage/$NAME"
(umask 022 && "$PACK" "$E2E_TMP/stage/$NAME" "$E2E_TMP/one.tar.gz") || fail "pack-release failed"
find "$E2E_TMP/stage/$NAME" -exec touch -d '2001-02-03 04:05:06' {} +
chmod g+w "$E2E_TMP/stage/$NAME/Brevlo.txt"
chmod 700 "$E2E_TMP/stage/$NAME/helpers"
# Another owner (possible as root, where owner 0 would otherwise be the
# truth anyway).
chown 65534:65534 "$E2E_TMP/stage/$NAME/LICENSE" 2>/dev/null || true
sleep 1
(umask 077 && "$PACK" "$E2E_TMP/stage/$NAME" "$E2E_TMP/two.tar.gz") || fail "pack-release failed again"
cmp "$E2E_TMP/one.tar.gz" "$E2E_TMP/two.tar.gz" || fail "two packings of the same folder differ"
# gzip: no file name (flag 0x08) and a zero time.
[ "$(od -An -tx1 -j3 -N5 "$E2E_TMP/one.tar.gz" | tr -d ' \n')" = 0000000000 ] || fail "gzip kept a name or a time"

step "what the archive holds"
tar -tvf "$E2E_TMP/one.tar.gz" --full-time --numeric-owner >"$E2E_TMP/list"
awk '{ print $2 }' "$E2E_TMP/list" | sort -u | grep -vqx '0/0' && fail "an entry is not owned by 0/0"
[ "$(awk '{ print $4, $5 }' "$E2E_TMP/list" | sort -u | wc -l)" = 1 ] || fail "the entries have more than one time"
tar -tf "$E2E_TMP/one.tar.gz" >"$E2E_TMP/names"
grep -v "^$NAME/" "$E2E_TMP/names" && fail "an entry lies outside $NAME/"
for f in brevlo README.md LICENSE net.brevlo.Brevlo.desktop net.brevlo.Brevlo.metainfo.xml Brevlo.txt \
  helpers/VORPX.EXE helpers/installed-files.txt icons/hicolor/256x256/apps/brevlo.png; do
  grep -qxF "$NAME/$f" "$E2E_TMP/names" || fail "the archive lacks $f"
done
grep -Eq "/(list\.dat|QZ\.ini)$" "$E2E_TMP/names" && fail "the archive holds the user's files"
grep -E '^-' "$E2E_TMP/list" | grep -v '^-rw-r--r--\|^-rwxr-xr-x' && fail "a file has an irregular mode"
touch "$E2E_TMP/stage/$NAME/list.dat"
"$PACK" "$E2E_TMP/stage/$NAME" "$E2E_TMP/three.tar.gz" 2>"$E2E_TMP/err" && fail "a folder with list.dat was packed"
grep -qF "list.dat" "$E2E_TMP/err" || fail "the refusal does not say why: $(cat "$E2E_TMP/err")"

step "unpacked into a fresh place, it starts"
mkdir "$E2E_TMP/fresh place"
tar -xzf "$E2E_TMP/one.tar.gz" -C "$E2E_TMP/fresh place"
APP_DIR="$E2E_TMP/fresh place/$NAME"
"$APP_DIR/brevlo" --version | grep -qxF "Brevlo $BREVLO_VERSION" || fail "the unpacked program does not tell its version"
e2e_start_display
e2e_start_app
win=$(e2e_wait_window Brevlo)
[ "$(readlink "/proc/$APP_PID/exe")" = "$APP_DIR/brevlo" ] || fail "another program started"
e2e_close_window "$win"
e2e_wait_exit 10
[ -f "$APP_DIR/QZ.ini" ] || fail "the unpacked program did not write its window settings beside it"
echo ok
