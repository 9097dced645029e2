// horavexd: the machine's session log as a system service.

#include "Daemon.h"
#include "HoravexVersion.h"
#include "MachineLog.h"
#include "platform/EndSignals.h"
#include "platform/Registry.h"
#include "platform/StateFolder.h"
#include "platform/SystemClock.h"

#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>

namespace {

// Printed for -h or --help.
const char* const HelpText =
    "Usage: horavexd [options]\n"
    "Keeps this machine's session log: one session per boot, from power-on to shutdown, with\n"
    "every person's logins, served on the system bus as org.horavex.Horavex1. Started by\n"
    "systemd (horavex.service); reads with `horavex --list`.\n"
    "\n"
    "The store is registry.db in the folder $STATE_DIRECTORY names (systemd sets it from\n"
    "StateDirectory=), private to the service (0600 in a 0700 folder). The system bus is the\n"
    "one DBUS_SYSTEM_BUS_ADDRESS names, when set.\n"
    "\n"
    "Options:\n"
    "  -h, --help              Show this text and exit.\n"
    "  -v, --version           Show the version and exit.\n"
    "  --state-dir <dir>       Keep the store in this folder instead of $STATE_DIRECTORY.\n";

// Exit code 2 marks bad usage; setup failures below return 1.
int Usage(const std::string& what) {
    std::cerr << "horavexd: " << what << "\nTry 'horavexd --help'.\n";
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    // A stop that comes while the store opens waits in the pipe for the loop.
    horavex::platform::EndSignals::Route();

    std::string stateDir;
    bool stateDirGiven = false;
    // Options are handled left to right: help or version exits at once, but an unknown option or a
    // missing value seen earlier ends the run first.
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "-h" || argument == "--help") {
            std::cout << HelpText;
            return 0;
        }
        if (argument == "-v" || argument == "--version") {
            std::cout << "horavexd (Horavex) " << horavex::Version << '\n';
            return 0;
        }
        if (argument == "--state-dir") {
            if (i + 1 >= argc) {
                return Usage("Missing value after '--state-dir'.");
            }
            stateDir = argv[++i];
            stateDirGiven = true;
        } else if (argument.rfind("--state-dir=", 0) == 0) {
            // 12 is the length of "--state-dir=", so everything after the '=' is the folder.
            stateDir = argument.substr(12);
            stateDirGiven = true;
        } else {
            return Usage("Unknown option '" + argument + "'.");
        }
    }
    if (!stateDirGiven) {
        // systemd joins several StateDirectory= folders with ':'; the first is the store's.
        const char* fromSystemd = std::getenv("STATE_DIRECTORY");
        stateDir = fromSystemd != nullptr ? fromSystemd : "";
        // With no ':' present, find gives npos and the whole value is kept.
        stateDir = stateDir.substr(0, stateDir.find(':'));
        if (stateDir.empty()) {
            std::cerr << "horavexd: no folder for the store: STATE_DIRECTORY is not set (systemd "
                         "sets it from the unit's StateDirectory=); give --state-dir DIR to run "
                         "by hand\n";
            return 1;
        }
    }
    // Reached only for an option given with an empty value, such as "--state-dir=".
    if (stateDir.empty()) {
        return Usage("--state-dir needs a folder");
    }
    // Any exception while preparing the folder, opening the store or running is printed, and the
    // exit code is 1.
    try {
        const std::string storeFile = stateDir + "/registry.db";
        horavex::platform::PrepareStateFolder(stateDir, storeFile);
        // The registry and clock are built before the log that refers to them, and all of them
        // live until RunDaemon returns.
        horavex::platform::Registry registry(storeFile);
        const horavex::platform::SystemBootClock clock;
        horavex::service::MachineLog log(registry, clock);
        return horavex::service::RunDaemon(log, registry, std::cerr);
    } catch (const std::exception& failure) {
        std::cerr << "horavexd: " << failure.what() << '\n';
        return 1;
    }
}
