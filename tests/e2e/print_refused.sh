#!/usr/bin/env bash
# "&Print" against a print server of the test's own (never a printer of
# the machine): a queue that refuses jobs, and a printer that aborts the
# job, each give "Printing Error", the program logs the failure with the
# server's own words (brevlo.printing) and goes on; a job that waits at a
# stopped queue, or is held, was taken: no message. The job itself reaches
# the queue only through the program's real printer path (Qt's printing).
source "$BREVLO_E2E_LIB"
source "$(dirname "$BREVLO_E2E_LIB")/print_server.sh"

unset PRINTER LPDEST
e2e_write list.dat ' 2 \r\ncat\r\nTom\r\ncar\r\nBeetle\r\n'
e2e_start_print_server
lpadmin -p q -v file:///dev/null -E
lpadmin -d q

e2e_start_display
export QT_LOGGING_RULES='brevlo.printing.debug=true'
e2e_start_app
win=$(e2e_wait_window Brevlo)
xdotool windowactivate --sync "$win"
xdotool type --delay 40 ca

jobs_of_q() { lpstat -W all -o q 2>/dev/null | wc -l; }

# What the program logged since the step began.
mark=0
begin_step() { step "$1"; mark=$(wc -l <"$E2E_TMP/app.log"); }
log_of_step() { tail -n +$((mark + 1)) "$E2E_TMP/app.log"; }

# Prints the list and waits for the "Printing Error" message, whose
# reason ($1) the log gives; Enter closes it.
expect_print_error() {
  local reason=$1 box
  xdotool windowactivate --sync "$win" key --clearmodifiers alt+p
  box=$(e2e_wait_window 'Printing Error')
  wait_until "log_of_step | grep -F 'Printing failed' | grep -qF '$reason'" \
    "the log gives no failure with '$reason': $(log_of_step)"
  xdotool windowactivate --sync "$box" key Return
  e2e_wait_window_gone 'Printing Error'
}

# Prints the list and waits until the program says the server took the
# job, in the state $1; no message may come.
expect_taken() {
  local state=$1 line
  xdotool windowactivate --sync "$win" key --clearmodifiers alt+p
  wait_until "log_of_step | grep -q 'The print server took job'" "the program did not see its job taken"
  line=$(log_of_step | grep 'The print server took job')
  grep -q -- "- it is $state" <<<"$line" || fail "the job was taken as '$line', not $state"
  ! visible 'Printing Error' || fail "a job the queue took was told as a failure"
  ! log_of_step | grep -q 'Printing failed' || fail "a failure was logged: $(log_of_step)"
}

begin_step "a queue that refuses jobs"
cupsreject q
expect_print_error 'not accepting jobs'
[ "$(jobs_of_q)" = 0 ] || fail "the refused queue holds a job: $(lpstat -W all -o q)"

begin_step "a stopped queue that accepts the job"
cupsaccept q
cupsdisable q
expect_taken pending
[ "$(lpstat -o q | wc -l)" = 1 ] || fail "the job does not wait at the stopped queue: $(lpstat -W all -o q)"

cupsenable q
wait_until '[ "$(lpstat -o q | wc -l)" = 0 ]' "the waiting job was not printed once the queue started"
begin_step "a queue that holds its jobs"
lpadmin -p q -o job-hold-until-default=indefinite
expect_taken held

lpadmin -p q -o job-hold-until-default=no-hold
cancel -a q
begin_step "a printer that aborts the job"
lpadmin -p q -v failing:/ -o printer-error-policy=abort-job
expect_print_error 'The paper is on fire'

step "the program goes on"
xdotool windowactivate --sync "$win" key Tab Down
e2e_expect_clipboard 'Tom'
e2e_close_window "$win"
e2e_wait_exit 10
echo "ok"
