#include "Recorder.h"

#include "core/StartupTime.h"
#include "platform/BootId.h"
#include "platform/ChildProcess.h"
#include "platform/Display.h"
#include "platform/InstanceLock.h"
#include "platform/Journal.h"
#include "platform/LocalSocket.h"
#include "platform/LocalTime.h"
#include "platform/Logind.h"
#include "platform/Poll.h"
#include "platform/SystemClock.h"
#include "platform/SystemInfo.h"
#include "store/SettingsStore.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>

namespace horavex::recorder {

namespace {

// A local date-time as ISO 8601 with the offset in force then, for the journal's fields.
std::string IsoText(core::TDateTime value) {
    const auto instant = platform::ResolveLocalDateTime(value);
    if (!instant) {
        return {};
    }
    const core::DateParts date = core::DecodeDate(value);
    const core::TimeParts time = core::DecodeTime(value);
    const int offsetMinutes = instant->utcOffsetSeconds / 60;
    const int absolute = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", date.year,
                  date.month, date.day, time.hour, time.minute, time.second,
                  offsetMinutes < 0 ? '-' : '+', absolute / 60, absolute % 60);
    return text;
}

void Complain(const std::string& text) {
    std::cerr << "horavex: " << text << '\n';
}

} // namespace

Recorder::Recorder(RecorderOptions options, const core::Clock& clock, platform::EndSignals& signals)
    : options_(std::move(options)), clock_(clock), signals_(signals) {}

std::string AttachSocketPath(const std::string& storePath) {
    return storePath + ".sock";
}

std::optional<Attachment> AttachToRecorder(const std::string& storePath) {
    const int fd = platform::ConnectLocal(AttachSocketPath(storePath));
    if (fd < 0) {
        return std::nullopt;
    }
    platform::MessageChannel channel(fd);
    if (!channel.send("attach " + std::to_string(platform::CurrentProcessId()))) {
        return std::nullopt;
    }
    bool closed = false;
    for (int tries = 0; tries < 50 && !closed; ++tries) {
        channel.waitReadable(100);
        for (const std::string& line : channel.receive(closed)) {
            if (line.rfind("ok ", 0) == 0) {
                // The descriptor now belongs to the caller; the channel object lets it go.
                return Attachment{channel.release(), line.substr(3)};
            }
            return std::nullopt; // "busy": it has windows already
        }
    }
    return std::nullopt;
}

Recorder::~Recorder() {
    if (windowPid_ > 0) {
        platform::SignalChild(windowPid_, platform::ChildSignal::Kill);
        if (windowIsChild_) {
            platform::WaitChild(windowPid_);
        }
    }
    if (listening_ >= 0) {
        platform::CloseDescriptor(listening_);
        platform::RemoveLocal(AttachSocketPath(options_.storePath));
    }
}

void Recorder::acceptWindows() {
    const int fd = platform::AcceptLocal(listening_);
    if (fd < 0) {
        return;
    }
    auto channel = std::make_unique<platform::MessageChannel>(fd);
    if (windowPid_ > 0) {
        channel->send("busy");
        return;
    }
    // The first line names the process that will hold the windows.
    bool closed = false;
    std::vector<std::string> lines;
    for (int tries = 0; tries < 20 && lines.empty() && !closed; ++tries) {
        channel->waitReadable(100);
        lines = channel->receive(closed);
    }
    if (lines.empty() || lines.front().rfind("attach ", 0) != 0) {
        return;
    }
    const int pid = std::atoi(lines.front().c_str() + 7);
    if (pid <= 0) {
        return;
    }
    char startup[64];
    std::snprintf(startup, sizeof startup, "ok %.17g", session_.StartupTime);
    if (!channel->send(startup)) {
        return;
    }
    windowPid_ = pid;
    windowIsChild_ = false;
    channel_ = std::move(channel);
    const bool safeMode = report_.safeMode;
    report_ = WindowReport{};
    report_.safeMode = safeMode;
}

