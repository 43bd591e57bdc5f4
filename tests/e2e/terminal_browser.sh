#!/usr/bin/env bash
# The desktop's handler for HTML files runs in a terminal (Terminal=true,
# as vim, lynx or w3m): started with only the address and no terminal, it
# would show nothing. The about box's link then says that the browser could
# not be started, and the handler is not run.
source "$BREVLO_E2E_LIB"

e2e_start_display

ran="$E2E_TMP/handler.ran"
handler="$E2E_TMP/bin/text-browser"
mkdir -p "$(dirname "$handler")" "$XDG_DATA_HOME/applications"
cat >"$handler" <<SCRIPT
#!/bin/sh
echo "\$@" >"$ran"
SCRIPT
chmod +x "$handler"
cat >"$XDG_DATA_HOME/applications/brevlo-e2e-text-browser.desktop" <<DESKTOP
[Desktop Entry]
Type=Application
Name=Brevlo Test Text Browser
Exec="$handler" %u
Terminal=true
MimeType=text/html;
DESKTOP
printf '[Default Applications]\ntext/html=brevlo-e2e-text-browser.desktop\n' >"$XDG_CONFIG_HOME/mimeapps.list"

e2e_start_app
main=$(e2e_wait_window Brevlo)
e2e_menu "$main" h a
about=$(e2e_wait_window "About Brevlo")
# The link label stands at 1920, 2040 twips: 128, 136 pixels at 96 DPI.
xdotool mousemove --sync --window "$about" 150 145 click 1

# The message box has the program's title, like the main window.
message=
for i in $(seq 1 100); do
  message=$(xdotool search --onlyvisible --name '^Brevlo$' 2>/dev/null | grep -v "^$main\$" | head -n1 || true)
  [ -n "$message" ] && break
  sleep 0.1
done
[ -n "$message" ] || fail "no message said that the browser could not be started"
sleep 0.3
[ ! -e "$ran" ] || fail "the terminal handler was started: $(cat "$ran")"
xdotool windowactivate --sync "$message" key Return
for i in $(seq 1 50); do
  [ "$(xdotool search --onlyvisible --name '^Brevlo$' 2>/dev/null | wc -l)" -le 1 ] && break
  sleep 0.1
done
[ "$(xdotool search --onlyvisible --name '^Brevlo$' 2>/dev/null | wc -l)" -le 1 ] || fail "the message stayed"
xdotool search --onlyvisible --name '^About Brevlo$' >/dev/null || fail "the about box closed"

e2e_close_window "$main"
xdotool windowactivate --sync "$about" key Return
e2e_wait_exit 10
echo "ok"
