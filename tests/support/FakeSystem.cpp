#include "FakeSystem.h"

#include "platform/DumpFile.h"

#include <filesystem>
#include <fstream>
#include <system_error>

namespace horavex::testsupport {

// Checks that the folder is writable by creating and truncating the file, then removes it; a
// failure to remove is ignored, so only the create decides the result.
bool FakeSystem::canCreateWorkingFile(const std::string& name) const {
    const std::filesystem::path path = std::filesystem::path(workingFolder_) / name;
    {
        std::ofstream file(path, std::ios::trunc);
        if (!file) {
            return false;
        }
    }
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    return true;
}

std::string FakeSystem::writeDump(const std::string& bytes) const {
    return platform::WriteDumpFile(workingFolder_, bytes);
}

} // namespace horavex::testsupport
