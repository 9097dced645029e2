#pragma once

#include "SessionTable.h"
#include "core/Clock.h"
#include "core/LocaleInfo.h"
#include "platform/MachineLogClient.h"

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace horavex::report {

// The command line's choices for the report and import commands.
struct ReportOptions {
    ReportFormat format = ReportFormat::Text;
    std::string dbPath;     // empty: the program's own store
    bool dryRun = false;    // --import-history: print, change nothing
    std::string journalDir; // --import-history: journal files to read instead of the system's
    std::string wtmpFile;   // --import-history: wtmp file to read instead of the system's
    std::string wtmpdbFile; // --import-history: wtmpdb database to read instead of the system's
    bool logins = false;    // --list in text: a line for each person's login under its session
};

// What the commands take from the machine; tests hand in their own.
struct ReportEnvironment {
    const core::Clock* clock = nullptr;
    core::LocaleInfo locale;
    std::string currentBootId;
    // The machine's log service when it runs (nothing: it does not, or is not asked).
    std::function<std::optional<std::vector<platform::ServiceSession>>(bool withLogins)> machineLog;
};

// The running machine's clock, locale and boot id. The clock lives as long as the program.
ReportEnvironment SystemEnvironment();

// Exit codes of the commands.
inline constexpr int ReportOk = 0;
inline constexpr int ReportFailed = 1;
inline constexpr int ReportUsage = 2;

// "text", "csv", "json" -> the format; false for anything else.
bool ParseReportFormat(const std::string& name, ReportFormat& format);

// --list: the session log, newest first, from the machine's log service when it runs and no
// --db is given (the JSON with each boot's logins, the text with them when options.logins),
// else from the store. Opens the store read-only: no lock, no write, works while the program
// runs; a missing store is an error (it is not created).
int RunList(const ReportOptions& options, const ReportEnvironment& env, std::ostream& out,
            std::ostream& err);

// --stats: the statistics window's figures over the log, read the same way (the user's own
// CountCurrentSessionInStatz applies to the machine's log too).
int RunStats(const ReportOptions& options, const ReportEnvironment& env, std::ostream& out,
             std::ostream& err);

// --import-history: adds the past boots the log lacks, from the journal, wtmpdb and/or wtmp files
// named in the options, else from the system's persistent journal, or when there is none (or it
// holds nothing) its wtmpdb database, else its wtmp file. What a source left out (a damaged
// journal file, records out of time order) and the boots that cannot be placed in time are
// named on `err`, and the import goes on with the rest. Refuses while the program runs on that
// store (it rewrites the log when it ends); holds the store's instance lock for the time of the
// import so the program cannot start meanwhile. A dry run only reads, like --list. Every source is
// read before anything is written; one that cannot be read is reported with its name and the
// reason, and nothing changes. All changes land in one transaction.
int RunImport(const ReportOptions& options, const ReportEnvironment& env, std::ostream& out,
              std::ostream& err);

} // namespace horavex::report
