#!/usr/bin/env bash
# The command line, answered before any display, lock or second start:
# --help and --version on stdout with status 0, with no display at all and
# while another Brevlo runs in the folder; an unknown option or an argument
# gives the usage on stderr and status 2. Without a display the program
# says so in one line on stderr and ends with status 1, whether no display
# is named or the named one does not answer.
source "$BREVLO_E2E_LIB"
: "${BREVLO_VERSION:?}"

# Runs the program with the arguments given; leaves its output in
# $E2E_TMP/out and $E2E_TMP/err and its status in $rc.
run() {
  set +e
  timeout 20 "$APP_DIR/brevlo" "$@" >"$E2E_TMP/out" 2>"$E2E_TMP/err"
  rc=$?
  set -e
}
expect() {  # status, then what stdout and stderr must be: "usage", "empty" or a text
  local what=$1 want_rc=$2 out=$3 err=$4 stream file
  [ "$rc" = "$want_rc" ] || fail "$what: status $rc, expected $want_rc (stderr: $(cat "$E2E_TMP/err"))"
  for stream in out err; do
    file="$E2E_TMP/$stream"
    local want
    [ "$stream" = out ] && want=$out || want=$err
    case $want in
      empty) [ ! -s "$file" ] || fail "$what: std$stream is not empty: $(cat "$file")" ;;
      usage) grep -qx 'Usage: brevlo \[OPTION\]' "$file" || fail "$what: no usage on std$stream: $(cat "$file")"
        for option in --help --version --add-to-menu --remove-from-menu; do
          grep -qE -- "^ +(-h, )?$option( |\$)" "$file" || fail "$what: the usage does not list $option"
        done ;;
      *) cmp -s <(printf '%s\n' "$want") "$file" || fail "$what: std$stream is '$(cat "$file")', expected '$want'" ;;
    esac
  done
}
no_display="Brevlo needs a graphical desktop: no X11 or Wayland display was found"

# None of this needs a display.
unset DISPLAY WAYLAND_DISPLAY WAYLAND_SOCKET QT_QPA_PLATFORM
export HOME="$E2E_TMP/home" XDG_RUNTIME_DIR="$E2E_TMP/runtime"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

step "help and version without a display"
run --help;    expect "--help" 0 usage empty
run -h;        expect "-h" 0 usage empty
run --version; expect "--version" 0 "Brevlo $BREVLO_VERSION" empty
run --version --help; expect "--version --help" 0 usage empty

step "refused arguments"
run --bogus;   expect "--bogus" 2 empty usage
head -n 1 "$E2E_TMP/err" | grep -qxF "brevlo: unknown option '--bogus'" || fail "the unknown option is not named: $(head -n 1 "$E2E_TMP/err")"
run list.dat;  expect "a file argument" 2 empty usage
run --add-to-menu --remove-from-menu; expect "two actions" 2 empty usage

step "no display"
run; expect "no display" 1 empty "$no_display"
# A display that is named but does not answer: an X display number with no
# server, a Wayland socket that is not there.
free=$((900 + RANDOM % 90))
while [ -e "/tmp/.X11-unix/X$free" ] || [ -e "/tmp/.X$free-lock" ]; do free=$((free + 1)); done
DISPLAY=":$free" run; expect "an X display that does not answer" 1 empty "$no_display"
WAYLAND_DISPLAY=brevlo-none run; expect "a Wayland display that does not answer" 1 empty "$no_display"
DISPLAY=":$free" QT_QPA_PLATFORM=xcb run; expect "xcb asked for" 1 empty "$no_display"
DISPLAY=":$free" run --version; expect "--version with a dead display" 0 "Brevlo $BREVLO_VERSION" empty
[ ! -e "$APP_DIR/list.dat" ] && [ ! -e "$APP_DIR/QZ.ini" ] || fail "a start without a display touched the program's files"

step "answered while a Brevlo runs in the folder"
e2e_start_display
e2e_start_app
win=$(e2e_wait_window Brevlo)
run --version; expect "--version beside a running Brevlo" 0 "Brevlo $BREVLO_VERSION" empty
run --help;    expect "--help beside a running Brevlo" 0 usage empty
run --nope;    expect "an unknown option beside a running Brevlo" 2 empty usage
kill -0 "$APP_PID" 2>/dev/null || fail "the running Brevlo ended"
# A plain second start is still forwarded to the first, and ends with 0.
run; expect "a second start" 0 empty empty
[ -n "$win" ] || fail "no window"
echo ok
