#!/usr/bin/env bash
# Fault injection: the program is ended with SIGTERM and killed with SIGKILL 0 to 300 ms later,
# mostly while it writes a full log of 999 sessions back. After every kill the store must pass
# SQLite's integrity check and hold the log the next start would make anyway: 999 dense slots,
# the seeded sessions less the oldest, and this boot's session exactly once.
# Usage: fault-writeback.sh --list | fault-writeback.sh [--rounds N] BIN_DIR [CASE...]
#        (lib.sh; 50 rounds unless told)
source "$(dirname "$0")/lib.sh"

# slot<TAB>login<TAB>ends<TAB>stamp, one line per slot of the log key, from an export.
log_table() {
    reg export 'HKLM\Software\Horavex\Logz' | perl -ne '
        BEGIN { $/ = undef }
        s/\\\n\s*//g;
        my %slot;
        while (/^"Log (\d+)(|\+|!| user| boot)"=(.*)$/mg) {
            my ($n, $kind, $data) = ($1, $2, $3);
            if ($kind eq "") {
                $data =~ s/^hex://;
                $slot{$n}{login} = sprintf "%.10f", unpack "d<", pack "C8", map { hex } split /,/, $data;
            } elsif ($kind eq "+" || $kind eq "!") {
                $slot{$n}{ends} .= $kind;
                $slot{$n}{stamp} = $data if $kind eq "!";
            }
        }
        for my $n (sort { $a <=> $b } keys %slot) {
            printf "%d\t%s\t%s\t%s\n", $n, $slot{$n}{login} // "none", $slot{$n}{ends} // "",
                $slot{$n}{stamp} // "";
        }'
}

case_killed_in_writeback() {
    ROUNDS=${ROUNDS:-50}
    start_display
    # A full log: 999 sessions of earlier boots with known ends.
    {
        echo 'Windows Registry Editor Version 5.00'
        echo
        echo '[HKEY_LOCAL_MACHINE\Software\Horavex]'
        echo '"MaxLogSize"=dword:000003e7'
        echo
        echo '[HKEY_LOCAL_MACHINE\Software\Horavex\Logz]'
        perl -e 'for my $n (0 .. 998) {
            my $login = 40998.25 - $n; # newest first, as a write-back leaves them
            my $hex = sub { join ",", map { sprintf "%02x", $_ } unpack "C8", pack "d<", $_[0] };
            printf "\"Log %d\"=hex:%s\n\"Log %d user\"=\"seed%d\"\n\"Log %d+\"=hex:%s\n",
                $n, $hex->($login), $n, $n, $n, $hex->($login + 0.3);
        }'
    } >"$WORK/full.reg"
    mkdir -p "$(dirname "$DB")"
    reg import "$WORK/full.reg"

    # Waits until the running session's slot carries a new safe-mode stamp: start-up is over (an
    # end request before that is another matter: the start-up's own handling of early signals).
    running_login=
    old_stamp=
    stamp_now() {
        log_table | awk -F'\t' -v l="$running_login" '$2 == l { print $4 }'
    }
    started() {
        local table
        table=$(log_table) || return 1
        if [ -z "$running_login" ]; then
            # The one login that was not seeded.
            running_login=$(echo "$table" | awk -F'\t' '$2 !~ /^4[01][0-9][0-9][0-9]\.2500000000$/ { print $2 }')
            [ -n "$running_login" ] || return 1
        fi
        echo "$table" | awk -F'\t' -v l="$running_login" -v old="$old_stamp" \
            '$2 == l && $3 ~ /!/ && $4 != old { found = 1 } END { exit !found }'
    }

    check_shape() {
        local round=$1 table
        [ "$(sqlite3 "$DB" 'PRAGMA integrity_check')" = ok ] || fail "round $round: integrity_check failed"
        table=$(log_table)
        [ "$(echo "$table" | wc -l)" -eq 999 ] || fail "round $round: $(echo "$table" | wc -l) slots, not 999"
        echo "$table" | awk -F'\t' '$1 != NR - 1 { exit 1 }' || fail "round $round: the slots are not dense"
        [ "$(echo "$table" | awk -F'\t' -v l="$running_login" '$2 == l' | wc -l)" -eq 1 ] \
            || fail "round $round: this boot's session is not there exactly once"
        # The seeded sessions less the oldest, each once.
        [ "$(echo "$table" | awk -F'\t' '{ print $2 }' | sort -u | wc -l)" -eq 999 ] \
            || fail "round $round: a session appears twice"
        echo "$table" | grep -qF '40000.2500000000' && fail "round $round: the oldest session is back"
        [ "$(echo "$table" | grep -cF '.2500000000')" -eq 998 ] || fail "round $round: a seeded session was lost"
        return 0
    }

    written=0
    for round in $(seq 1 "$ROUNDS"); do
        old_stamp=$( [ -n "$running_login" ] && stamp_now || true)
        start_horavex
        wait_for "start-up of round $round" 60 started || { cat "$WORK/horavex.log"; fail "round $round: no start"; }
        delay=$((RANDOM % 301))
        kill -TERM "$HORAVEX_PID"
        sleep "$(printf '0.%03d' "$delay")"
        kill -KILL "$HORAVEX_PID" 2>/dev/null || true
        wait "$HORAVEX_PID" 2>/dev/null || true
        check_shape "$round"
        # Whether the write-back landed before the kill: it gave this boot's session its logout (the
        # start-up's first stamp took any earlier one away).
        if log_table | awk -F'\t' -v l="$running_login" '$2 == l && $3 == "+" { found = 1 } END { exit !found }'; then
            written=$((written + 1))
        fi
    done

    # A last run ended normally records the logout on this boot's session.
    old_stamp=$(stamp_now)
    start_horavex
    wait_for "the last start-up" 60 started || fail "the last start did not happen"
    kill -TERM "$HORAVEX_PID"
    wait_exit "$HORAVEX_PID" 60 || fail "SIGTERM did not end the last run"
    check_shape final
    log_table | awk -F'\t' -v l="$running_login" '$2 == l && $3 == "+" { found = 1 } END { exit !found }' \
        || { log_table | head -3; cat "$WORK/horavex.log"; fail "the last run left no logout on this boot's session"; }
    echo "fault-writeback: $ROUNDS rounds, $written with the write-back landed, $((ROUNDS - written)) killed before or during it; 0 damaged stores, 0 wrong logs"
}

add_case killed_in_writeback
run_cases "$@"
