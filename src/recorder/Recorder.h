#pragma once

#include "RecorderPorts.h"
#include "RecorderRules.h"
#include "core/Clock.h"
#include "core/DateTime.h"
#include "core/EndCause.h"
#include "platform/MessageChannel.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace horavex::recorder {

// Where a --record recorder listens for windows started from the desktop: beside the store.
std::string AttachSocketPath(const std::string& storePath);

// What a window process attached to a running --record recorder needs.
struct Attachment {
    int channelFd = -1;
    core::TDateTime startupTime = 0; // as the recorder computed it, for HORAVEX_STARTUP_TIME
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

// How a run of the recorder ended.
struct RecorderResult {
    enum class Outcome {
        Ended,           // it ran and ended: `exitCode` is the program's
        AnotherInstance, // another process holds the store: nothing was done
    };
    Outcome outcome = Outcome::Ended;
    int exitCode = 0;
};

// Everything the recorder's loop uses of the world (RecorderPorts.h); they outlive it.
struct RecorderPorts {
    const core::Clock& clock;
    EndRequests& signals;
    SessionRecord& store;
    ShutdownWatch& logind;
    WindowLauncher& windows;
    JournalSink& journal;
    RecorderHost& host;
};

// Where the window process is in its life, as the recorder follows it.
enum class WindowPhase {
    None,     // no window process
    Starting, // started (or attached), its display not open yet
    Up,       // it said "up": it routes its own end signals
    Ending,   // an end was passed on (or waits for "up" to be): it has its grace to end
};

// The session's record, kept by a process that holds no window: it records the running session
// before any window exists, stamps it once a minute, starts and watches the window process, and
// writes the session's end itself whenever the window process cannot (the display or the
// compositor lost, killed, the end signals while it starts, logind's shutdown notice).
//
// An event loop: each descriptor it waits on has its handler (the end signals, the window
// process's channel, logind, the attach socket), and two timers have theirs (the end's grace,
// the minute's stamp). The instance lock is the caller's (RunRecorder takes it).
class Recorder {
public:
    Recorder(RecorderOptions options, RecorderPorts ports);
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // Records the session and runs until the program ends; the exit status.
    int run();

    WindowPhase windowPhase() const { return window_.phase; }

private:
    // How long windows cut off while starting wait for their display to finish going: at most
    // DisplaySettleChecks checks, DisplaySettleStepMs apart.
    static constexpr int DisplaySettleChecks = 30;
    static constexpr int DisplaySettleStepMs = 100;

    // The handlers.
    void onAttach();
    void onEndSignal();
    void onWindowsMessage();
    void onLogind();
    void onGraceExpired();
    void onMinute();
    // Gives memory back before a long wait.
    void rest();

    // What the loop waits on, in the order their handlers run when several are ready.
    enum class Source { Attach, EndSignals, Windows, Logind };
    static constexpr Source Sources[] = {Source::Attach, Source::EndSignals, Source::Windows,
                                         Source::Logind};
    // The source's descriptor now (-1: none).
    int fdOf(Source source) const;
    // Its handler.
    void dispatch(Source source);
    // One wait and the handlers of what it brought, then the timers' (grace, minute).
    void runOnce();
    void stop(int exitCode);

    bool recordStart();
    void recordEnd(core::EndCause cause);
    void journalEnd(const core::Log& session, const std::string& bootId, core::EndCause cause);
    void stamp();
    bool startWindows();
    // The window process starts its life with the recorder: a fresh report, the setting kept.
    void takeWindows(int pid, bool isChild, std::unique_ptr<platform::MessageChannel> channel);
    void passEndOn(platform::EndRequest request);
    void signalWindows();
    // The window process has ended (its channel closed, or killed when `forced`): what next.
    void windowEnded(bool forced);
    bool displayGone();

    RecorderOptions options_;
    RecorderPorts ports_;

    // The session and its record.
    struct Session {
        store::CurrentSession current;
        bool storeOpen = false;          // the store could be opened
        core::TDateTime endedSince = 0;  // a logout at or after this was written in this run
        bool ended = false;              // the end is recorded: no more stamps
        bool stampFailedOnce = false;    // the stamp's trouble was said once
        EndAsked asked = EndAsked::None; // what the program's own end signals asked
    } session_;

    // The window process.
    struct Window {
        WindowPhase phase = WindowPhase::None;
        int pid = -1;
        bool isChild = true; // false when it attached from the desktop
        std::unique_ptr<platform::MessageChannel> channel;
        WindowReport report;
        std::optional<std::uint64_t> graceEndsAt; // Ending: the up-time at which it is killed
        bool endPassedOn = false; // Ending: signalled (else it waits for "up" to be)
    } window_;
    // The process serving the display the windows were first started on (0: unknown).
    long displayServer_ = 0;
    RestartBudget restarts_;
    int listening_ = -1; // --record: where windows attach

    bool stopped_ = false;
    int exitCode_ = 0;
};

} // namespace horavex::recorder
