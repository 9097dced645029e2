#pragma once

#include "core/SystemServices.h"

namespace horavex::app {

// The system the program runs on: the platform layer's calls and the tray's presence.
class LocalSystem : public core::SystemServices {
public:
    std::string userName() const override;
    std::string programPath() const override;
    bool canCreateWorkingFile(const std::string& name) const override;
    std::string writeDump(const std::string& bytes) const override;
    void setIdlePriority(bool idle) const override;
    bool trayAvailable() const override;
};

} // namespace horavex::app
