#!/usr/bin/env bash
# Runs the end-to-end tests again and again on a busy machine and counts each test's failures:
# a red run there is a fault to find, never a reason to rerun.
#
# Usage: tests/load-e2e.sh [-n ROUNDS] [-b BUSY_PER_CORE] [-j STREAMS] [-d BUILD_DIR] [PICK...]
#   ROUNDS         rounds of every selected test (default 20)
#   BUSY_PER_CORE  busy processes per core beside the tests (default 2; 0 for none)
#   STREAMS        how many tests run at the same time (default 1); each stream takes the next
#                  run to make, round after round
#   BUILD_DIR      a built tree (default build/)
#   PICK           which CTest tests, as ctest names them: a script's test (e2e_never_erase:
#                  each of its cases), one case (e2e_never_erase.greeting_sigterm) or a regex
#                  (e2e_recorder\.display); default: every end-to-end case (^e2e)
# Each run's output is kept in BUILD_DIR/load/ROUND-TEST.log; failures also leave their
# screenshots in BUILD_DIR/e2e-failures/. Exits non-zero when any run failed.
set -euo pipefail
cd "$(dirname "$0")/.."

rounds=20 busy=2 streams=1 build=build
while getopts "n:b:j:d:" option; do
    case $option in
    n) rounds=$OPTARG ;;
    b) busy=$OPTARG ;;
    j) streams=$OPTARG ;;
    d) build=$OPTARG ;;
    *) sed -n '5,14p' "$0" >&2; exit 2 ;;
    esac
done
shift $((OPTIND - 1))
[ $# -gt 0 ] || set -- '^e2e'
build=$(cd "$build" && pwd)
[ "$streams" -ge 1 ] || { echo "STREAMS must be at least 1" >&2; exit 2; }

# The tests picked, in CTest's order, each once.
mapfile -t all < <(ctest --test-dir "$build" -N | sed -n 's/^ *Test *#[0-9]*: //p')
tests=()
for t in "${all[@]}"; do
    for pick in "$@"; do
        if [ "$t" = "$pick" ] || [ "${t%%.*}" = "$pick" ] || [[ $t =~ $pick ]]; then
            tests+=("$t")
            break
        fi
    done
done
[ ${#tests[@]} -gt 0 ] || { echo "no test matches $* in $build" >&2; exit 2; }
# The table's first column: as wide as the longest name.
width=4
for t in "${tests[@]}"; do [ ${#t} -le $width ] || width=${#t}; done

logs="$build/load"
mkdir -p "$logs"
# One line per finished run, "TEST RESULT SECONDS", from every stream.
results="$logs/results"
: >"$results"

# The table, also when the rounds are cut short: each test's real count of runs.
summary() {
    local t total=0
    echo
    printf "| %-${width}s | %4s | %8s | %11s |\n" test runs failures "slowest (s)"
    printf '|%s|%s|%s|%s|\n' "$(printf -- '-%.0s' $(seq $((width + 2))))" ------ ---------- -------------
    for t in "${tests[@]}"; do
        awk -v t="$t" -v w="$width" '$1 == t { runs++; if ($2 != "ok") failed++; if ($3 > slowest) slowest = $3 }
            END { printf "| %-" w "s | %4d | %8d | %11d |\n", t, runs, failed, slowest }' "$results"
    done
    total=$(awk '$2 != "ok"' "$results" | wc -l)
    [ "$total" -eq 0 ]
}
pids=()
finish() {
    local status=$?
    [ ${#pids[@]} -eq 0 ] || kill "${pids[@]}" 2>/dev/null || true
    wait 2>/dev/null || true
    summary || status=1
    exit $status
}
trap finish EXIT
trap 'exit 130' INT TERM
if [ "$busy" -gt 0 ]; then
    command -v stress-ng >/dev/null || { echo "stress-ng is missing (scripts/install-deps)" >&2; exit 2; }
    stress-ng --cpu $(($(nproc) * busy)) --quiet &
    pids+=($!)
fi

# The runs to make, round after round, every test in each: the streams take the next one from a
# shared counter, so a slow test holds up no other.
jobs=$((rounds * ${#tests[@]}))
echo 0 >"$logs/next"
next_job() {
    local n
    {
        flock 9
        n=$(cat "$logs/next")
        echo $((n + 1)) >"$logs/next"
    } 9>>"$logs/next.lock"
    [ "$n" -lt "$jobs" ] && echo "$n"
}

stream() {
    local job round t start took result
    while job=$(next_job); do
        round=$((job / ${#tests[@]} + 1))
        t=${tests[job % ${#tests[@]}]}
        start=$SECONDS
        if ctest --test-dir "$build" -R "^${t//./\\.}\$" --output-on-failure >"$logs/$round-$t.log" 2>&1; then
            result=ok
        else
            result=FAILED
        fi
        took=$((SECONDS - start))
        echo "$t $result $took" >>"$results"
        printf "round %2d  %-${width}s %-6s %4ds\n" "$round" "$t" "$result" "$took"
        [ "$result" = ok ] || grep -m 3 'FAIL\|timed out' "$logs/$round-$t.log" | sed 's/^/    /'
    done
}

echo "$rounds rounds of ${#tests[@]} tests in $streams stream(s)," \
    "$((busy * $(nproc))) busy processes on $(nproc) cores"
runners=()
for ((s = 0; s < streams; s++)); do
    stream &
    runners+=($!)
    pids+=($!)
done
status=0
for runner in "${runners[@]}"; do
    wait "$runner" || status=1
done
exit $status
