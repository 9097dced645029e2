#pragma once

#include <string>

namespace horavex::platform {

// Makes the service's folder private: created 0700 when missing, its mode narrowed to 0700 when
// others may enter it, and everything the process creates from now on made for its owner only
// (umask 077), so the store and its journal files are 0600. A store file already there with
// wider rights is narrowed to 0600. Throws std::runtime_error naming the folder or file and the
// reason when it cannot be done.
void PrepareStateFolder(const std::string& folder, const std::string& storeFile);

} // namespace horavex::platform
