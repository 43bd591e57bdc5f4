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

fail() {
  local log
  for log in xvfb openbox app; do
    [ -s "$E2E_TMP/$log.log" ] && { echo "--- $log.log" >&2; tail -n 20 "$E2E_TMP/$log.log" >&2; }
  done
  echo "FAIL: $*" >&2
  exit 1
}

# Polls until $1 (a command) succeeds; fails with $2 after about 10 s.
wait_until() {
  local i
  for i in $(seq 1 100); do
    if eval "$1"; then return 0; fi
    sleep 0.1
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
  # openbox is up once it has set its check window on the root. On a
  # loaded machine its first connection has been seen to fail; it is then
  # started again.
  local wm
  for attempt in 1 2 3; do
    openbox --sm-disable "${config[@]}" >"$E2E_TMP/openbox.log" 2>&1 &
    wm=$!
    E2E_PIDS+=($wm)
    for i in $(seq 1 1500); do
      if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
        local check
        check=$(xprop -root _NET_SUPPORTING_WM_CHECK | sed -n 's/.*window id # //p')
        if xwininfo -id "$check" >/dev/null 2>&1; then
          E2E_WM_PID=$wm
          return 0
        fi
      fi
      kill -0 "$wm" 2>/dev/null || break
      sleep 0.02
    done
  done
  fail "openbox did not start"
}

# Starts the program from the temporary program folder.
e2e_start_app() {
  "$APP_DIR/brevlo" >"$E2E_TMP/app.log" 2>&1 &
  APP_PID=$!
  E2E_PIDS+=($APP_PID)
}

# Waits for a visible window whose title is exactly $1; prints its id.
e2e_wait_window() {
  local title=$1 i id
  for i in $(seq 1 300); do
    id=$(xdotool search --onlyvisible --name "^${title}\$" 2>/dev/null | head -n1 || true)
    if [ -n "$id" ]; then echo "$id"; return 0; fi
    sleep 0.1
  done
  fail "no window titled '$title' appeared"
}

# Waits until no visible window is titled exactly $1.
e2e_wait_window_gone() {
  local i
  for i in $(seq 1 100); do
    xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1 || return 0
    sleep 0.1
  done
  fail "the window '$1' stayed"
}

# Waits until the program shows more windows than the $1 it had: the menu
# that an access key opened.
e2e_wait_more_windows() {
  local had=$1 i
  for i in $(seq 1 100); do
    [ "$(e2e_count_windows)" -gt "$had" ] && return 0
    sleep 0.1
  done
  fail "no menu opened"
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

# Waits until the program has ended; fails after $1 seconds (default 10).
e2e_wait_exit() {
  local limit=${1:-10} i
  for i in $(seq 1 $((limit * 10))); do
    if ! kill -0 "$APP_PID" 2>/dev/null; then
      wait "$APP_PID" 2>/dev/null || true
      # Reaped: its number may soon belong to another process.
      local kept=() pid
      for pid in "${E2E_PIDS[@]}"; do [ "$pid" = "$APP_PID" ] || kept+=("$pid"); done
      E2E_PIDS=("${kept[@]}")
      return 0
    fi
    sleep 0.1
  done
  fail "the program did not end"
}

# Closes a window the way its close box does: the window manager is asked
# to close it and sends the window its close request. Unlike a key sent to
# the focused window, this does not depend on where the focus is.
e2e_close_window() {
  wmctrl -i -c "$1" || fail "the window manager did not take the close request"
}

# Writes bytes given as printf format into a file of the program folder.
e2e_write() { printf "$2" >"$APP_DIR/$1"; }

# Waits until the clipboard, read from outside while the program runs,
# holds exactly $1.
e2e_expect_clipboard() {
  local want=$1 got="" i
  for i in $(seq 1 50); do
    got=$(xclip -o -selection clipboard 2>/dev/null || true)
    [ "$got" = "$want" ] && return 0
    sleep 0.1
  done
  fail "the clipboard holds '$got', expected '$want'"
}
