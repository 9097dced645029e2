/*
 * Implements the system services by passing each call straight to the platform layer, or to the
 * tray icon class for tray presence. No state is held, so each call is answered afresh, and the
 * dump goes into the current folder.
 */
#include "LocalSystem.h"

#include "platform/DumpFile.h"
#include "platform/Priority.h"
#include "platform/SystemInfo.h"
#include "platform/TestFile.h"
#include "tray/TTrayIcon.h"

namespace horavex::app {

std::string LocalSystem::userName() const {
    return platform::CurrentUserName();
}

std::string LocalSystem::programPath() const {
    return platform::LauncherPath();
}

bool LocalSystem::canCreateWorkingFile(const std::string& name) const {
    return platform::CanCreateTestFile(name);
}

std::string LocalSystem::writeDump(const std::string& bytes) const {
    return platform::WriteDumpFile(platform::CurrentFolder(), bytes);
}

void LocalSystem::setIdlePriority(bool idle) const {
    platform::SetIdlePriority(idle);
}

bool LocalSystem::trayAvailable() const {
    return ui::TTrayIcon::trayAvailable();
}

} // namespace horavex::app
