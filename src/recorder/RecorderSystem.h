#pragma once

#include "Recorder.h"
#include "RecorderPorts.h"
#include "core/Clock.h"
#include "platform/EndSignals.h"
#include "platform/Logind.h"
#include "platform/Registry.h"
#include "store/SessionLogStore.h"

#include <cstdint>
#include <memory>
#include <string>

// The recorder's ports as the program runs them: the store, platform's child processes, logind,
// end signals, journal and clock.
namespace horavex::recorder {

// The session's record in the registry at `storePath`, opened on open().
class StoreSessionRecord final : public SessionRecord {
public:
    explicit StoreSessionRecord(std::string storePath);
    void open() override;
    bool safeModeSetting() override;
    bool recordStart(const store::CurrentSession& session) override;
    std::optional<core::Log> previousSession() override;
    void recordEnd(const store::CurrentSession& session, core::TDateTime logout,
                   std::int64_t logoutUnixSeconds) override;
    store::SessionLogStore::StampResult stamp(core::TDateTime now, bool safeMode,
                                              core::TDateTime endedSince) override;
    void releaseMemory() override;

private:
    std::string storePath_;
    std::unique_ptr<platform::Registry> registry_;
    std::unique_ptr<store::SessionLogStore> logStore_;
    std::uint16_t maxLogSize_ = 200;
};

// Child processes (platform/ChildProcess.h) and the display named by Qt's -platform and
// -display options (platform/Display.h).
class ChildWindowLauncher final : public WindowLauncher {
public:
    ChildWindowLauncher(std::string platformArgument, std::string displayArgument);
    std::optional<platform::StartedChild>
    start(const std::vector<std::string>& command,
          const std::vector<std::pair<std::string, std::string>>& environment,
          std::string& error) override;
    void signal(int pid, platform::ChildSignal signal) override;
    platform::ChildStatus wait(int pid) override;
    long displayServer() override;
    bool displayUnreachable() override;
    void pause(int milliseconds) override;

private:
    std::string platformArgument_;
    std::string displayArgument_;
};

// platform::LogindWatch, connected on start().
class LogindShutdownWatch final : public ShutdownWatch {
public:
    void start() override;
    int fd() const override;
    std::vector<platform::LogindWatch::Notice> take() override;
    void inhibit() override;
    void release() override;

private:
    std::unique_ptr<platform::LogindWatch> watch_;
};

class SignalEndRequests final : public EndRequests {
public:
    explicit SignalEndRequests(platform::EndSignals& signals) : signals_(signals) {}
    int fd() const override { return signals_.fd(); }
    platform::EndRequest take() override { return signals_.take(); }

private:
    platform::EndSignals& signals_;
};

class SystemJournal final : public JournalSink {
public:
    void send(const JournalEntry& entry) override;
};

class SystemHost final : public RecorderHost {
public:
    std::string userName() override;
    std::string bootId() override;
    std::int64_t unixTimeMs() override;
    std::vector<int> waitForAny(const std::vector<int>& fds, int timeoutMs) override;
    void giveBackFreeMemory() override;
};

// Takes the store's instance lock and runs the recorder with the real ports. AnotherInstance
// when another process holds the lock; exit status 1 when the lock cannot be taken at all.
RecorderResult RunRecorder(const RecorderOptions& options, const core::Clock& clock,
                           platform::EndSignals& signals);

} // namespace horavex::recorder
