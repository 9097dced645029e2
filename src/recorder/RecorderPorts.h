#pragma once

#include "SessionJournal.h"
#include "core/DateTime.h"
#include "core/Log.h"
#include "platform/ChildProcess.h"
#include "platform/EndSignals.h"
#include "platform/Logind.h"
#include "store/SessionLogStore.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// What the recorder's event loop uses of the world, each as a small interface: the real ones
// (RecorderSystem.h) pass the calls on to the store and to platform; the tests hand in fakes and
// drive the loop in-process.
namespace horavex::recorder {

// The running session's record in the store. Every call but the constructor's may throw
// std::exception with the reason.
class SessionRecord {
public:
    virtual ~SessionRecord() = default;
    // Opens the store. Once it is open, the calls below are tried whatever failed after.
    virtual void open() = 0;
    // The SafeMode setting the store holds.
    virtual bool safeModeSetting() = 0;
    // Records the running session's start; true when this call recorded it (the first start in
    // its boot), false when it was there already.
    virtual bool recordStart(const store::CurrentSession& session) = 0;
    // The newest session before the running one.
    virtual std::optional<core::Log> previousSession() = 0;
    // Records the running session's end: `logout`, at the instant `logoutUnixSeconds`.
    virtual void recordEnd(const store::CurrentSession& session, core::TDateTime logout,
                           std::int64_t logoutUnixSeconds) = 0;
    // The minute's safe-mode stamp; Ended when a logout at or after `endedSince` is there.
    virtual store::SessionLogStore::StampResult stamp(core::TDateTime now, bool safeMode,
                                                      core::TDateTime endedSince) = 0;
    // Gives back what the store keeps between calls (its statements, its cache of pages): the
    // recorder is about to wait. The next call works as before.
    virtual void releaseMemory() = 0;
};

// The window process: started as the recorder's child, signalled, reaped; and the display it
// opens, to tell whether it has gone.
class WindowLauncher {
public:
    virtual ~WindowLauncher() = default;
    // Starts `command` (argv[0] first) with `environment` added and the channel's descriptor in
    // the environment; nothing and `error` when it cannot.
    virtual std::optional<platform::StartedChild>
    start(const std::vector<std::string>& command,
          const std::vector<std::pair<std::string, std::string>>& environment,
          std::string& error) = 0;
    virtual void signal(int pid, platform::ChildSignal signal) = 0;
    // Waits for the child's end and reaps it.
    virtual platform::ChildStatus wait(int pid) = 0;
    // The process serving the windows' display (0: unknown).
    virtual long displayServer() = 0;
    // Whether the windows' display is missing or does not answer.
    virtual bool displayUnreachable() = 0;
    // Lets `milliseconds` pass, for a display on its way out to finish going.
    virtual void pause(int milliseconds) = 0;
};

// logind's notices of a coming shutdown or sleep, with the delay inhibitor.
class ShutdownWatch {
public:
    virtual ~ShutdownWatch() = default;
    // Connects and takes the inhibitor (does nothing without logind).
    virtual void start() = 0;
    // Readable when notices arrived; -1 when not watching.
    virtual int fd() const = 0;
    virtual std::vector<platform::LogindWatch::Notice> take() = 0;
    virtual void inhibit() = 0;
    virtual void release() = 0;
};

// The program's own end signals.
class EndRequests {
public:
    virtual ~EndRequests() = default;
    virtual int fd() const = 0;
    virtual platform::EndRequest take() = 0;
};

// The system journal.
class JournalSink {
public:
    virtual ~JournalSink() = default;
    virtual void send(const JournalEntry& entry) = 0;
};

// The rest of the host: who, which boot, the real-time clock as an instant, and the wait.
class RecorderHost {
public:
    virtual ~RecorderHost() = default;
    virtual std::string userName() = 0;
    virtual std::string bootId() = 0;
    // Milliseconds since 1970-01-01 UTC.
    virtual std::int64_t unixTimeMs() = 0;
    // Waits until one of `fds` (negatives skipped) is readable or hung up, at most `timeoutMs`;
    // the ready ones.
    virtual std::vector<int> waitForAny(const std::vector<int>& fds, int timeoutMs) = 0;
    // Returns the heap's free memory to the system.
    virtual void giveBackFreeMemory() = 0;
};

} // namespace horavex::recorder
