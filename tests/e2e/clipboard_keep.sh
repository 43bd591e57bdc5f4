#!/usr/bin/env bash
# The copied data outlives the program. With no clipboard manager on the
# display, the text copied last can still be pasted after Exit and after
# the close box, byte for byte (UTF-8, a line break, a text far larger than
# one X request); the keeper that serves it ends once another program takes
# the clipboard, and when the display goes away. With a clipboard manager,
# the manager is handed the text and no keeper starts.
#
# Each case runs on a display of its own, named by the argument:
#   exit       Exit; every form a paste asks for; the keeper's process;
#              another program takes the clipboard
#   close_box  the close box, a line break; the display goes away
#   large      a text far larger than one X request; the earlier keeper ends
#   manager    a clipboard manager runs
#   no_keeper  the keeper is missing: the program ends all the same and
#              logs why the text could not be kept
source "$BREVLO_E2E_LIB"
: "${BREVLO_CLIPMANAGER:?}" "${BREVLO_SELECTION_PROBE:?}" "${BREVLO_KEEPER:?}"
CASE=${1:?"which case: exit, close_box, large, manager or no_keeper"}

WIFI='pa55 wörd — Straße €'
big=$(head -c 300000 /dev/zero | tr '\0' '7')
{
  printf ' 3 \r\nwifi\r\n%s\r\ntwo lines\r\nfirst\nsecond\r\nbig\r\n' "$WIFI"
  printf '%s\r\n' "$big"
} >"$APP_DIR/list.dat"

# The keeper of this program folder; the keepers of other tests running
# meanwhile have the same name but another executable.
KEEPER="$APP_DIR/$BREVLO_KEEPER"
[ -x "$KEEPER" ] || fail "no keeper at $KEEPER"

# The keepers started from this program folder, by process id.
keepers() {
  local p
  for p in $(pgrep -x "${KEEPER##*/}" || true); do
    [ "/proc/$p/exe" -ef "$KEEPER" ] && echo "$p"
  done
  return 0
}

# Waits until the program shows one of its menus. The note that says the
# data was copied is a window of the program too, which goes by itself
# (and at once with a key); the menu is told from it by its window type.
wait_menu() {
  local i w
  for i in $(e2e_polls 100); do
    for w in $(xdotool search --onlyvisible --pid "$APP_PID" 2>/dev/null || true); do
      xprop -id "$w" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q _NET_WM_WINDOW_TYPE_DROPDOWN_MENU && return 0
    done
    sleep 0.05
  done
  fail "the Files menu did not open"
}

# Starts the program, selects the first line that $1 finds, waits until the
# clipboard holds $2.
copy_line() {
  e2e_start_app
  win=$(e2e_wait_window Brevlo)
  xdotool windowactivate --sync "$win"
  xdotool type --delay 40 "$1"
  xdotool key Tab Down
  e2e_expect_clipboard "$2"
}

# "E&xit" in the "&Files" menu, by its access keys.
exit_menu() {
  xdotool windowactivate --sync "$win"
  xdotool key --clearmodifiers alt+f
  wait_menu
  xdotool key --clearmodifiers x
  e2e_wait_exit 10
}

# The clipboard, read from outside, holds exactly the bytes of the file $1.
expect_pasted() {
  xclip -o -selection clipboard ${2:+-t "$2"} >"$E2E_TMP/pasted" 2>"$E2E_TMP/xclip.err" ||
    fail "nothing to paste ($2): $(cat "$E2E_TMP/xclip.err")"
  cmp "$1" "$E2E_TMP/pasted" || fail "pasted ($2): $(head -c 200 "$E2E_TMP/pasted" | od -c | head -n 5)"
}

# An ended keeper may wait a moment for its parent to collect it; its
# executable is gone from /proc at once.
wait_no_keeper() {
  local i
  for i in $(e2e_polls 50); do
    [ -z "$(keepers)" ] && return 0
    sleep 0.1
  done
  fail "a keeper still runs after $1: $(keepers)"
}

