# Shared by the command-line checks (POSIX sh): fail notes a failure and goes on, expect runs a
# command and checks its exit status, checks_done ends the script. The script sets `work`, a
# folder of its own, before the first expect.

failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# expect CODE COMMAND...: runs the command, output in $work/out and $work/err.
expect() {
    expect_want=$1
    shift
    "$@" >"$work/out" 2>"$work/err"
    expect_got=$?
    [ "$expect_got" -eq "$expect_want" ] ||
        fail "exit $expect_got (wanted $expect_want): $* -- $(cat "$work/err")"
}

# checks_done MESSAGE: exit 1 after any failure, else prints MESSAGE.
checks_done() {
    if [ "$failures" -ne 0 ]; then
        echo "$failures check(s) failed" >&2
        exit 1
    fi
    echo "$1"
}
