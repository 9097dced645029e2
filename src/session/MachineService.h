#pragma once

#include "core/DateTime.h"
#include "core/Log.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace horavex::session {

// The machine's log as its system service hands it: every session in slot order, the running
// boot and the settings that shape the log.
struct MachineSnapshot {
    struct Entry {
        int slot = 0;
        core::Log log;
    };
    std::vector<Entry> entries;
    int currentSlot = -1; // the running boot's slot; -1 while none is recorded
    core::TDateTime currentLogin = 0;
    std::string currentUser;
    std::string bootId;
    std::uint16_t MaxLogSize = 100;
    bool SafeMode = false;
};

// The answer to a change asked of the service.
struct MachineAnswer {
    enum class Kind {
        Done,    // the service made the change
        Refused, // polkit said no, or the person cancelled the password prompt
        Failed,  // the service could not be reached, or it failed: `message` says why
    };
    Kind kind = Kind::Done;
    std::string message;
};

// The windows' way to the machine's service. The windows read through it and ask it for
// changes; they never write the machine's log themselves. Changes are asked without waiting:
// the answer comes later through the callback (the password prompt may take a while).
class MachineService {
public:
    virtual ~MachineService() = default;

    // Reads the log, the running boot and the settings; nothing when the service cannot be
    // reached or answers wrongly.
    virtual std::optional<MachineSnapshot> read() = 0;
    // Whether the service's bus name has an owner now.
    virtual bool present() const = 0;
    // Asks the service to clear the log (the person may be asked for a password).
    virtual void clearLog(std::function<void(MachineAnswer)> answered) = 0;
    // Asks the service to change the settings given (the person may be asked for a password).
    virtual void setSettings(std::optional<std::uint16_t> maxLogSize, std::optional<bool> safeMode,
                             std::function<void(MachineAnswer)> answered) = 0;

    // Told by the implementation: the log changed (the service's word for what changed).
    std::function<void(const std::string& what)> onChanged;
    // Told by the implementation: the service went away (false) or came back (true).
    std::function<void(bool present)> onPresence;
};

} // namespace horavex::session
