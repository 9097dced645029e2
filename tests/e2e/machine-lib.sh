# The machine's side of the checks that run Horavex on the machine's log: a system bus of its
# own (dbus-daemon with our policy, python3-dbusmock's logind and polkitd), the service's store
# and horavexd started on that bus as _horavex, as its unit runs it. Sourced after lib.sh by the
# scripts that need it (machine-log.sh, bench/tray-bench.sh --machine).

MACHINE=
SERVICE_PID=
SEEDED=3 # older sessions in the machine's log (seed_machine without a file)

machine_bus() { /usr/bin/python3 "$E2E_DIR/machine_bus.py" "$@"; }

# --- The machine: its system bus, logind, polkit and the service --------------------------------

# start_machine [none]: the system bus with our policy (none: without it, as on a machine without
# the package) and the logind and polkitd mocks; polkit refuses everything until told otherwise.
start_machine() {
    MACHINE=$(mktemp -d /tmp/horavex-machine-XXXXXX)
    chmod 755 "$MACHINE" # every account reaches the bus's socket
    local socket="$MACHINE/system_bus_socket" policy=${1:-$E2E_DIR/../../desktop/service/org.horavex.Horavex1.conf}
    # What tells `horavex` that the machine has the service: the enabled unit's link, here in the
    # machine's folder (none: not there, as on a machine without the package).
    SERVICE_FILES="$MACHINE/multi-user.target.wants/horavex.service"
    if [ "$policy" != none ]; then
        mkdir "$MACHINE/multi-user.target.wants"
        ln -s "$E2E_DIR/../../desktop/service/horavex.service.in" "$SERVICE_FILES"
    fi
    everyone_runs_programs
    # The bus resolves the policy's user names when it reads its configuration.
    service_user
    machine_bus config "$socket" "$policy" >"$MACHINE/bus.conf"
    dbus-daemon --config-file="$MACHINE/bus.conf" --nofork --nopidfile >"$MACHINE/dbus.log" 2>&1 &
    PIDS+=($!)
    wait_for "the system bus" 60 test -S "$socket" || fail "no system bus: $(cat "$MACHINE/dbus.log")"
    SYSTEM_BUS="unix:path=$socket"
    local template
    for template in logind polkitd; do
        DBUS_SYSTEM_BUS_ADDRESS=$SYSTEM_BUS /usr/bin/python3 -m dbusmock --system --template "$template" \
            >"$MACHINE/$template.log" 2>&1 &
        PIDS+=($!)
    done
    wait_for "logind and polkit on the system bus" 60 owned org.freedesktop.login1 org.freedesktop.PolicyKit1 \
        || fail "the logind and polkitd mocks did not start"
}

# everyone_runs_programs: the programs under test as every account reaches them: from the build
# tree when anyone may read it, else from a copy in the machine's folder.
everyone_runs_programs() {
    local program programs=(horavex horavex-gui horavex-reg horavexd) reachable=yes
    for program in "${programs[@]}"; do
        setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups test -r "$BIN_DIR/$program" -a -x "$BIN_DIR/$program" \
            || reachable=no
    done
    [ $reachable = no ] || return 0
    mkdir -m 755 "$MACHINE/bin"
    for program in "${programs[@]}"; do
        install -m 755 "$BIN_DIR/$program" "$MACHINE/bin/" || fail "cannot copy $program for the accounts"
    done
    BIN_DIR=$MACHINE/bin HORAVEX=$MACHINE/bin/horavex REG_TOOL=$MACHINE/bin/horavex-reg
    echo "the build tree is not readable by every account: the programs run from $BIN_DIR"
}

# owned NAME...: every NAME has an owner on the system bus.
owned() {
    local name
    for name in "$@"; do
        busctl --address="$SYSTEM_BUS" status "$name" >/dev/null 2>&1 || return 1
    done
}

not_owned() { ! owned "$1"; }
no_processes_of() { ! pgrep -U "$1" >/dev/null; }

# service_user: the service's user, made as its package makes it when missing.
service_user() {
    id _horavex >/dev/null 2>&1 || systemd-sysusers "$E2E_DIR/../../desktop/service/horavex.sysusers" \
        || fail "cannot make the service's user"
}

# seed_machine [REG_FILE]: the service's store, owned by the service's user as its unit's
# StateDirectory is: REG_FILE imported when given, else SEEDED older sessions, each with its
# logout.
seed_machine() {
    service_user
    STATE="$MACHINE/state"
    mkdir -m 700 "$STATE"
    local seed=${1:-$MACHINE/seed.reg}
    [ -n "${1:-}" ] || {
        echo 'Windows Registry Editor Version 5.00'
        echo
        echo '[HKEY_LOCAL_MACHINE\Software\Horavex]'
        echo '"MaxLogSize"=dword:000003e7'
        echo
        echo '[HKEY_LOCAL_MACHINE\Software\Horavex\Logz]'
        local slot
        for ((slot = 0; slot < SEEDED; slot++)); do
            # 15 March 2023, 07:12, 09:36 and 12:00, each six hours long.
            echo "\"Log $slot\"=hex:$(as_hex "45000.$((3 + slot))")"
            echo "\"Log $slot user\"=\"seed$slot\""
            echo "\"Log $slot+\"=hex:$(as_hex "45000.$((55 + 10 * slot))")"
        done
    } >"$seed"
    "$REG_TOOL" --db "$STATE/registry.db" import "$seed" >/dev/null || fail "cannot seed the machine's log"
    chown -R _horavex:_horavex "$STATE"
}

# start_service: horavexd as its unit runs it (its user, the journal's group, no capabilities).
start_service() {
    setpriv --reuid=_horavex --regid=_horavex --groups="$(getent group systemd-journal | cut -d: -f3)" \
        --inh-caps=-all -- env STATE_DIRECTORY="$STATE" DBUS_SYSTEM_BUS_ADDRESS="$SYSTEM_BUS" \
        "$BIN_DIR/horavexd" >>"$MACHINE/horavexd.log" 2>&1 &
    SERVICE_PID=$!
    PIDS+=($SERVICE_PID)
    wait_for "the service on the system bus" 60 owned org.horavex.Horavex1 \
        || fail "the service did not start: $(tail -n 5 "$MACHINE/horavexd.log")"
}

stop_service() {
    kill -TERM "$SERVICE_PID"
    wait_exit "$SERVICE_PID" 60 || fail "the service did not end at SIGTERM"
    wait_for "the service's name gone" 60 not_owned org.horavex.Horavex1 \
        || fail "the service's name stays on the bus"
}

