#!/usr/bin/env bash
# The desktop's handler for HTML files runs in a terminal (Terminal=true,
# as vim, lynx or w3m): started with only the address and no terminal, it
# would show nothing, so it is never run. With no program chosen for http
# links either, the about box's link says that the browser could not be
# started; once a browser is the handler for http links, the link starts
# that browser on the home page instead.
source "$BREVLO_E2E_LIB"

e2e_start_display
# Only the test's own applications count, whatever this machine has.
export XDG_DATA_DIRS="$E2E_TMP/share"
mkdir -p "$XDG_DATA_DIRS"
ln -s /usr/share/mime "$XDG_DATA_DIRS/mime"

ran="$E2E_TMP/handler.ran"
browsed="$E2E_TMP/browser.ran"
handler="$E2E_TMP/bin/text-browser"
browser="$E2E_TMP/bin/web browser"
mkdir -p "$(dirname "$handler")" "$XDG_DATA_HOME/applications"
cat >"$handler" <<SCRIPT
#!/bin/sh
echo "\$@" >"$ran"
SCRIPT
cat >"$browser" <<SCRIPT
#!/bin/sh
printf '%s\n' "\$@" >"$browsed"
SCRIPT
chmod +x "$handler" "$browser"
cat >"$XDG_DATA_HOME/applications/brevlo-e2e-text-browser.desktop" <<DESKTOP
[Desktop Entry]
Type=Application
Name=Brevlo Test Text Browser
Exec="$handler" %u
Terminal=true
MimeType=text/html;x-scheme-handler/http;
DESKTOP
cat >"$XDG_DATA_HOME/applications/brevlo-e2e-web-browser.desktop" <<DESKTOP
[Desktop Entry]
Type=Application
Name=Brevlo Test Web Browser
Exec="$browser" %u
MimeType=x-scheme-handler/http;
DESKTOP
printf '[Default Applications]\ntext/html=brevlo-e2e-text-browser.desktop\n' >"$XDG_CONFIG_HOME/mimeapps.list"

# Opens the about box and clicks its link; prints the two windows' ids.
click_link() {
  e2e_start_app
  main=$(e2e_wait_window Brevlo)
  e2e_menu "$main" h a
  about=$(e2e_wait_window "About Brevlo")
  # The link label stands at 1920, 2040 twips: 128, 136 pixels at 96 DPI.
  # Not --sync: with the pointer already there (the box opens where it was),
  # xdotool waits 15 s for a move that never comes. The server takes the
  # move and the click in order, so the click lands on the link.
  xdotool mousemove --window "$about" 150 145 click 1
}

step "no program for http links either: the message"
click_link
# The message box has the program's title, like the main window.
message=
for i in $(e2e_polls 100); do
  message=$(xdotool search --onlyvisible --name '^Brevlo$' 2>/dev/null | grep -v "^$main\$" | head -n1 || true)
  [ -n "$message" ] && break
  sleep 0.1
done
[ -n "$message" ] || fail "no message said that the browser could not be started"
sleep 0.3
[ ! -e "$ran" ] || fail "the terminal handler was started: $(cat "$ran")"
xdotool windowactivate --sync "$message" key Return
for i in $(e2e_polls 50); do
  [ "$(xdotool search --onlyvisible --name '^Brevlo$' 2>/dev/null | wc -l)" -le 1 ] && break
  sleep 0.1
done
[ "$(xdotool search --onlyvisible --name '^Brevlo$' 2>/dev/null | wc -l)" -le 1 ] || fail "the message stayed"
xdotool search --onlyvisible --name '^About Brevlo$' >/dev/null || fail "the about box closed"

e2e_close_window "$main"
xdotool windowactivate --sync "$about" key Return
e2e_wait_exit 10

step "a browser handles http links: it is started on the home page"
printf 'x-scheme-handler/http=brevlo-e2e-web-browser.desktop\n' >>"$XDG_CONFIG_HOME/mimeapps.list"
click_link
wait_until '[ -s "$browsed" ]' "the browser for http links was not started"
[ "$(cat "$browsed")" = "http://www.brevlo.net" ] || fail "the browser was given: $(cat "$browsed")"
[ ! -e "$ran" ] || fail "the terminal handler was started: $(cat "$ran")"
sleep 0.3
[ "$(xdotool search --onlyvisible --name '^Brevlo$' 2>/dev/null | wc -l)" -le 1 ] || fail "a message was shown"
e2e_close_window "$main"
xdotool windowactivate --sync "$about" key Return
e2e_wait_exit 10
echo "ok"
