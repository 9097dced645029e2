#pragma once

#include <string>

namespace horavex::platform {

// Creates `name` in the current folder (replacing one that exists), closes and deletes it.
// False when it cannot be created. A file that was created but cannot be deleted is left.
bool CanCreateTestFile(const std::string& name);

} // namespace horavex::platform
