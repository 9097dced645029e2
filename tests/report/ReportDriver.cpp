// Runs the report and import commands with the options the program takes, so the command-line
// tests can drive them as a user would.

#include "report/ReportCommands.h"

#include <cstring>
#include <iostream>
#include <string>

using namespace horavex::report;

// Walks the arguments once. A command flag sets the command, with a later one replacing an earlier
// one; option flags fill options; and anything else, including a flag with no value after it,
// exits with ReportUsage.
int main(int argc, char** argv) {
    ReportOptions options;
    std::string command;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Consumes the next argument into `into`; it returns false when there is none, so the
        // branch's condition fails.
        auto value = [&](std::string& into) {
            if (i + 1 >= argc) {
                return false;
            }
            into = argv[++i];
            return true;
        };
        std::string format;
        if (arg == "--list" || arg == "--stats" || arg == "--import-history") {
            command = arg;
        } else if (arg == "--dry-run") {
            options.dryRun = true;
        } else if (arg == "--format" && value(format) &&
                   ParseReportFormat(format, options.format)) {
        } else if (arg == "--db" && value(options.dbPath)) {
        } else if (arg == "--journal-dir" && value(options.journalDir)) {
        } else if (arg == "--wtmp" && value(options.wtmpFile)) {
        } else {
            // A --format value that ParseReportFormat rejects also ends up here, as does any flag
            // left without its value.
            std::cerr << "bad argument: " << arg << '\n';
            return ReportUsage;
        }
    }
    // Every option is read before the command runs, so the order of arguments on the command line
    // does not matter.
    const ReportEnvironment env = SystemEnvironment();
    if (command == "--list") {
        return RunList(options, env, std::cout, std::cerr);
    }
    if (command == "--stats") {
        return RunStats(options, env, std::cout, std::cerr);
    }
    if (command == "--import-history") {
        return RunImport(options, env, std::cout, std::cerr);
    }
    std::cerr << "no command\n";
    return ReportUsage;
}
