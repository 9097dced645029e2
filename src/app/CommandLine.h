#pragma once

#include "report/ReportCommands.h"

#include <string>

namespace horavex::app {

// What the command line asks for. Read before anything else happens, so asking for help or the
// version, or mistyping an option, touches no display, lock or store.
struct CommandLine {
    enum class Action {
        Run,     // start the program
        Help,    // print `text` to standard output, exit 0
        Version, // print `text` to standard output, exit 0
        Error,   // print `text` to standard error, exit 2
        Report,  // run `report` with `reportOptions` and exit: no display, lock or window
        Record,  // --record: the recorder alone, without windows or display
    };
    enum class Report { List, Stats, ImportHistory };
    Action action = Action::Run;
    std::string text;
    Report report = Report::List;
    report::ReportOptions reportOptions;
    // Qt's own -platform and -display options, which the display check needs to know; the
    // application object reads them again from the arguments.
    std::string platform;
    std::string display;
};

// Parses the arguments main() received. Qt's standard options (-platform, -display, -style,
// -session...) are accepted and left to the application object.
CommandLine ParseCommandLine(int argc, const char* const* argv);

// "Horavex " and the version, as both the program and horavex-reg print it.
std::string VersionText();

} // namespace horavex::app
