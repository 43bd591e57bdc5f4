#!/usr/bin/env bash
# The clipboard keeper serving a text too large for one property write:
# transfers in increments that nobody reads (the requestor's window
# destroyed, or the requestor silent for longer than 10 s) are given up,
# and the keeper's memory stays flat however many there were; a paste,
# which reads, goes through while a flood of requests nobody reads comes.
source "$BREVLO_E2E_LIB"

keeper_exe=$(find "$APP_DIR" -type f -name 'clipholder*' -perm -u+x | head -n 1)
[ -n "$keeper_exe" ] || fail "no keeper in the program folder"

e2e_start_display
head -c 1000000 /dev/zero | tr '\0' 'k' >"$E2E_TMP/text"
"$keeper_exe" <"$E2E_TMP/text" 2>"$E2E_TMP/keeper.log" &
keeper=$!
E2E_PIDS+=($keeper)
wait_until '[ -n "$(xclip -o -selection clipboard 2>/dev/null | head -c 1)" ]' "the keeper does not serve the text"

"$BREVLO_INCR_ABANDON" stalled >"$E2E_TMP/stalled" &
stalled=$!

"$BREVLO_INCR_ABANDON" destroyed "$keeper" >"$E2E_TMP/destroyed" || fail "$(cat "$E2E_TMP/destroyed")"
grown=$(sed -n 's/^grown //p' "$E2E_TMP/destroyed")
[ -n "$grown" ] || fail "no measurement: $(cat "$E2E_TMP/destroyed")"
echo "keeper memory after 40,000 abandoned transfers: ${grown} kB more" >&2
# AddressSanitizer holds freed memory back in its quarantine, so under the
# sanitizers the keeper's size says nothing about what it let go.
if [ -n "${BREVLO_SANITIZED:-}" ]; then
  echo "(a sanitizer build: the memory bound is not checked)" >&2
else
  [ "$grown" -lt 512 ] || fail "the keeper grew by $grown kB for transfers whose windows are gone"
fi

# A flood of requests that are never read, from windows that stay: real
# pastes made meanwhile get the whole text.
"$BREVLO_INCR_ABANDON" flood >"$E2E_TMP/flood" &
flood=$!
E2E_PIDS+=($flood)
wait_until 'grep -qx flooding "$E2E_TMP/flood"' "the flood did not start: $(cat "$E2E_TMP/flood")"
for paste in $(seq 1 10); do
  timeout "$E2E_WAIT_LIMIT" xclip -o -selection clipboard >"$E2E_TMP/pasted" ||
    fail "paste $paste during the flood did not end"
  kill -0 "$flood" 2>/dev/null || fail "the flood ended early: $(cat "$E2E_TMP/flood")"
  cmp -s "$E2E_TMP/text" "$E2E_TMP/pasted" ||
    fail "paste $paste during the flood got $(stat -c %s "$E2E_TMP/pasted") bytes"
done
kill "$flood"

wait "$stalled" || true
grep -qx answers "$E2E_TMP/stalled" || fail "a fresh transfer did not go on: $(cat "$E2E_TMP/stalled")"
grep -qx 'given up' "$E2E_TMP/stalled" || fail "a transfer silent for over 10 s was kept: $(cat "$E2E_TMP/stalled")"
kill -0 "$keeper" || fail "the keeper ended: $(cat "$E2E_TMP/keeper.log")"
cmp -s "$E2E_TMP/text" <(xclip -o -selection clipboard) || fail "the keeper no longer serves the whole text"
echo "ok"
