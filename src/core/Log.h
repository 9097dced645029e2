#pragma once

#include "DateTime.h"

#include <string>
#include <vector>

namespace horavex::core {

// One recorded session.
struct Log {
    TDateTime Login = 0;  // start of the session, whole minutes; never 0 inside a log
    TDateTime Logout = 0; // end of the session, 0 when unknown (the last stamp when Crash)
    bool Crash = false;   // the end is only the last safe-mode stamp
    std::string UserName;

    bool operator==(const Log&) const = default;
};

using SessionLog = std::vector<Log>;

} // namespace horavex::core
