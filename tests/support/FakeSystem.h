#pragma once

#include "core/SystemServices.h"

#include <string>
#include <vector>

namespace horavex::testsupport {

// A system for tests: a given user and program path, a working folder of the test's own (the
// process's current folder is never changed), and priority changes recorded instead of made.
class FakeSystem : public core::SystemServices {
public:
    // `workingFolder` is where dumps go and where the test file is tried.
    explicit FakeSystem(std::string workingFolder) : workingFolder_(std::move(workingFolder)) {}

    std::string user = "tester";
    std::string program = "/usr/bin/horavex";
    bool tray = true;
    mutable std::vector<bool> idleCalls;

    void setWorkingFolder(std::string folder) { workingFolder_ = std::move(folder); }
    const std::string& workingFolder() const { return workingFolder_; }

    std::string userName() const override { return user; }
    std::string programPath() const override { return program; }
    bool canCreateWorkingFile(const std::string& name) const override;
    std::string writeDump(const std::string& bytes) const override;
    void setIdlePriority(bool idle) const override { idleCalls.push_back(idle); }
    bool trayAvailable() const override { return tray; }

private:
    std::string workingFolder_;
};

} // namespace horavex::testsupport
