#!/usr/bin/env bash
# Runs the end-to-end tests again and again on a busy machine and counts each test's failures:
# a red run there is a fault to find, never a reason to rerun.
#
# Usage: tests/load-e2e.sh [-n ROUNDS] [-b BUSY_PER_CORE] [-d BUILD_DIR] [TEST_REGEX]
#   ROUNDS         rounds of every selected test (default 20)
#   BUSY_PER_CORE  busy processes per core beside the tests (default 2; 0 for none)
#   BUILD_DIR      a built tree (default build/)
#   TEST_REGEX     which CTest tests (default ^e2e)
# Each run's output is kept in BUILD_DIR/load/ROUND-TEST.log; failures also leave their
# screenshots in BUILD_DIR/e2e-failures/. Exits non-zero when any run failed.
set -euo pipefail
cd "$(dirname "$0")/.."

rounds=20 busy=2 build=build
while getopts "n:b:d:" option; do
    case $option in
    n) rounds=$OPTARG ;;
    b) busy=$OPTARG ;;
    d) build=$OPTARG ;;
    *) sed -n '4,8p' "$0" >&2; exit 2 ;;
    esac
done
shift $((OPTIND - 1))
regex=${1:-^e2e}
build=$(cd "$build" && pwd)

mapfile -t tests < <(ctest --test-dir "$build" -N -R "$regex" | sed -n 's/^ *Test *#[0-9]*: //p')
[ ${#tests[@]} -gt 0 ] || { echo "no test matches $regex in $build" >&2; exit 2; }

logs="$build/load"
mkdir -p "$logs"
declare -A runs failed slowest
for t in "${tests[@]}"; do runs[$t]=0 failed[$t]=0 slowest[$t]=0; done

# The table, also when the rounds are cut short: each test's real count of runs.
summary() {
    local t total=0
    echo
    printf '| %-22s | %4s | %8s | %11s |\n' test runs failures "slowest (s)"
    printf '|%s|%s|%s|%s|\n' ------------------------ ------ ---------- -------------
    for t in "${tests[@]}"; do
        printf '| %-22s | %4d | %8d | %11d |\n' "$t" "${runs[$t]}" "${failed[$t]}" "${slowest[$t]}"
        total=$((total + failed[$t]))
    done
    [ "$total" -eq 0 ]
}
load_pid=
finish() {
    local status=$?
    [ -z "$load_pid" ] || kill "$load_pid" 2>/dev/null || true
    summary || status=1
    exit $status
}
trap finish EXIT
trap 'exit 130' INT TERM
if [ "$busy" -gt 0 ]; then
    command -v stress-ng >/dev/null || { echo "stress-ng is missing (scripts/install-deps)" >&2; exit 2; }
    stress-ng --cpu $(($(nproc) * busy)) --quiet &
    load_pid=$!
fi

echo "$rounds rounds of ${#tests[@]} tests, $((busy * $(nproc))) busy processes on $(nproc) cores"
for ((round = 1; round <= rounds; round++)); do
    for t in "${tests[@]}"; do
        start=$SECONDS
        if ctest --test-dir "$build" -R "^$t\$" --output-on-failure >"$logs/$round-$t.log" 2>&1; then
            result=ok
        else
            result=FAILED
            failed[$t]=$((failed[$t] + 1))
        fi
        runs[$t]=$((runs[$t] + 1))
        took=$((SECONDS - start))
        [ "$took" -le "${slowest[$t]}" ] || slowest[$t]=$took
        printf 'round %2d  %-22s %-6s %4ds\n' "$round" "$t" "$result" "$took"
        [ "$result" = ok ] || grep -m 3 'FAIL\|timed out' "$logs/$round-$t.log" | sed 's/^/    /'
    done
done

