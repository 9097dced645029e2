#!/usr/bin/env bash
# GNOME's logout as the program meets it under Wayland: it registers with the session manager
# (a fake on a private session bus), answers its questions at once, records the logout on
# EndSession, and goes on running after a logout that is only asked about or cancelled.
# Usage: wayland-gnome-session.sh --list | wayland-gnome-session.sh BIN_DIR [CASE...]   (lib.sh)
source "$(dirname "$0")/wayland-lib.sh"
HERE=$(cd "$(dirname "$0")" && pwd)

# The compositor and the fake session manager on a session bus of the case's own.
start_desktop() {
    start_session_bus
    start_weston
    SM_LOG="$WORK/session-manager.log"
    /usr/bin/python3 "$HERE/fake_gnome_session.py" "$SM_LOG" &
    PIDS+=($!)
    wait_for "the session manager" 60 grep -qx manager "$SM_LOG" || fail "no fake session manager"
}

emit() {
    gdbus call --session --dest org.gnome.SessionManager --object-path /org/gnome/SessionManager \
        --method test.FakeSessionManager.Emit "$1" >/dev/null
}
responses() { grep -c '^response true$' "$SM_LOG" || true; }
# has_responses N: the program has answered N questions in all.
has_responses() { [ "$(responses)" -ge "$1" ]; }
near_now() {
    perl -e 'my ($o, $n) = @ARGV; exit(abs($o - $n) < 30 / 86400 ? 0 : 1)' \
        "$(hex_double "$1")" "$(now_days)"
}

# Starts the program as the session manager's autostart does and waits until it runs.
start_registered() {
    start_desktop
    DESKTOP_AUTOSTART_ID=start-42 start_horavex
    wait_for "the registration" 60 grep -qx 'register org.horavex.Horavex start-42' "$SM_LOG" \
        || { cat "$WORK/horavex.log" "$SM_LOG" >&2; fail "$1: the program did not register"; }
    wait_for "the safe-mode stamp" 60 has_value 'Software\Horavex\Logz' 'Log 0!' \
        || fail "$1: the program did not start"
}

# --- The logout: asked, then ended ------------------------------------------------------------
case_logout() {
    what="logout"
    start_registered "$what"
    emit QueryEndSession
    wait_for "the answer to the question" 60 has_responses 1 || fail "$what: no EndSessionResponse"
    kill -0 "$HORAVEX_PID" || fail "$what: the question alone ended the program"
    emit EndSession
    wait_for "the answer to the end" 60 has_responses 2 || fail "$what: EndSession not answered"
    wait_exit "$HORAVEX_PID" 60 || fail "$what: EndSession did not end the program"
    end=$(value_line 'Software\Horavex\Logz' 'Log 0+') || fail "$what: no logout recorded"
    near_now "$end" || fail "$what: the logout is not close to now"
    # The start on Wayland (no tray here) and the end leave nothing on the program's output.
    [ ! -s "$WORK/horavex.log" ] || { cat "$WORK/horavex.log" >&2; fail "$what: the program wrote output"; }
    echo "ok: QueryEndSession then EndSession records the logout"
}

# --- Asked only, or cancelled; then the user's exit -----------------------------------------
# asked_then_exit LOGOUT SIGNAL...: the session manager sends the SIGNALs; LOGOUT (yes or no) is
# whether the user's later exit (SIGINT, like the Exit button) writes a logout: a cancelled end of
# the session leaves the session ending, a question alone changes nothing.
asked_then_exit() {
    local logout=$1
    shift
    local signals="$*"
    what="$signals, then the user's exit"
    start_registered "$what"
    for signal in $signals; do emit "$signal"; done
    # One more question: its answer comes after every signal before it was handled.
    emit QueryEndSession
    wait_for "the answers" 60 has_responses 2 || fail "$what: the questions were not answered"
    kill -0 "$HORAVEX_PID" || fail "$what: the program ended"
    kill -INT "$HORAVEX_PID"
    wait_exit "$HORAVEX_PID" 60 || fail "$what: SIGINT did not end the program"
    if [ "$logout" = yes ]; then
        end=$(value_line 'Software\Horavex\Logz' 'Log 0+') || fail "$what: no logout recorded"
        near_now "$end" || fail "$what: the logout is not close to now"
    else
        ! has_value 'Software\Horavex\Logz' 'Log 0+' || fail "$what: a logout was recorded"
    fi
    grep -qx unregister "$SM_LOG" || fail "$what: the program did not unregister at its end"
    echo "ok: $what (logout written: $logout)"
}

add_case logout
add_case query_only asked_then_exit no QueryEndSession
add_case query_cancelled asked_then_exit yes QueryEndSession CancelEndSession
run_cases "$@"
