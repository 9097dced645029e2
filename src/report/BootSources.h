#pragma once

#include "platform/BootRecords.h"

#include <cstdint>
#include <string>
#include <vector>

namespace horavex::report {

// The files an import reads; none named: the system's own records.
struct BootSourceFiles {
    std::string journalDir; // journal files to read instead of the system's
    std::string wtmpdbFile; // a wtmpdb database to read instead of the system's
    std::string wtmpFile;   // a wtmp file to read instead of the system's
};

// The boots of every source read, their names and what they left out.
struct BootSources {
    std::vector<platform::BootRecord> boots;
    std::vector<std::string> names; // "the system journal", "wtmp /var/log/wtmp", ...
    std::vector<std::string> notes; // what the sources left out, for standard error
};

// Reads every source named in `files`; when none is named, the system's persistent journal, or
// when there is none (or it holds nothing or cannot be read) its wtmpdb database, else its wtmp
// file. The first named source that cannot be read ends the reading with its
// platform::BootSourceError; for the system's, the error names every reason when the last one
// fails too. `nowUs`: the time now, for the wtmp readers' check of records out of place.
BootSources ReadBootSources(const BootSourceFiles& files, std::int64_t nowUs);

} // namespace horavex::report