case_exit() {
  # The text stays, in every form a paste asks for.
  copy_line wifi "$WIFI"
  exit_menu
  local running
  running=$(keepers)
  [ -n "$running" ] || fail "no keeper runs after Exit"
  [ "$(wc -l <<<"$running")" = 1 ] || fail "more than one keeper: $running"
  printf '%s' "$WIFI" >"$E2E_TMP/want"
  expect_pasted "$E2E_TMP/want"
  expect_pasted "$E2E_TMP/want" UTF8_STRING
  expect_pasted "$E2E_TMP/want" 'text/plain;charset=utf-8'
  printf 'pa55 w\xf6rd ? Stra\xdfe ?' >"$E2E_TMP/latin1"
  expect_pasted "$E2E_TMP/latin1" STRING
  expect_pasted "$E2E_TMP/want" TEXT
  local targets t
  targets=$(xclip -o -selection clipboard -t TARGETS)
  for t in TARGETS UTF8_STRING 'text/plain;charset=utf-8' STRING TEXT; do
    grep -qxF "$t" <<<"$targets" || fail "the keeper does not offer $t: $targets"
  done
  # Several targets at once (MULTIPLE): each answered, an unknown one refused.
  "$BREVLO_SELECTION_PROBE" UTF8_STRING TIMESTAMP NO_SUCH_TARGET TEXT >"$E2E_TMP/probe" ||
    fail "MULTIPLE was refused: $(cat "$E2E_TMP/probe")"
  printf '%s\n' "UTF8_STRING UTF8_STRING $WIFI" "TIMESTAMP INTEGER" "NO_SUCH_TARGET refused" "TEXT UTF8_STRING $WIFI" |
    diff -u - "$E2E_TMP/probe" || fail "MULTIPLE was answered wrongly"
  # Nothing of it on its command line; a session of its own.
  local p others
  for p in $running; do
    tr '\0' '\n' <"/proc/$p/cmdline" | grep -q 'pa55' && fail "the text is on the keeper's command line"
    [ "$(tr '\0' ' ' <"/proc/$p/cmdline")" = "$(readlink "/proc/$p/exe") " ] ||
      fail "the keeper has arguments: $(tr '\0' ' ' <"/proc/$p/cmdline")"
    [ "$(cut -d ' ' -f 6 "/proc/$p/stat")" = "$p" ] || fail "the keeper has no session of its own"
    # It holds no folder and nothing of the program's but its error output:
    # its input and output are /dev/null, beyond them only the display.
    [ "$(readlink "/proc/$p/cwd")" = / ] || fail "the keeper holds the folder $(readlink "/proc/$p/cwd")"
    [ "$(readlink "/proc/$p/fd/0")" = /dev/null ] && [ "$(readlink "/proc/$p/fd/1")" = /dev/null ] ||
      fail "the keeper's input or output is not /dev/null"
    others=$(find "/proc/$p/fd" -mindepth 1 ! -name 0 ! -name 1 ! -name 2 -printf '%l\n' | grep -v '^socket:' || true)
    [ -z "$others" ] || fail "the keeper holds more files open: $others"
  done

  # Another program takes the clipboard: the keeper ends.
  printf 'other' | xclip -quiet -i -selection clipboard >/dev/null 2>&1 &
  E2E_PIDS+=($!)
  wait_no_keeper "another program took the clipboard"
  [ "$(xclip -o -selection clipboard)" = other ] || fail "the other program's text is not on the clipboard"
}

case_close_box() {
  # The close box, with a line break in the data.
  copy_line two $'first\nsecond'
  e2e_close_window "$win"
  e2e_wait_exit 10
  [ -n "$(keepers)" ] || fail "no keeper runs after the close box"
  printf 'first\nsecond' >"$E2E_TMP/want"
  expect_pasted "$E2E_TMP/want"
  expect_pasted "$E2E_TMP/want" TEXT

  # The display goes away: the keeper ends with it.
  kill "$E2E_XVFB_PID"
  wait_no_keeper "the display went away"
}

case_large() {
  # A keeper serves a short text; the next program's copy replaces it.
  copy_line wifi "$WIFI"
  exit_menu
  [ "$(keepers | wc -l)" = 1 ] || fail "no single keeper after Exit: $(keepers)"
  # A text far larger than one X request goes out in increments.
  copy_line big "$big"
  exit_menu
  printf '%s' "$big" >"$E2E_TMP/want"
  expect_pasted "$E2E_TMP/want"
  expect_pasted "$E2E_TMP/want" STRING
  [ "$(keepers | wc -l)" = 1 ] || fail "the earlier keeper did not end: $(keepers)"
}

case_manager() {
  # Qt hands the text to the clipboard manager; no keeper starts.
  "$BREVLO_CLIPMANAGER" >"$E2E_TMP/manager.log" 2>&1 &
  E2E_PIDS+=($!)
  wait_until 'grep -q ready "$E2E_TMP/manager.log"' "the clipboard manager stand-in did not start"
  copy_line wifi "$WIFI"
  exit_menu
  [ -z "$(keepers)" ] || fail "a keeper started although a clipboard manager runs"
  grep -qx "saved $(printf '%s' "$WIFI" | wc -c)" "$E2E_TMP/manager.log" ||
    fail "the clipboard manager was not handed the text: $(cat "$E2E_TMP/manager.log")"
  printf '%s' "$WIFI" >"$E2E_TMP/want"
  expect_pasted "$E2E_TMP/want"
}

case_no_keeper() {
  rm "$KEEPER"
  copy_line wifi "$WIFI"
  exit_menu
  grep -q "^brevlo.clipboard: The clipboard keeper \".*\" did not start (posix_spawn): No such file or directory\$" \
    "$E2E_TMP/app.log" || fail "no warning that the keeper did not start: $(cat "$E2E_TMP/app.log")"
}

case "$CASE" in
  exit | close_box | large | manager | no_keeper) ;;
  *) fail "no such case: $CASE" ;;
esac
e2e_start_display
"case_$CASE"
echo "ok"