bool Recorder::recordStart() {
    const core::TDateTime now = clock_.now();
    const std::uint64_t uptime = clock_.uptimeMs();
    session_.StartupTime = core::ComputeStartupTime(now, uptime);
    // The same start as an instant, truncated to its minute like StartupTime.
    const std::int64_t bootMs = platform::UnixTimeMs() - static_cast<std::int64_t>(uptime);
    session_.StartupUnixSeconds = bootMs / 60'000 * 60;
    session_.UserName = platform::CurrentUserName();
    session_.BootId = platform::ReadBootId();
    endedSince_ = now;
    try {
        registry_ = std::make_unique<platform::Registry>(options_.storePath);
        logStore_ = std::make_unique<store::SessionLogStore>(*registry_);
        const store::Settings settings = store::ReadSettings(*registry_);
        maxLogSize_ = settings.MaxLogSize;
        report_.safeMode = settings.SafeMode;
        journalStart(logStore_->RecordSessionStart(session_, maxLogSize_).newlyRecorded);
    } catch (const std::exception& error) {
        // The windows report the store's trouble to the user; the recorder says it here.
        Complain(error.what());
        return false;
    }
    return true;
}

void Recorder::journalEnd(const core::Log& session, const char* kind, const std::string& bootId,
                          const char* how) {
    const std::string logout = session.Logout != 0 ? IsoText(session.Logout) : std::string();
    std::vector<std::pair<std::string, std::string>> fields{
        {"HORAVEX_LOGIN", IsoText(session.Login)},
        {"HORAVEX_END", kind},
        {"HORAVEX_USER", session.UserName},
    };
    if (!logout.empty()) {
        fields.emplace_back("HORAVEX_LOGOUT", logout);
    }
    if (!bootId.empty()) {
        fields.emplace_back("HORAVEX_BOOT_ID", bootId);
    }
    platform::SendJournalEntry(
        SessionEndedMessageId,
        "Session of " + session.UserName + " from " + IsoText(session.Login) +
            (logout.empty() ? " ended at an unknown time" : " ended at " + logout) + " (" + how +
            ")",
        fields);
}

void Recorder::journalStart(bool newlyRecorded) {
    if (!newlyRecorded) {
        return; // a later start in the same boot: the session's start is in the journal already
    }
    // The session before this one ended without a logout being recorded (a crash, a power cut,
    // the Exit button): its end, as far as it is known, goes to the journal now.
    if (const auto previous = logStore_->NewestOtherSession(maxLogSize_);
        previous && (previous->Crash || previous->Logout == 0)) {
        journalEnd(*previous, previous->Crash ? "crash" : "unknown", {},
                   previous->Crash ? "the last stamp" : "no end was recorded");
    }
    platform::SendJournalEntry(SessionStartedMessageId,
                               "Session of " + session_.UserName + " started at " +
                                   IsoText(session_.StartupTime),
                               {{"HORAVEX_LOGIN", IsoText(session_.StartupTime)},
                                {"HORAVEX_USER", session_.UserName},
                                {"HORAVEX_BOOT_ID", session_.BootId}});
}

void Recorder::recordEnd(const char* how) {
    if (!logStore_) {
        return;
    }
    const core::TDateTime now = clock_.now();
    try {
        logStore_->RecordSessionEnd(session_, maxLogSize_, now, platform::UnixTimeMs() / 1000);
        ended_ = true;
    } catch (const std::exception& error) {
        Complain(std::string("cannot record the end of the session: ") + error.what());
        return;
    }
    journalEnd(
        {session_.StartupTime, std::max(now, session_.StartupTime), false, session_.UserName},
        "logout", session_.BootId, how);
}

void Recorder::stamp() {
    if (!logStore_ || ended_ || report_.exiting) {
        return;
    }
    try {
        const auto result =
            logStore_->StampRunningSession(clock_.now(), report_.safeMode, endedSince_);
        ended_ = result == store::SessionLogStore::StampResult::Ended;
        stampFailedOnce_ = false;
    } catch (const std::exception& error) {
        if (!stampFailedOnce_) {
            Complain(error.what());
        }
        stampFailedOnce_ = true;
    }
}

