#pragma once

#include <string>

namespace horavex::testsupport {

// A fresh folder under the system's temp folder, removed with everything in it at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // path() + "/" + name
    std::string file(const std::string& name) const;

private:
    std::string path_;
};

// The whole content of a file, byte for byte; empty when it cannot be read.
std::string readFile(const std::string& path);

} // namespace horavex::testsupport
