#pragma once

#include <string>

namespace horavex::core {

// What the program asks of the system beyond the clock and the store, so that windows and the
// start-up can be driven by a fake: the user, the program file, the working folder (the dump
// goes there), the process priority and whether a tray exists.
class SystemServices {
public:
    virtual ~SystemServices() = default;
    // The name of the user running the program.
    virtual std::string userName() const = 0;
    // The program file's full path.
    virtual std::string programPath() const = 0;
    // Whether a file named `name` can be created in the working folder (it is removed again).
    virtual bool canCreateWorkingFile(const std::string& name) const = 0;
    // Writes `bytes` to a new dump file in the working folder and returns its full name.
    // Throws std::exception with the system's error text when that fails.
    virtual std::string writeDump(const std::string& bytes) const = 0;
    // Idle priority while the program only sits in the tray, normal while a window is shown.
    // Failures are ignored.
    virtual void setIdlePriority(bool idle) const = 0;
    // Whether the desktop has a tray to hold the icon.
    virtual bool trayAvailable() const = 0;
};

} // namespace horavex::core