bool Recorder::startWindows() {
    if (options_.windowCommand.empty()) {
        return false;
    }
    char startup[64];
    std::snprintf(startup, sizeof startup, "%.17g", session_.StartupTime);
    std::string error;
    const auto child = platform::StartChild(
        options_.windowCommand.front(), options_.windowCommand,
        {{StartupTimeVariable, startup}, {ProgramVariable, options_.programPath}}, ChannelVariable,
        error);
    if (!child) {
        Complain("cannot start the windows: " + error);
        return false;
    }
    windowPid_ = child->pid;
    windowIsChild_ = true;
    if (displayServer_ == 0) {
        displayServer_ =
            platform::DisplayServerProcess(options_.platformArgument, options_.displayArgument);
    }
    channel_ = std::make_unique<platform::MessageChannel>(child->channelFd);
    const bool safeMode = report_.safeMode;
    report_ = WindowReport{};
    report_.safeMode = safeMode;
    return true;
}

void Recorder::passEndOn(platform::EndRequest request) {
    if (request == platform::EndRequest::SessionEnd) {
        asked_ = EndAsked::SessionEnd;
    } else if (request == platform::EndRequest::Quit && asked_ == EndAsked::None) {
        asked_ = EndAsked::Quit;
    }
    if (windowPid_ > 0) {
        // Windows not up yet may not route their signals yet: the end waits for "up" (within
        // the grace), so they run their exit sequence instead of dying unrecorded.
        endPending_ = !report_.up;
        if (report_.up) {
            signalWindows();
        }
        if (!graceEndsAt_) {
            graceEndsAt_ = clock_.uptimeMs() + static_cast<std::uint64_t>(options_.endGraceMs);
        }
    }
}

void Recorder::signalWindows() {
    platform::SignalChild(windowPid_, asked_ == EndAsked::SessionEnd
                                          ? platform::ChildSignal::Terminate
                                          : platform::ChildSignal::Interrupt);
    endPending_ = false;
}

bool Recorder::windowEnded(bool forced) {
    // Whatever it said last is still in the channel.
    bool closed = false;
    for (const std::string& line : channel_->receive(closed)) {
        ApplyMessage(report_, line);
    }
    if (forced) {
        platform::SignalChild(windowPid_, platform::ChildSignal::Kill);
    }
    // Windows attached from the desktop are no child of ours: their channel's end is their end.
    const platform::ChildStatus status =
        windowIsChild_ ? platform::WaitChild(windowPid_) : platform::ChildStatus{};
    windowPid_ = -1;
    channel_.reset();
    graceEndsAt_.reset();
    endPending_ = false;
    const WindowExit how = status.how == platform::ChildStatus::How::Crashed  ? WindowExit::Crashed
                           : status.how == platform::ChildStatus::How::Killed ? WindowExit::Killed
                                                                              : WindowExit::Exited;
    const bool crashed = how == WindowExit::Crashed;
    // Windows that ended before they opened their display: the display may have gone meanwhile
    // (the desktop session ended while they started), which is the end of the session. Gone
    // also when another server answers on its number now (a display manager starts its own
    // there as soon as the session's has ended).
    const bool displayGone =
        !report_.up && how == WindowExit::Exited &&
        (!platform::MissingDisplay(options_.platformArgument, options_.displayArgument).empty() ||
         !platform::UnreachableDisplay(options_.platformArgument, options_.displayArgument)
              .empty() ||
         (displayServer_ > 0 &&
          platform::DisplayServerProcess(options_.platformArgument, options_.displayArgument) !=
              displayServer_));
    const Next next = AfterWindowEnded(report_, how, asked_, options_.recordOnly,
                                       crashed && restarts_.take(clock_.uptimeMs()), displayGone);
    if (crashed) {
        Complain("the windows ended with " + platform::SignalName(status.signal));
    }
    if (report_.done && report_.logoutWritten) {
        ended_ = true;
        journalEnd({session_.StartupTime, std::max(clock_.now(), session_.StartupTime), false,
                    session_.UserName},
                   "logout", session_.BootId, "written by the windows");
    }
    switch (next) {
    case Next::Stop:
        exitCode_ = status.how == platform::ChildStatus::How::Exited ? status.code : 0;
        return false;
    case Next::RecordEndAndStop:
        recordEnd(forced ? "the windows did not end in time" : "the windows ended");
        exitCode_ = 0;
        return false;
    case Next::Restart:
        Complain("starting the windows again");
        if (!startWindows()) {
            Complain("going on without windows");
        }
        return true;
    case Next::KeepWithoutWindow:
        if (!options_.recordOnly) {
            Complain("the windows keep failing: the session goes on being recorded without "
                     "them");
        }
        return true;
    }
    return true;
}

