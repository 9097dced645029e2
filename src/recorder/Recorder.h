#pragma once

#include "RecorderRules.h"
#include "core/Clock.h"
#include "core/DateTime.h"
#include "core/Log.h"
#include "platform/EndSignals.h"
#include "platform/MessageChannel.h"
#include "platform/Registry.h"
#include "store/SessionLogStore.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace horavex::platform {
class LogindWatch;
}

namespace horavex::recorder {

// The journal entries' message ids (documented in the journal catalog installed with us).
inline constexpr const char* SessionStartedMessageId = "34c34515da0a4d9c887b815446ada522";
inline constexpr const char* SessionEndedMessageId = "b7a4f15b09f341ae945b33673d1059a7";

// The variables the window process finds in its environment when a recorder started it.
inline constexpr const char* ChannelVariable = "HORAVEX_RECORDER_FD";
inline constexpr const char* StartupTimeVariable = "HORAVEX_STARTUP_TIME";
inline constexpr const char* ProgramVariable = "HORAVEX_PROGRAM";

// Where a --record recorder listens for windows started from the desktop: beside the store.
std::string AttachSocketPath(const std::string& storePath);

// What a window process attached to a running --record recorder needs.
struct Attachment {
    int channelFd = -1;
    std::string startupTime; // as the recorder computed it, for HORAVEX_STARTUP_TIME
};
// Asks the recorder that holds `storePath` to take this process's windows: nothing when none
// listens or it already has windows.
std::optional<Attachment> AttachToRecorder(const std::string& storePath);

struct RecorderOptions {
    std::string storePath;
    // The window process and its arguments (argv[0] first); empty: record without windows.
    std::vector<std::string> windowCommand;
    bool recordOnly = false; // --record: the recorder owns the session, windows or not
    std::string programPath; // this program, for the autostart entry the windows write
    // How long the window process gets for its exit sequence once an end was passed on.
    int endGraceMs = 3000;
    // Qt's -platform and -display options, to tell whether the display has gone.
    std::string platformArgument;
    std::string displayArgument;
};

// The session's record, kept by a process that holds no window: it records the running session
// before any window exists, stamps it once a minute, starts and watches the window process, and
// writes the session's end itself whenever the window process cannot (the display or the
// compositor lost, killed, the end signals while it starts, logind's shutdown notice).
class Recorder {
public:
    Recorder(RecorderOptions options, const core::Clock& clock, platform::EndSignals& signals);
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // Runs until the program ends; returns its exit status.
    int run();

private:
    bool recordStart();
    void recordEnd(const char* how);
    void stamp();
    bool startWindows();
    void passEndOn(platform::EndRequest request);
    void signalWindows();
    // The window process has ended (its channel closed): what next. False: the recorder ends.
    bool windowEnded(bool forced);
    void journalStart(bool newlyRecorded);
    void journalEnd(const core::Log& session, const char* kind, const std::string& bootId,
                    const char* how);
    // A window process started from the desktop asks to attach (--record only).
    void acceptWindows();

    RecorderOptions options_;
    const core::Clock& clock_;
    platform::EndSignals& signals_;
    std::unique_ptr<platform::Registry> registry_;
    std::unique_ptr<store::SessionLogStore> logStore_;
    std::unique_ptr<platform::LogindWatch> logind_;
    store::CurrentSession session_;
    std::uint16_t maxLogSize_ = 200;
    core::TDateTime endedSince_ = 0; // a logout at or after this was written in this run
    bool ended_ = false;             // the end is recorded: no more stamps
    bool stampFailedOnce_ = false;

    int windowPid_ = -1;
    bool windowIsChild_ = true; // false when it attached from the desktop
    // The process serving the display the windows were first started on (0: unknown).
    long displayServer_ = 0;
    int listening_ = -1; // --record: where windows attach
    std::unique_ptr<platform::MessageChannel> channel_;
    WindowReport report_;
    RestartBudget restarts_;
    EndAsked asked_ = EndAsked::None;
    std::optional<std::uint64_t> graceEndsAt_; // up-time at which the window process is killed
    bool endPending_ = false; // an end to pass on once the windows route their signals ("up")
    int exitCode_ = 0;
};

} // namespace horavex::recorder
