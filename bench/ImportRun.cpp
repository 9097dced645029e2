// `horavex --import-history --dry-run --journal-dir DIR --db DB` without the windowing program
// around it: the report library alone, as the command-line program is built without Qt. For
// bench/import-bench.sh.
#include "report/ReportCommands.h"

#include <iostream>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: import_run JOURNAL_DIR DB\n";
        return 2;
    }
    horavex::report::ReportOptions options;
    options.journalDir = argv[1];
    options.dbPath = argv[2];
    options.dryRun = true;
    return horavex::report::RunImport(options, horavex::report::SystemEnvironment(), std::cout,
                                      std::cerr);
}