int Recorder::run() {
    platform::InstanceLock lock(options_.storePath);
    if (lock.state() == platform::InstanceLock::State::Failed) {
        Complain(lock.error());
        return 1;
    }
    if (!lock.acquired()) {
        return -1; // the caller decides: the windows say "already running"
    }
    recordStart();
    logind_ = std::make_unique<platform::LogindWatch>();
    logind_->inhibit();

    const platform::EndRequest early = signals_.take();
    if (early != platform::EndRequest::None) {
        // Ended while starting: the session is recorded, and with its end when it is ending.
        if (early == platform::EndRequest::SessionEnd) {
            recordEnd("ended while starting");
        }
        return 0;
    }
    stamp();
    if (options_.recordOnly) {
        std::string error;
        listening_ = platform::ListenLocal(AttachSocketPath(options_.storePath), error);
        if (listening_ < 0) {
            Complain("windows started from the desktop cannot attach: " + error);
        }
    }
    if (!options_.recordOnly || !options_.windowCommand.empty()) {
        if (!startWindows() && !options_.recordOnly) {
            return 1;
        }
    }

    for (;;) {
        const std::uint64_t uptime = clock_.uptimeMs();
        std::uint64_t wait = MsUntilNextUptimeMinute(uptime);
        if (graceEndsAt_) {
            wait =
                std::min<std::uint64_t>(wait, *graceEndsAt_ > uptime ? *graceEndsAt_ - uptime : 0);
        }
        const std::vector<bool> ready = platform::WaitForAny(
            {signals_.fd(), channel_ ? channel_->fd() : -1, logind_->fd(), listening_},
            static_cast<int>(wait));
        if (ready[3]) {
            acceptWindows();
        }
        if (ready[0]) {
            const platform::EndRequest request = signals_.take();
            if (request != platform::EndRequest::None) {
                if (windowPid_ < 0) {
                    if (request == platform::EndRequest::SessionEnd && !ended_) {
                        recordEnd("end signal");
                    }
                    return exitCode_;
                }
                passEndOn(request);
            }
        }
        if (ready[1] && channel_) {
            bool closed = false;
            for (const std::string& line : channel_->receive(closed)) {
                ApplyMessage(report_, line);
            }
            if (endPending_ && report_.up && !closed) {
                signalWindows();
            }
            if (closed && !windowEnded(false)) {
                return exitCode_;
            }
        }
        if (ready[2]) {
            for (const platform::LogindWatch::Notice notice : logind_->process()) {
                switch (notice) {
                case platform::LogindWatch::Notice::ShutdownComing:
                    if (!ended_) {
                        recordEnd("shutdown");
                    }
                    logind_->release();
                    break;
                case platform::LogindWatch::Notice::ShutdownCancelled:
                    // The session goes on: the stamps follow it again, and whoever ends it
                    // later writes its end.
                    ended_ = false;
                    endedSince_ = clock_.now();
                    logind_->inhibit();
                    break;
                case platform::LogindWatch::Notice::SleepComing:
                    stamp(); // a session that never wakes up ends here
                    logind_->release();
                    break;
                case platform::LogindWatch::Notice::Resumed:
                    logind_->inhibit();
                    break;
                }
            }
        }
        const std::uint64_t after = clock_.uptimeMs();
        if (graceEndsAt_ && after >= *graceEndsAt_ && windowPid_ > 0) {
            if (!windowEnded(true)) {
                return exitCode_;
            }
        }
        if (MsUntilNextUptimeMinute(after) > MsUntilNextUptimeMinute(uptime) ||
            after - uptime >= wait) {
            stamp(); // a minute of up-time has passed
        }
    }
}

} // namespace horavex::recorder
