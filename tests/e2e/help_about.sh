#!/usr/bin/env bash
# F1 opens the instructions in a window the window manager keeps above the
# others; the about box's link starts the user's browser, found through the
# desktop's association for HTML files, with the home page as its one
# argument; a viewer left open keeps the program running after the main
# window has closed.
source "$BREVLO_E2E_LIB"

e2e_start_display

# A browser of the test's own, with a blank in its path, that writes down
# how many arguments it got and what they were.
browser="$E2E_TMP/my browser/record-args"
args_file="$E2E_TMP/browser.args"
mkdir -p "$(dirname "$browser")" "$XDG_DATA_HOME/applications"
cat >"$browser" <<SCRIPT
#!/bin/sh
{ echo "\$#"; for a in "\$@"; do echo "\$a"; done; } >"$args_file.tmp"
mv "$args_file.tmp" "$args_file"
SCRIPT
chmod +x "$browser"
cat >"$XDG_DATA_HOME/applications/brevlo-e2e-browser.desktop" <<DESKTOP
[Desktop Entry]
Type=Application
Name=Brevlo Test Browser
Exec="$browser" %u
MimeType=text/html;
DESKTOP
printf '[Default Applications]\ntext/html=brevlo-e2e-browser.desktop\n' >"$XDG_CONFIG_HOME/mimeapps.list"

e2e_start_app
main=$(e2e_wait_window Brevlo)

# F1: the viewer, above the other windows, on the main window's section.
xdotool windowactivate --sync "$main" key F1
help=$(e2e_wait_window "Brevlo Help")
above=
for i in $(e2e_polls 50); do
  if xprop -id "$help" _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE; then above=yes; break; fi
  sleep 0.1
done
[ -n "$above" ] || fail "the viewer is not kept above: $(xprop -id "$help" _NET_WM_STATE)"

# Its text can be copied: the section begins with the main window's marker
# and runs to the end of the shipped file.
copied=
xdotool windowactivate --sync "$help" key --clearmodifiers ctrl+a ctrl+c
for i in $(e2e_polls 50); do
  copied=$(xclip -o -selection clipboard 2>/dev/null || true)
  [ -n "$copied" ] && break
  sleep 0.1
done
case "$copied" in
  "What Brevlo Does"*) ;;
  *) fail "the viewer does not show the main section: ${copied:0:60}" ;;
esac
printf '%s' "$copied" | grep -q "Uninstalling" || fail "the main section does not run to the end"

# Enter closes it.
xdotool windowactivate --sync "$help" key Return
e2e_wait_window_gone "Brevlo Help"

# Help, About; a click on the link starts the browser.
# The menu is open once the program shows one more window, its popup.
e2e_menu "$main" h a
about=$(e2e_wait_window "About Brevlo")
# The link label stands at 1920, 2040 twips: 128, 136 pixels at 96 DPI.
# Not --sync: with the pointer already there (the box opens where it was),
# xdotool waits 15 s for a move that never comes. The server takes the
# move and the click in order, so the click lands on the link.
xdotool mousemove --window "$about" 150 145 click 1
for i in $(e2e_polls 100); do
  [ -s "$args_file" ] && break
  sleep 0.1
done
[ -s "$args_file" ] || fail "the browser was not started"
expected=$(printf '1\nhttp://www.brevlo.net')
[ "$(cat "$args_file")" = "$expected" ] || fail "the browser got: $(cat "$args_file")"

# Esc leaves the about box open; Enter on Ok closes it.
xdotool windowactivate --sync "$about" key Escape
sleep 0.3
xdotool search --onlyvisible --name '^About Brevlo$' >/dev/null || fail "Esc closed the about box"
xdotool windowactivate --sync "$about" key Return
e2e_wait_window_gone "About Brevlo"

# A viewer that is open when the main window closes keeps the program
# running until it is closed too.
xdotool windowactivate --sync "$main" key F1
help=$(e2e_wait_window "Brevlo Help")
e2e_close_window "$main"
e2e_wait_window_gone Brevlo
kill -0 "$APP_PID" 2>/dev/null || fail "the program ended with the viewer still open"
xdotool windowactivate --sync "$help" key Escape
e2e_wait_exit 10
echo "ok"
