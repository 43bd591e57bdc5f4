# A CUPS print server of the test's own: cupsd with its configuration,
# spool, state and logs in the test's folder, listening on a socket there
# and nowhere else (no network port, no browsing), so that no job can reach
# a printer of the machine. Source it after lib.sh, then call
# e2e_start_print_server; CUPS_SERVER then points the program and the CUPS
# tools (lpadmin, cupsreject, lpstat) at it.
#
# Its ServerBin has the system's helpers and a backend of the test's own,
# "failing", which says "ERROR: The paper is on fire" and fails the job.

e2e_start_print_server() {
  local dir="$E2E_TMP/cups" i
  command -v cupsd >/dev/null || fail "cupsd is not installed (scripts/install-deps --test)"
  mkdir -p "$dir"/{root,spool,cache,state,log,tmp,bin/backend}
  for i in /usr/lib/cups/*; do
    [ "$(basename "$i")" = backend ] || ln -s "$i" "$dir/bin/"
  done
  for i in /usr/lib/cups/backend/*; do ln -s "$i" "$dir/bin/backend/"; done
  cat >"$dir/bin/backend/failing" <<'BACKEND'
#!/bin/sh
# Without arguments a backend lists the devices it offers: none.
[ "$#" -eq 0 ] && exit 0
cat >/dev/null
echo "ERROR: The paper is on fire" >&2
exit 1
BACKEND
  # A backend only its owner can run is run as that owner (here the test's
  # user), not as the print server's unprivileged one.
  chmod 700 "$dir/bin/backend/failing"
  export CUPS_SERVER="$dir/cups.sock"
  cat >"$dir/root/cupsd.conf" <<CONF
Listen $CUPS_SERVER
Browsing No
WebInterface No
LogLevel info
DefaultAuthType None
<Policy default>
  <Limit All>
    Order allow,deny
    Allow all
  </Limit>
</Policy>
CONF
  cat >"$dir/root/cups-files.conf" <<CONF
ServerRoot $dir/root
ServerBin $dir/bin
RequestRoot $dir/spool
CacheDir $dir/cache
StateDir $dir/state
TempDir $dir/tmp
AccessLog $dir/log/access_log
ErrorLog $dir/log/error_log
PageLog $dir/log/page_log
FileDevice Yes
CONF
  # Run by a user other than root, the server runs its helpers as that
  # user, as CUPS's own tests do.
  if [ "$(id -u)" -ne 0 ]; then
    printf 'User %s\nGroup %s\n' "$(id -un)" "$(id -gn)" >>"$dir/root/cups-files.conf"
  fi
  cupsd -f -c "$dir/root/cupsd.conf" -s "$dir/root/cups-files.conf" >"$E2E_TMP/cupsd.log" 2>&1 &
  E2E_PIDS+=($!)
  for i in $(e2e_polls 300); do
    lpstat -r 2>/dev/null | grep -q 'is running' && return 0
    kill -0 "${E2E_PIDS[-1]}" 2>/dev/null || break
    sleep 0.05
  done
  cat "$E2E_TMP/cupsd.log" "$dir/log/error_log" >&2 2>/dev/null || true
  fail "the test's print server did not start"
}
