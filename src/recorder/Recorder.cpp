#include "Recorder.h"

#include "core/RecorderProtocol.h"
#include "core/StartupTime.h"
#include "platform/LocalSocket.h"

#include <algorithm>
#include <exception>
#include <iostream>

namespace horavex::recorder {

namespace protocol = core::protocol;

namespace {

void Complain(const std::string& text) {
    std::cerr << "horavex: " << text << '\n';
}

} // namespace

std::string AttachSocketPath(const std::string& storePath) {
    return storePath + ".sock";
}

std::optional<Attachment> AttachToRecorder(const std::string& storePath) {
    const int fd = platform::ConnectLocal(AttachSocketPath(storePath));
    if (fd < 0) {
        return std::nullopt;
    }
    platform::MessageChannel channel(fd);
    if (!channel.send(protocol::FormatAttachRequest(platform::CurrentProcessId()))) {
        return std::nullopt;
    }
    bool closed = false;
    for (int tries = 0; tries < 50 && !closed; ++tries) {
        channel.waitReadable(100);
        for (const std::string& line : channel.receive(closed)) {
            const auto reply = protocol::ParseAttachReply(line);
            if (!reply || !reply->accepted) {
                return std::nullopt; // "busy": it has windows already
            }
            // The descriptor now belongs to the caller; the channel object lets it go.
            return Attachment{channel.release(), reply->startupTime};
        }
    }
    return std::nullopt;
}

Recorder::Recorder(RecorderOptions options, RecorderPorts ports)
    : options_(std::move(options)), ports_(ports) {}

Recorder::~Recorder() {
    if (window_.pid > 0) {
        ports_.windows.signal(window_.pid, platform::ChildSignal::Kill);
        if (window_.isChild) {
            ports_.windows.wait(window_.pid);
        }
    }
    if (listening_ >= 0) {
        platform::CloseDescriptor(listening_);
        platform::RemoveLocal(AttachSocketPath(options_.storePath));
    }
}

// The session's record.

bool Recorder::recordStart() {
    const core::TDateTime now = ports_.clock.now();
    const std::uint64_t uptime = ports_.clock.uptimeMs();
    store::CurrentSession& session = session_.current;
    session.StartupTime = core::ComputeStartupTime(now, uptime);
    // The same start as an instant, truncated to its minute like StartupTime.
    const std::int64_t bootMs = ports_.host.unixTimeMs() - static_cast<std::int64_t>(uptime);
    session.StartupUnixSeconds = bootMs / 60'000 * 60;
    session.UserName = ports_.host.userName();
    session.BootId = ports_.host.bootId();
    session_.endedSince = now;
    try {
        ports_.store.open();
        session_.storeOpen = true;
        window_.report.safeMode = ports_.store.safeModeSetting();
        const bool newlyRecorded = ports_.store.recordStart(session);
        if (newlyRecorded) {
            // The session before this one ended without a logout being recorded (a crash, a
            // power cut, the Exit button): its end, as far as it is known, goes to the journal
            // now. A later start in the same boot finds the session's start in the journal.
            if (const auto previous = ports_.store.previousSession();
                previous && (previous->Crash || previous->Logout == 0)) {
                journalEnd(*previous, {},
                           previous->Crash ? core::EndCause::LastStamp
                                           : core::EndCause::NoEndRecorded);
            }
            ports_.journal.send(
                SessionStartedEntry(session.StartupTime, session.UserName, session.BootId));
        }
    } catch (const std::exception& error) {
        // The windows report the store's trouble to the user; the recorder says it here.
        Complain(error.what());
        return false;
    }
    return true;
}

void Recorder::journalEnd(const core::Log& session, const std::string& bootId,
                          core::EndCause cause) {
    ports_.journal.send(SessionEndedEntry(session, bootId, cause));
}

void Recorder::recordEnd(core::EndCause cause) {
    if (!session_.storeOpen) {
        return;
    }
    const core::TDateTime now = ports_.clock.now();
    const store::CurrentSession& session = session_.current;
    try {
        ports_.store.recordEnd(session, now, ports_.host.unixTimeMs() / 1000);
        session_.ended = true;
    } catch (const std::exception& error) {
        Complain(std::string("cannot record the end of the session: ") + error.what());
        return;
    }
    journalEnd({session.StartupTime, std::max(now, session.StartupTime), false, session.UserName},
               session.BootId, cause);
}

void Recorder::stamp() {
    if (!session_.storeOpen || session_.ended || window_.report.exiting) {
        return;
    }
    try {
        const auto result =
            ports_.store.stamp(ports_.clock.now(), window_.report.safeMode, session_.endedSince);
        session_.ended = result == store::SessionLogStore::StampResult::Ended;
        session_.stampFailedOnce = false;
    } catch (const std::exception& error) {
        if (!session_.stampFailedOnce) {
            Complain(error.what());
        }
        session_.stampFailedOnce = true;
    }
}

// The window process.

void Recorder::takeWindows(int pid, bool isChild,
                           std::unique_ptr<platform::MessageChannel> channel) {
    window_.pid = pid;
    window_.isChild = isChild;
    window_.channel = std::move(channel);
    window_.phase = WindowPhase::Starting;
    window_.graceEndsAt.reset();
    window_.endPassedOn = false;
    const bool safeMode = window_.report.safeMode;
    window_.report = WindowReport{};
    window_.report.safeMode = safeMode;
}

bool Recorder::startWindows() {
    if (options_.windowCommand.empty()) {
        return false;
    }
    std::string error;
    const auto child = ports_.windows.start(
        options_.windowCommand,
        {{protocol::StartupTimeVariable, protocol::FormatStartupTime(session_.current.StartupTime)},
         {protocol::ProgramVariable, options_.programPath}},
        error);
    if (!child) {
        Complain("cannot start the windows: " + error);
        return false;
    }
    if (displayServer_ == 0) {
        displayServer_ = ports_.windows.displayServer();
    }
    takeWindows(child->pid, true, std::make_unique<platform::MessageChannel>(child->channelFd));
    return true;
}

void Recorder::passEndOn(platform::EndRequest request) {
    session_.asked = core::Stronger(session_.asked, request);
    if (window_.pid <= 0) {
        return;
    }
    window_.phase = WindowPhase::Ending;
    // Windows not up yet may not route their signals yet: the end waits for "up" (within the
    // grace), so they run their exit sequence instead of dying unrecorded.
    window_.endPassedOn = false;
    if (window_.report.up) {
        signalWindows();
    }
    if (!window_.graceEndsAt) {
        window_.graceEndsAt =
            ports_.clock.uptimeMs() + static_cast<std::uint64_t>(options_.endGraceMs);
    }
}

void Recorder::signalWindows() {
    ports_.windows.signal(window_.pid, session_.asked == EndAsked::SessionEnd
                                           ? platform::ChildSignal::Terminate
                                           : platform::ChildSignal::Interrupt);
    window_.endPassedOn = true;
}

bool Recorder::displayGone() {
    // The display is gone when it no longer answers, and also when another server answers on
    // its number now (a display manager starts its own there as soon as the session's ended).
    return ports_.windows.displayUnreachable() ||
           (displayServer_ > 0 && ports_.windows.displayServer() != displayServer_);
}

void Recorder::windowEnded(bool forced) {
    // Whatever it said last is still in the channel.
    bool closed = false;
    for (const std::string& line : window_.channel->receive(closed)) {
        ApplyMessage(window_.report, line);
    }
    if (forced) {
        ports_.windows.signal(window_.pid, platform::ChildSignal::Kill);
    }
    // Windows attached from the desktop are no child of ours: their channel's end is their end.
    const platform::ChildStatus status =
        window_.isChild ? ports_.windows.wait(window_.pid) : platform::ChildStatus{};
    const WindowReport report = window_.report;
    window_.pid = -1;
    window_.channel.reset();
    window_.graceEndsAt.reset();
    window_.endPassedOn = false;
    window_.phase = WindowPhase::None;
    const WindowExit how = status.how == platform::ChildStatus::How::Crashed  ? WindowExit::Crashed
                           : status.how == platform::ChildStatus::How::Killed ? WindowExit::Killed
                                                                              : WindowExit::Exited;
    const bool crashed = how == WindowExit::Crashed;
    // Windows that ended before they opened their display: the display may have gone meanwhile
    // (the desktop session ended while they started), which is the end of the session. Windows
    // that failed then may have been cut off by a server on its way out, which closes its
    // clients before its socket: it gets a moment to finish going.
    bool gone = !report.up && how == WindowExit::Exited && displayGone();
    const bool failedStarting = !report.up && how == WindowExit::Exited && status.code != 0;
    for (int check = 0; !gone && failedStarting && check < DisplaySettleChecks; ++check) {
        ports_.windows.pause(DisplaySettleStepMs);
        gone = displayGone();
    }
    const Next next = AfterWindowEnded(report, how, session_.asked, options_.recordOnly,
                                       crashed && restarts_.take(ports_.clock.uptimeMs()), gone);
    if (crashed) {
        Complain("the windows ended with " + platform::SignalName(status.signal));
    }
    if (report.done && report.logoutWritten) {
        session_.ended = true;
        const store::CurrentSession& session = session_.current;
        journalEnd({session.StartupTime, std::max(ports_.clock.now(), session.StartupTime), false,
                    session.UserName},
                   session.BootId, core::EndCause::WindowsWroteEnd);
    }
    switch (next) {
    case Next::Stop:
        stop(status.how == platform::ChildStatus::How::Exited ? status.code : 0);
        return;
    case Next::RecordEndAndStop:
        recordEnd(forced ? core::EndCause::WindowsTimedOut : core::EndCause::WindowsEnded);
        stop(0);
        return;
    case Next::Restart:
        Complain("starting the windows again");
        if (!startWindows()) {
            Complain("going on without windows");
        }
        return;
    case Next::KeepWithoutWindow:
        if (!options_.recordOnly) {
            Complain("the windows keep failing: the session goes on being recorded without "
                     "them");
        }
        return;
    }
}

// The handlers.

void Recorder::onAttach() {
    const int fd = platform::AcceptLocal(listening_);
    if (fd < 0) {
        return;
    }
    auto channel = std::make_unique<platform::MessageChannel>(fd);
    if (window_.pid > 0) {
        channel->send(protocol::FormatAttachReply({}));
        return;
    }
    // The first line names the process that will hold the windows.
    bool closed = false;
    std::vector<std::string> lines;
    for (int tries = 0; tries < 20 && lines.empty() && !closed; ++tries) {
        channel->waitReadable(100);
        lines = channel->receive(closed);
    }
    if (lines.empty()) {
        return;
    }
    const auto pid = protocol::ParseAttachRequest(lines.front());
    if (!pid) {
        return;
    }
    if (!channel->send(protocol::FormatAttachReply({true, session_.current.StartupTime}))) {
        return;
    }
    takeWindows(*pid, false, std::move(channel));
}

void Recorder::onEndSignal() {
    const platform::EndRequest request = ports_.signals.take();
    if (request == platform::EndRequest::None) {
        return;
    }
    if (window_.pid < 0) {
        if (request == platform::EndRequest::SessionEnd && !session_.ended) {
            recordEnd(core::EndCause::EndSignal);
        }
        stop(exitCode_);
        return;
    }
    passEndOn(request);
}

void Recorder::onWindowsMessage() {
    bool closed = false;
    for (const std::string& line : window_.channel->receive(closed)) {
        ApplyMessage(window_.report, line);
    }
    if (window_.report.up && window_.phase == WindowPhase::Starting) {
        window_.phase = WindowPhase::Up;
    }
    if (window_.phase == WindowPhase::Ending && !window_.endPassedOn && window_.report.up &&
        !closed) {
        signalWindows();
    }
    if (closed) {
        windowEnded(false);
    }
}

void Recorder::onLogind() {
    for (const platform::LogindWatch::Notice notice : ports_.logind.take()) {
        switch (notice) {
        case platform::LogindWatch::Notice::ShutdownComing:
            if (!session_.ended) {
                recordEnd(core::EndCause::Shutdown);
            }
            ports_.logind.release();
            break;
        case platform::LogindWatch::Notice::ShutdownCancelled:
            // The session goes on: the stamps follow it again, and whoever ends it later
            // writes its end.
            session_.ended = false;
            session_.endedSince = ports_.clock.now();
            ports_.logind.inhibit();
            break;
        case platform::LogindWatch::Notice::SleepComing:
            stamp(); // a session that never wakes up ends here
            ports_.logind.release();
            break;
        case platform::LogindWatch::Notice::Resumed:
            ports_.logind.inhibit();
            break;
        }
    }
}

void Recorder::onGraceExpired() {
    windowEnded(true);
}

void Recorder::onMinute() {
    stamp();
    rest();
}

void Recorder::rest() {
    // Nothing runs until the next event, a minute away at most: what start-up or the stamp
    // used and no longer needs goes back to the system meanwhile.
    if (session_.storeOpen) {
        try {
            ports_.store.releaseMemory();
        } catch (const std::exception&) {
            // Nothing was lost: the store keeps working with what it holds.
        }
    }
    ports_.host.giveBackFreeMemory();
}

// The loop.

int Recorder::fdOf(Source source) const {
    switch (source) {
    case Source::Attach:
        return listening_;
    case Source::EndSignals:
        return ports_.signals.fd();
    case Source::Windows:
        return window_.channel ? window_.channel->fd() : -1;
    case Source::Logind:
        return ports_.logind.fd();
    }
    return -1;
}

void Recorder::dispatch(Source source) {
    switch (source) {
    case Source::Attach:
        onAttach();
        break;
    case Source::EndSignals:
        onEndSignal();
        break;
    case Source::Windows:
        onWindowsMessage();
        break;
    case Source::Logind:
        onLogind();
        break;
    }
}

void Recorder::stop(int exitCode) {
    stopped_ = true;
    exitCode_ = exitCode;
}

void Recorder::runOnce() {
    const std::uint64_t uptime = ports_.clock.uptimeMs();
    std::uint64_t wait = MsUntilNextUptimeMinute(uptime);
    if (window_.graceEndsAt) {
        wait = std::min<std::uint64_t>(
            wait, *window_.graceEndsAt > uptime ? *window_.graceEndsAt - uptime : 0);
    }
    // Each source's descriptor now; a handler runs only while its source still has the
    // descriptor that was ready (an earlier handler may have replaced the windows).
    std::vector<int> fds;
    for (const Source source : Sources) {
        fds.push_back(fdOf(source));
    }
    const std::vector<int> ready = ports_.host.waitForAny(fds, static_cast<int>(wait));
    for (std::size_t i = 0; i < fds.size() && !stopped_; ++i) {
        if (fds[i] >= 0 && fdOf(Sources[i]) == fds[i] &&
            std::find(ready.begin(), ready.end(), fds[i]) != ready.end()) {
            dispatch(Sources[i]);
        }
    }
    if (stopped_) {
        return;
    }
    const std::uint64_t after = ports_.clock.uptimeMs();
    if (window_.graceEndsAt && after >= *window_.graceEndsAt && window_.pid > 0) {
        onGraceExpired();
        if (stopped_) {
            return;
        }
    }
    if (MsUntilNextUptimeMinute(after) > MsUntilNextUptimeMinute(uptime) ||
        after - uptime >= wait) {
        onMinute(); // a minute of up-time has passed
    }
}

int Recorder::run() {
    recordStart();
    ports_.logind.start();

    const platform::EndRequest early = ports_.signals.take();
    if (early != platform::EndRequest::None) {
        // Ended while starting: the session is recorded, and with its end when it is ending.
        if (early == platform::EndRequest::SessionEnd) {
            recordEnd(core::EndCause::StartingSignal);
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
    rest();
    while (!stopped_) {
        runOnce();
    }
    return exitCode_;
}

} // namespace horavex::recorder
