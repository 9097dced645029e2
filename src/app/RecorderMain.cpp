// `horavex`: the command line, the reports, and the recorder that starts the windows. No GUI
// library is loaded here, so a logout in the first milliseconds is caught and recorded, and the
// reports start fast.
#include "CommandLine.h"
#include "core/RecorderProtocol.h"
#include "platform/ChildProcess.h"
#include "platform/Display.h"
#include "platform/EndSignals.h"
#include "platform/MachineService.h"
#include "platform/Registry.h"
#include "platform/SystemClock.h"
#include "platform/SystemInfo.h"
#include "recorder/Recorder.h"
#include "recorder/RecorderSystem.h"
#include "report/ReportCommands.h"

#include <exception>
#include <iostream>

namespace {

// Before anything else of the program runs, even the libraries' own initialisers: from here on
// an end signal waits in the pipe for the recorder instead of killing the process unrecorded.
void RouteEndSignalsFirst(int, char**, char**) {
    horavex::platform::EndSignals::Route();
}
[[gnu::used, gnu::section(".preinit_array")]] void (*const routeEndSignalsFirst)(
    int, char**, char**) = RouteEndSignalsFirst;

// The window process: beside this program in a build tree, else in the libexec folder of the
// installation.
std::string WindowProgram(const std::string& self) {
    const std::string folder = self.substr(0, self.find_last_of('/') + 1);
    const std::string beside = folder + "horavex-gui";
    if (horavex::platform::IsExecutable(beside)) {
        return beside;
    }
    return folder + HORAVEX_WINDOW_PROGRAM_FROM_BIN;
}

} // namespace

int main(int argc, char** argv) {
    using namespace horavex;
    // First of all: a logout in the first moments waits in the pipe for the recorder, which then
    // records the session with its end.
    platform::EndSignals::Route();

    const app::CommandLine command = app::ParseCommandLine(argc, argv);
    switch (command.action) {
    case app::CommandLine::Action::Help:
    case app::CommandLine::Action::Version:
        std::cout << command.text;
        return std::cout.flush() ? 0 : 1;
    case app::CommandLine::Action::Error:
        std::cerr << command.text;
        return 2;
    case app::CommandLine::Action::Report: {
        // A terminal command: Ctrl+C and a logout end it as usual.
        platform::EndSignals::RestoreDefault();
        const report::ReportEnvironment env = report::SystemEnvironment();
        switch (command.report) {
        case app::CommandLine::Report::List:
            return report::RunList(command.reportOptions, env, std::cout, std::cerr);
        case app::CommandLine::Report::Stats:
            return report::RunStats(command.reportOptions, env, std::cout, std::cerr);
        case app::CommandLine::Report::ImportHistory:
            return report::RunImport(command.reportOptions, env, std::cout, std::cerr);
        }
        return 2;
    }
    case app::CommandLine::Action::Record:
    case app::CommandLine::Action::Run:
        break;
    }
    const bool recordOnly = command.action == app::CommandLine::Action::Record;

    const std::string self = platform::ProgramPath();
    std::vector<std::string> windowCommand;
    if (!recordOnly) {
        platform::PreferX11WhenAvailable();
        std::string problem = platform::MissingDisplay(command.platform, command.display);
        if (problem.empty()) {
            problem = platform::UnreachableDisplay(command.platform, command.display);
        }
        if (!problem.empty()) {
            std::cerr << "horavex: " << problem << '\n';
            return 1;
        }
        windowCommand.push_back(WindowProgram(self));
        for (int i = 1; i < argc; ++i) {
            windowCommand.emplace_back(argv[i]);
        }
    }

    namespace protocol = core::protocol;
    // The machine's service keeps the log of every session: no log of this user's own, and the
    // windows show the machine's log. Installed but stopped counts too: the windows then say
    // the log is not being kept, rather than keep one behind the service's back.
    if (platform::MachineServiceInstalled(
            platform::MachineServiceMarkers(protocol::ServiceFilesVariable))) {
        if (recordOnly) {
            std::cerr << "horavex: the machine's service (horavex.service) keeps the log; "
                         "nothing to record here\n";
            return 0;
        }
        platform::EndSignals::RestoreDefault();
        std::cerr << "horavex: "
                  << platform::ReplaceProcess(
                         windowCommand.front(), windowCommand,
                         {{protocol::ProgramVariable, self}, {protocol::MachineLogVariable, "1"}},
                         protocol::ChannelVariable, -1)
                  << '\n';
        return 1;
    }

    std::string storePath;
    try {
        storePath = platform::Registry::defaultPath();
    } catch (const std::exception& error) {
        std::cerr << "horavex: " << error.what() << '\n';
        return 1;
    }
    platform::EndSignals signals;
    platform::SystemClock clock;
    recorder::RecorderOptions options;
    options.storePath = storePath;
    options.windowCommand = windowCommand;
    options.recordOnly = recordOnly;
    options.programPath = self;
    options.platformArgument = command.platform;
    options.displayArgument = command.display;
    const recorder::RecorderResult result = recorder::RunRecorder(options, clock, signals);
    if (result.outcome == recorder::RecorderResult::Outcome::Ended) {
        return result.exitCode;
    }
    // Another instance holds this store.
    if (recordOnly) {
        std::cerr << "horavex: already running on " << storePath << '\n';
        return 1;
    }
    // A recorder started with --record (at boot, or by the systemd unit) takes the windows of
    // this desktop; any other instance: the windows say "already running", as they always have.
    platform::EndSignals::RestoreDefault();
    std::vector<std::pair<std::string, std::string>> environment{{protocol::ProgramVariable, self}};
    int channelFd = -1;
    if (const auto attached = recorder::AttachToRecorder(storePath)) {
        channelFd = attached->channelFd;
        environment.emplace_back(protocol::StartupTimeVariable,
                                 protocol::FormatStartupTime(attached->startupTime));
    }
    std::cerr << "horavex: "
              << platform::ReplaceProcess(windowCommand.front(), windowCommand, environment,
                                          protocol::ChannelVariable, channelFd)
              << '\n';
    return 1;
}
