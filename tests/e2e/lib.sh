# Shared set-up of the end-to-end tests: a temporary program folder copied
# from the installed stage, a private Xvfb display with openbox, and helpers
# to drive the program from outside. Source it, then call e2e_start_display.
set -euo pipefail

E2E_TMP=$(mktemp -d "${TMPDIR:-/tmp}/brevlo-e2e.XXXXXX")
# A program built with the sanitizers (make test-sanitize) writes what they
# find here, also where nobody looks at its exit status; the test then fails.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}log_path=$E2E_TMP/sanitizer"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:+$UBSAN_OPTIONS:}log_path=$E2E_TMP/sanitizer"
E2E_PIDS=()
APP_DIR="$E2E_TMP/program"
mkdir -p "$APP_DIR"
cp -a "$BREVLO_STAGE/." "$APP_DIR/"

# Ends what the test started and removes its folder. With BREVLO_E2E_KEEP=1
# a failed run's folder stays (the program folder as the program left it,
# the logs of Xvfb, openbox and the program) and its path is printed.
e2e_cleanup() {
  local status=$? pid
  for pid in "${E2E_PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${E2E_PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
  local report
  for report in "$E2E_TMP"/sanitizer.*; do
    [ -e "$report" ] || continue
    echo "--- $report" >&2
    cat "$report" >&2
    status=1
  done
  if [ "$status" -ne 0 ] && [ "${BREVLO_E2E_KEEP:-}" = 1 ]; then
    echo "kept the failed run's folder: $E2E_TMP" >&2
    exit "$status"
  fi
  chmod -R u+w "$E2E_TMP" 2>/dev/null || true
  rm -rf "$E2E_TMP"
  exit "$status"
}
trap e2e_cleanup EXIT

# How long a wait for an event may last before it counts as a hang, in
# seconds. It is long: on a loaded machine a start or a window manager's
# first start can take many seconds, and a wait returns as soon as its
# event comes, so only a hang ever waits this long.
E2E_WAIT_LIMIT=${BREVLO_E2E_WAIT:-90}

# The counts for a polling loop written for $1 rounds, made as many times
# longer as E2E_WAIT_LIMIT is to the 10 s such loops were first given: the
# loop ends at its event, so only a hang runs it out.
e2e_polls() { seq 1 $(($1 * E2E_WAIT_LIMIT / 10)); }

