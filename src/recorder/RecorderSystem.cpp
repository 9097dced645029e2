/*
 * Binds the recorder's ports to the platform and the store, then runs the recorder while the
 * store's instance lock is held. Each adapter forwards its calls to one platform or store
 * function. StoreSessionRecord builds its registry only in open(), so open() must come before any
 * call that reads or writes the log. LogindShutdownWatch connects in start(), and its methods
 * return nothing or do nothing before that. RunRecorder builds every adapter on its own stack and
 * hands them to Recorder by reference, so they live exactly as long as the run.
 */
#include "RecorderSystem.h"

#include "core/RecorderProtocol.h"
#include "platform/BootId.h"
#include "platform/Display.h"
#include "platform/InstanceLock.h"
#include "platform/Journal.h"
#include "platform/Memory.h"
#include "platform/Poll.h"
#include "platform/SystemClock.h"
#include "platform/SystemInfo.h"
#include "store/SettingsStore.h"

#include <iostream>

namespace horavex::recorder {

StoreSessionRecord::StoreSessionRecord(std::string storePath) : storePath_(std::move(storePath)) {}

void StoreSessionRecord::open() {
    registry_ = std::make_unique<platform::Registry>(storePath_);
    logStore_ = std::make_unique<store::SessionLogStore>(*registry_);
}

// Also caches MaxLogSize for recordStart, previousSession and recordEnd. Until this is called,
// those use the default of 200.
bool StoreSessionRecord::safeModeSetting() {
    const store::Settings settings = store::ReadSettings(*registry_);
    maxLogSize_ = settings.MaxLogSize;
    return settings.SafeMode;
}

bool StoreSessionRecord::recordStart(const store::CurrentSession& session) {
    // Only whether this call newly recorded the start is passed on; the rest of the store's result
    // is dropped.
    return logStore_->RecordSessionStart(session, maxLogSize_).newlyRecorded;
}

std::optional<core::Log> StoreSessionRecord::previousSession() {
    return logStore_->NewestOtherSession(maxLogSize_);
}

void StoreSessionRecord::recordEnd(const store::CurrentSession& session, core::TDateTime logout,
                                   std::int64_t logoutUnixSeconds) {
    logStore_->RecordSessionEnd(session, maxLogSize_, logout, logoutUnixSeconds);
}

store::SessionLogStore::StampResult StoreSessionRecord::stamp(core::TDateTime now, bool safeMode,
                                                              core::TDateTime endedSince) {
    return logStore_->StampRunningSession(now, safeMode, endedSince);
}

void StoreSessionRecord::releaseMemory() {
    if (registry_) {
        registry_->releaseMemory();
    }
}

ChildWindowLauncher::ChildWindowLauncher(std::string platformArgument, std::string displayArgument)
    : platformArgument_(std::move(platformArgument)), displayArgument_(std::move(displayArgument)) {
}

std::optional<platform::StartedChild>
ChildWindowLauncher::start(const std::vector<std::string>& command,
                           const std::vector<std::pair<std::string, std::string>>& environment,
                           std::string& error) {
    // The program run is the command's first element, so the command must not be empty. The
    // channel variable's name is passed so the child can find its end of the channel.
    return platform::StartChild(command.front(), command, environment,
                                core::protocol::ChannelVariable, error);
}

void ChildWindowLauncher::signal(int pid, platform::ChildSignal signal) {
    platform::SignalChild(pid, signal);
}

platform::ChildStatus ChildWindowLauncher::wait(int pid) {
    return platform::WaitChild(pid);
}

long ChildWindowLauncher::displayServer() {
    return platform::DisplayServerProcess(platformArgument_, displayArgument_);
}

bool ChildWindowLauncher::displayUnreachable() {
    // Either check reporting a non-empty text counts as unreachable.
    return !platform::MissingDisplay(platformArgument_, displayArgument_).empty() ||
           !platform::UnreachableDisplay(platformArgument_, displayArgument_).empty();
}

void ChildWindowLauncher::pause(int milliseconds) {
    // Waiting on no descriptors just sleeps for the given time.
    platform::WaitForAny({}, milliseconds);
}

void LogindShutdownWatch::start() {
    watch_ = std::make_unique<platform::LogindWatch>();
    // Inhibits right after connecting, so the inhibition is in place from the start of the
    // recording.
    watch_->inhibit();
}

int LogindShutdownWatch::fd() const {
    // -1 before start(), so callers can leave the watch out of their poll set.
    return watch_ ? watch_->fd() : -1;
}

std::vector<platform::LogindWatch::Notice> LogindShutdownWatch::take() {
    return watch_ ? watch_->process() : std::vector<platform::LogindWatch::Notice>{};
}

void LogindShutdownWatch::inhibit() {
    if (watch_) {
        watch_->inhibit();
    }
}

void LogindShutdownWatch::release() {
    if (watch_) {
        watch_->release();
    }
}

void SystemJournal::send(const JournalEntry& entry) {
    platform::SendJournalEntry(entry.messageId, entry.message, entry.fields);
}

std::string SystemHost::userName() {
    return platform::CurrentUserName();
}

std::string SystemHost::bootId() {
    return platform::ReadBootId();
}

std::int64_t SystemHost::unixTimeMs() {
    return platform::UnixTimeMs();
}

std::vector<int> SystemHost::waitForAny(const std::vector<int>& fds, int timeoutMs) {
    return platform::WaitForAny(fds, timeoutMs);
}

void SystemHost::giveBackFreeMemory() {
    platform::GiveBackFreeMemory();
}

RecorderResult RunRecorder(const RecorderOptions& options, const core::Clock& clock,
                           platform::EndSignals& signals) {
    // The lock lives on this frame, so it is held until the recorder's run returns.
    platform::InstanceLock lock(options.storePath);
    if (lock.state() == platform::InstanceLock::State::Failed) {
        std::cerr << "horavex: " << lock.error() << '\n';
        // Failing to take the lock at all prints the reason and exits with status 1. Another
        // process holding it gives AnotherInstance with status 0.
        return {RecorderResult::Outcome::Ended, 1};
    }
    if (!lock.acquired()) {
        return {RecorderResult::Outcome::AnotherInstance, 0};
    }
    StoreSessionRecord store(options.storePath);
    SignalEndRequests endRequests(signals);
    LogindShutdownWatch logind;
    ChildWindowLauncher windows(options.platformArgument, options.displayArgument);
    SystemJournal journal;
    SystemHost host;
    // Every port is declared above the recorder, so each one outlives it.
    Recorder recorder(options, {clock, endRequests, store, logind, windows, journal, host});
    return {RecorderResult::Outcome::Ended, recorder.run()};
}

} // namespace horavex::recorder