# What a developer needs to see why a test failed: the processes it
# started, the windows on its display, the last lines of every log, and a
# screenshot of the display (screen.png, kept with BREVLO_E2E_KEEP=1).
e2e_diagnose() {
  local log pid
  {
    echo "--- processes"
    for pid in "${E2E_PIDS[@]}"; do
      ps -o pid=,stat=,wchan:24=,etime=,args= -p "$pid" 2>/dev/null || echo "$pid (ended)"
    done
    if [ -n "${DISPLAY:-}" ] && [ -n "$E2E_XVFB_PID" ] && kill -0 "$E2E_XVFB_PID" 2>/dev/null; then
      echo "--- windows the window manager manages (wmctrl -lpG)"
      timeout 10 wmctrl -lpG 2>&1 || echo "(no answer: is the window manager running?)"
      echo "--- the root's children (xwininfo -root -children; the whole tree is in windows.txt)"
      timeout 10 xwininfo -root -tree >"$E2E_TMP/windows.txt" 2>&1 || true
      timeout 10 xwininfo -root -children 2>&1 | sed -n '/children:/,$p' | head -n 40
      if timeout 20 xwd -root -silent 2>/dev/null | xwdtopnm 2>/dev/null | pnmtopng >"$E2E_TMP/screen.png" 2>/dev/null; then
        if [ "${BREVLO_E2E_KEEP:-}" = 1 ]; then
          echo "--- the display as the test failed: $E2E_TMP/screen.png"
        else
          echo "--- a screenshot of the display was taken (kept with BREVLO_E2E_KEEP=1)"
        fi
      fi
    fi
    # Xvfb's lines about the display numbers that it found taken, while it
    # looked for a free one, say nothing about the test.
    for log in "$E2E_TMP"/*.log; do
      [ -s "$log" ] || continue
      echo "--- $(basename "$log")"
      grep -v -e '^_XSERVTransSocketUNIXCreateListener: ' -e '^_XSERVTransMakeAllCOTSServerListeners: server already running' "$log" |
        tail -n 30
    done
  } >&2 2>&1 || true
}

fail() {
  e2e_diagnose
  echo "FAIL: $*" >&2
  exit 1
}

# Polls until $1 (a command) succeeds; fails with $2 after $3 seconds
# (E2E_WAIT_LIMIT unless given), a bound that only a hang reaches.
wait_until() {
  local limit=$((SECONDS + ${3:-$E2E_WAIT_LIMIT}))
  while [ "$SECONDS" -le "$limit" ]; do
    if eval "$1"; then return 0; fi
    sleep 0.05
  done
  fail "$2"
}

# True while a window named exactly $1 is shown.
visible() { [ -n "$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null || true)" ]; }

# Names the step a test has reached, so a failure shows where it happened.
step() { echo "-- $*" >&2; }

# A home, configuration, data and runtime folder of the test's own, so that
# nothing the program or a desktop tool writes reaches the machine's.
e2e_private_folders() {
  export XDG_RUNTIME_DIR="$E2E_TMP/runtime"
  export XDG_CONFIG_HOME="$E2E_TMP/config"
  export XDG_DATA_HOME="$E2E_TMP/data"
  export HOME="$E2E_TMP/home"
  mkdir -p "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$HOME"
  chmod 700 "$XDG_RUNTIME_DIR"
  # A session bus that is not there, unless a test starts its own: with no
  # address at all, the D-Bus library autolaunches one by forking from a
  # thread of the program, and in the sanitizer build that child can hang
  # for good on an allocator lock another thread held, leaving the window
  # never shown.
  export DBUS_SESSION_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/no-session-bus"
}

# Starts Xvfb on a display number it picks itself, then openbox with the
# frame $1 (see e2e_start_wm); without it, the frame the test is registered
# with (BREVLO_E2E_FRAME), else the default theme. E2E_XVFB_PID is the
# display server's process (a test ends it to take the display away).
E2E_XVFB_PID=
e2e_start_display() {
  local fdfile="$E2E_TMP/display"
  exec 9>"$fdfile"
  Xvfb -displayfd 9 -screen 0 1280x1024x24 -nolisten tcp -dpi 96 >"$E2E_TMP/xvfb.log" 2>&1 &
  E2E_XVFB_PID=$!
  export E2E_XVFB_PID
  E2E_PIDS+=($E2E_XVFB_PID)
  local i
  for i in $(seq 1 1500); do
    [ -s "$fdfile" ] && break
    sleep 0.02
  done
  exec 9>&-
  [ -s "$fdfile" ] || fail "Xvfb did not start"
  export DISPLAY=":$(tr -d '[:space:]' <"$fdfile")"
  e2e_private_folders
  unset WAYLAND_DISPLAY QT_QPA_PLATFORM
  e2e_start_wm "${1:-${BREVLO_E2E_FRAME:-default}}"
}

# Starts openbox with its default theme ("default"), or with a title font
# of 17 points ("thick"), which gives a title bar of about 34 pixels as
# GNOME, KDE and Xfce draw for X11 programs. An openbox already running is
# ended first.
E2E_WM_PID=
e2e_start_wm() {
  local frame=${1:-default} config=() attempt i
  if [ -n "$E2E_WM_PID" ]; then
    kill "$E2E_WM_PID" 2>/dev/null || true
    wait "$E2E_WM_PID" 2>/dev/null || true
    for i in $(seq 1 100); do
      xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' || break
      # The check window outlives openbox as a property on the root;
      # it counts only while that window exists.
      local check
      check=$(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | sed -n 's/.*window id # //p')
      [ -n "$check" ] && xwininfo -id "$check" >/dev/null 2>&1 || break
      sleep 0.1
    done
    E2E_WM_PID=
    # What the old one set on the root stays there; the new one is ready
    # once it has set them anew.
    xprop -root -remove _OB_THEME 2>/dev/null || true
    xprop -root -remove _NET_WORKAREA 2>/dev/null || true
  fi
  if [ "$frame" = thick ]; then
    # The system's own configuration with both title fonts at 17 points.
    awk '/<font place="(Active|Inactive)Window">/ { inside = 1 }
         inside && /<size>/ { sub(/<size>[0-9]+<\/size>/, "<size>17</size>") }
         /<\/font>/ { inside = 0 }
         { print }' /etc/xdg/openbox/rc.xml >"$E2E_TMP/openbox-thick.xml"
    grep -c '<size>17</size>' "$E2E_TMP/openbox-thick.xml" | grep -qx 2 ||
      fail "could not make the thick title bar configuration"
    config=(--config-file "$E2E_TMP/openbox-thick.xml")
  fi
  # openbox sets its check window on the root as soon as it holds the
  # display, but only then reads its configuration, loads its theme and
  # fonts and sets up the screen; a window mapped before that waits unseen
  # for it, or is lost. It is ready once the theme's name and the work area
  # are on the root too, which it sets late, and it has framed a probe
  # window (e2e_wm_manages). An openbox that ends meanwhile (its first connection has been seen to
  # fail on a loaded machine) is started again.
  local wm
  for attempt in 1 2 3; do
    openbox --sm-disable "${config[@]}" >"$E2E_TMP/openbox.log" 2>&1 &
    wm=$!
    E2E_PIDS+=($wm)
    local limit=$((SECONDS + E2E_WAIT_LIMIT))
    while [ "$SECONDS" -le "$limit" ] && kill -0 "$wm" 2>/dev/null; do
      if e2e_wm_ready && e2e_wm_manages "$limit"; then
        E2E_WM_PID=$wm
        return 0
      fi
      sleep 0.02
    done
  done
  fail "openbox did not start"
}

# True once the window manager has framed a window mapped now: a probe
# window (xev's) is shown, and goes again. A window mapped while openbox
# is still starting up has been seen to stay unmapped for good, so only a
# window manager that has taken a window in counts as ready. A probe not
# taken within a few seconds is tried again, until the time $1 (SECONDS).
e2e_wm_manages() {
  local until=$1 probe id ok= t
  while [ -z "$ok" ] && [ "$SECONDS" -le "$until" ]; do
    xev -name brevlo-e2e-probe -geometry 1x1+0+0 >/dev/null 2>&1 &
    probe=$!
    t=$((SECONDS + 5))
    while [ "$SECONDS" -le "$t" ] && kill -0 "$probe" 2>/dev/null; do
      id=$(xdotool search --onlyvisible --name '^brevlo-e2e-probe$' 2>/dev/null | head -n1 || true)
      if [ -n "$id" ] && xprop -id "$id" _NET_FRAME_EXTENTS 2>/dev/null | grep -q ' = '; then
        ok=yes
        break
      fi
      sleep 0.02
    done
    kill "$probe" 2>/dev/null || true
    wait "$probe" 2>/dev/null || true
  done
  [ -n "$ok" ] || return 1
  # Gone from the screen before the test's own windows come.
  local gone=$((SECONDS + 5))
  while [ "$SECONDS" -le "$gone" ] && xdotool search --name '^brevlo-e2e-probe$' >/dev/null 2>&1; do sleep 0.02; done
}

# True once an openbox is running on the display and manages windows.
e2e_wm_ready() {
  local check
  check=$(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | sed -n 's/.*window id # //p')
  [ -n "$check" ] && xwininfo -id "$check" >/dev/null 2>&1 &&
    xprop -root _OB_THEME 2>/dev/null | grep -q ' = "' &&
    xprop -root _NET_WORKAREA 2>/dev/null | grep -q ' = '
}

# Starts the program from the temporary program folder.
e2e_start_app() {
  "$APP_DIR/brevlo" >"$E2E_TMP/app.log" 2>&1 &
  APP_PID=$!
  E2E_PIDS+=($APP_PID)
}

# Waits for a visible window whose title is exactly $1 and, with $2 (NORMAL,
# DIALOG, ...), whose window type is that one: a message box bears the
# program's name as its title, as the main window does; prints its id.
e2e_wait_window() {
  local title=$1 type=${2:-} limit=$((SECONDS + E2E_WAIT_LIMIT)) id
  while [ "$SECONDS" -le "$limit" ]; do
    for id in $(xdotool search --onlyvisible --name "^${title}\$" 2>/dev/null || true); do
      if [ -z "$type" ] || xprop -id "$id" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q "_NET_WM_WINDOW_TYPE_$type\b"; then
        echo "$id"
        return 0
      fi
    done
    # Without a window manager no window is mapped: say so at once.
    [ -z "$E2E_WM_PID" ] || kill -0 "$E2E_WM_PID" 2>/dev/null || fail "the window manager ended while the test waited for '$title'"
    sleep 0.05
  done
  local state="the program has ended"
  [ -n "${APP_PID:-}" ] && kill -0 "$APP_PID" 2>/dev/null && state="the program still runs"
  fail "no window titled '$title'${type:+ of type $type} appeared ($state)"
}

# Waits until no visible window is titled exactly $1.
e2e_wait_window_gone() {
  wait_until "! xdotool search --onlyvisible --name $(printf %q "^$1\$") >/dev/null 2>&1" "the window '$1' stayed"
}

# Waits until the window $1 is no longer shown (unmapped or destroyed).
e2e_wait_id_gone() {
  wait_until "! xwininfo -id $(printf %q "$1") 2>/dev/null | grep -q IsViewable" "the window $1 stayed"
}

# Waits until the program shows more windows than the $1 it had: the menu
# that an access key opened.
e2e_wait_more_windows() {
  wait_until "[ \"\$(e2e_count_windows)\" -gt $(printf %q "$1") ]" "no menu opened"
}

# Opens the edit window from the main window $1 with Alt+E, as a user does;
# once the main window has gone, prints the edit window's id.
e2e_open_edit() {
  local edit
  xdotool windowactivate --sync "$1"
  xdotool key --clearmodifiers alt+e
  edit=$(e2e_wait_window 'Edit Data Form')
  wait_until '! visible Brevlo' "the main window stayed visible"
  echo "$edit"
}

# Types a record into the focused edit window's boxes as a user does:
# the handle $1, Enter, the data $2, Enter.
e2e_type_record() {
  xdotool type --delay 20 "$1"
  xdotool key Return
  xdotool type --delay 20 "$2"
  xdotool key Return
}

# How many windows of the program are shown.
e2e_count_windows() { (xdotool search --onlyvisible --pid "$APP_PID" 2>/dev/null || true) | wc -l; }

# Chooses an item from a menu of the window $1 with the keyboard, as a user
# does: Alt with the menu's access key $2 opens it, then the item's access
# key $3 chooses it.
e2e_menu() {
  local shown
  xdotool windowactivate --sync "$1"
  shown=$(e2e_count_windows)
  xdotool key --clearmodifiers "alt+$2"
  e2e_wait_more_windows "$shown"
  xdotool key --clearmodifiers "$3"
}

# Waits until the program has ended; fails after $1 seconds or
# E2E_WAIT_LIMIT, whichever is longer.
e2e_wait_exit() {
  local limit=${1:-0}
  [ "$limit" -ge "$E2E_WAIT_LIMIT" ] || limit=$E2E_WAIT_LIMIT
  limit=$((SECONDS + limit))
  while [ "$SECONDS" -le "$limit" ]; do
    if ! kill -0 "$APP_PID" 2>/dev/null; then
      wait "$APP_PID" 2>/dev/null || true
      # Reaped: its number may soon belong to another process.
      local kept=() pid
      for pid in "${E2E_PIDS[@]}"; do [ "$pid" = "$APP_PID" ] || kept+=("$pid"); done
      E2E_PIDS=("${kept[@]}")
      return 0
    fi
    sleep 0.05
  done
  fail "the program did not end"
}

# Closes a window the way its close box does: the window manager is asked
# to close it and sends the window its close request. Unlike a key sent to
# the focused window, this does not depend on where the focus is.
e2e_close_window() {
  wmctrl -i -c "$1" || fail "the window manager did not take the close request"
}

# The height of the menu bar of main window $1 in pixels: what lies above
# its designed 204-pixel client area.
e2e_menu_height() {
  local height menu
  height=$(xdotool getwindowgeometry --shell "$1" | sed -n 's/^HEIGHT=//p')
  menu=$((height - 204))
  [ "$menu" -gt 0 ] && [ "$menu" -lt 60 ] || fail "unexpected window height $height"
  echo "$menu"
}

# Prints the middle of a window of the program other than $1 that shows
# now (a tip, a note), "x y" on the screen; false where none shows.
e2e_other_window_middle() {
  local id
  for id in $(xdotool search --onlyvisible --pid "$APP_PID" 2>/dev/null || true); do
    [ "$id" = "$1" ] && continue
    xwininfo -id "$id" | awk '
      /Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 }
      /^  Width:/ { w = $2 } /^  Height:/ { h = $2 }
      END { print int(x + w / 2), int(y + h / 2) }'
    return 0
  done
  return 1
}

# Waits until window $1's frame is centred on the 1280 x 1024 screen
# (halves go either way) and, where $2 and $3 are given, its client area
# is $2 x $3 pixels.
e2e_wait_centred() {
  local id=$1 i info ext l r t b x y w h cx cy
  for i in $(e2e_polls 100); do
    info=$(xwininfo -id "$id")
    x=$(awk '/Absolute upper-left X/{print $4}' <<<"$info")
    y=$(awk '/Absolute upper-left Y/{print $4}' <<<"$info")
    w=$(awk '/^  Width:/{print $2}' <<<"$info")
    h=$(awk '/^  Height:/{print $2}' <<<"$info")
    ext=$(xprop -id "$id" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= //p' | tr -d ' ')
    if [ -n "$ext" ]; then
      IFS=, read -r l r t b <<<"$ext"
      cx=$((2 * (x - l) + w + l + r - 1280))
      cy=$((2 * (y - t) + h + t + b - 1024))
      if [ "${cx#-}" -le 1 ] && [ "${cy#-}" -le 1 ] && { [ -z "${2:-}" ] || { [ "$w" = "$2" ] && [ "$h" = "$3" ]; }; }; then
        return 0
      fi
    fi
    sleep 0.05
  done
  fail "window $id: client ${w}x$h at $x,$y with frame $ext, not ${2:+$2x$3 }centred by its frame"
}

# Writes bytes given as printf format into a file of the program folder.
e2e_write() { printf "$2" >"$APP_DIR/$1"; }

# Waits until the clipboard, read from outside while the program runs,
# holds exactly $1.
e2e_expect_clipboard() {
  local want=$1 got="" limit=$((SECONDS + E2E_WAIT_LIMIT))
  while [ "$SECONDS" -le "$limit" ]; do
    got=$(timeout 10 xclip -o -selection clipboard 2>/dev/null || true)
    [ "$got" = "$want" ] && return 0
    sleep 0.05
  done
  fail "the clipboard holds '$got', expected '$want'"
}
