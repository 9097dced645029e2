// The recorder's event loop driven in-process: every port is a fake, the descriptors it waits on
// are real (pipes and socket pairs), and time passes only while the loop waits with nothing to
// do, straight to its next timer. Each case is an order of events, one per wait.
#include "recorder/Recorder.h"

#include "FakeClock.h"
#include "TempDir.h"
#include "core/RecorderProtocol.h"
#include "platform/LocalSocket.h"
#include "platform/MessageChannel.h"
#include "platform/Poll.h"

#include <csignal>
#include <deque>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace horavex;
using namespace horavex::recorder;
using platform::ChildSignal;
using platform::ChildStatus;
using platform::EndRequest;
using Notice = platform::LogindWatch::Notice;

namespace {

// A pipe whose read end polls readable once something was pushed.
class Doorbell {
public:
    // Non-blocking, so drain can read until the pipe is empty without stalling. Close-on-exec, so
    // the descriptors do not leak into started processes.
    Doorbell() {
        if (::pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0) {
            throw std::runtime_error("pipe");
        }
    }
    ~Doorbell() {
        ::close(fds_[0]);
        ::close(fds_[1]);
    }
    Doorbell(const Doorbell&) = delete;
    Doorbell& operator=(const Doorbell&) = delete;
    int fd() const { return fds_[0]; }
    // One byte is enough: the read end stays readable until drain empties it, however often ring
    // was called.
    void ring() { [[maybe_unused]] ssize_t n = ::write(fds_[1], "x", 1); }
    void drain() {
        char bytes[16];
        // Stops when read returns 0 or -1; on the empty non-blocking pipe that is the EAGAIN
        // error.
        while (::read(fds_[0], bytes, sizeof bytes) > 0) {
        }
    }

private:
    int fds_[2];
};

// Stands in for the signal source. push queues a request and rings the bell, so the loop's next
// wait sees the descriptor readable and calls take.
class FakeSignals final : public EndRequests {
public:
    void push(EndRequest request) {
        queued_.push_back(request);
        bell_.ring();
    }
    int fd() const override { return bell_.fd(); }
    // As the real one: SessionEnd wins over Quit.
    EndRequest take() override {
        bell_.drain();
        // Starts from None, so a take with nothing queued returns None. Several pushes before one
        // take fold into a single request.
        EndRequest request = EndRequest::None;
        for (const EndRequest one : queued_) {
            request = core::Stronger(request, one);
        }
        queued_.clear();
        return request;
    }

private:
    Doorbell bell_;
    std::vector<EndRequest> queued_;
};

// Stands in for the logind watch. start turns on both the descriptor and inhibiting, and inhibit
// and release only flip the flag that tests read.
class FakeLogind final : public ShutdownWatch {
public:
    void push(Notice notice) {
        queued_.push_back(notice);
        bell_.ring();
    }
    void start() override {
        started = true;
        inhibiting = true;
    }
    // Before start the descriptor is -1, so the loop has nothing from logind to wait on.
    int fd() const override { return started ? bell_.fd() : -1; }
    std::vector<Notice> take() override {
        bell_.drain();
        std::vector<Notice> notices;
        // swap hands over every queued notice and leaves the queue empty in one step.
        notices.swap(queued_);
        return notices;
    }
    void inhibit() override { inhibiting = true; }
    void release() override { inhibiting = false; }

    bool started = false;
    bool inhibiting = false;

private:
    Doorbell bell_;
    std::vector<Notice> queued_;
};

// Stands in for the session store and keeps a trace of what the recorder asked of it: the started
// session, each logout time and the safe-mode flag of each stamp. open throws when openFails is
// set.
class FakeStore final : public SessionRecord {
public:
    void open() override {
        if (openFails) {
            throw std::runtime_error("the store cannot be opened");
        }
    }
    // Always reports safe mode on, which is why the first stamps in the minute test are true.
    bool safeModeSetting() override { return true; }
    bool recordStart(const store::CurrentSession& session) override {
        started = session;
        return true;
    }
    std::optional<core::Log> previousSession() override { return previous; }
    void recordEnd(const store::CurrentSession&, core::TDateTime logout, std::int64_t) override {
        ends.push_back(logout);
    }
    store::SessionLogStore::StampResult stamp(core::TDateTime, bool safeMode,
                                              core::TDateTime) override {
        stamps.push_back(safeMode);
        return store::SessionLogStore::StampResult::Written;
    }
    void releaseMemory() override {}

    bool openFails = false;
    std::optional<core::Log> previous;
    std::optional<store::CurrentSession> started;
    std::vector<core::TDateTime> ends;
    std::vector<bool> stamps; // the safe-mode flag of each
};

class FakeJournal final : public JournalSink {
public:
    void send(const JournalEntry& entry) override { entries.push_back(entry); }
    // The HORAVEX_END_CAUSE of each end entry, in order.
    std::vector<std::string> endCauses() const {
        std::vector<std::string> causes;
        for (const JournalEntry& entry : entries) {
            for (const auto& [name, value] : entry.fields) {
                if (name == "HORAVEX_END_CAUSE") {
                    causes.push_back(value);
                }
            }
        }
        return causes;
    }
    std::vector<JournalEntry> entries;
};

// The window process's side of the channel, started by the fake launcher or attached.
struct Peer {
    int pid = 0;
    int fd = -1;
    bool isChild = true;
    std::optional<ChildStatus> exit; // set when it has ended
    bool killed = false;
};

// Stands in for the launcher. Each start creates a socket pair: the recorder gets pair[0] and the
// peer keeps pair[1], under pids counted up from 1000. Peers added by Attaches are not children.
class FakeWindows final : public WindowLauncher {
public:
    ~FakeWindows() override {
        for (const Peer& peer : peers) {
            if (peer.fd >= 0) {
                ::close(peer.fd);
            }
        }
    }
    std::optional<platform::StartedChild>
    start(const std::vector<std::string>& command,
          const std::vector<std::pair<std::string, std::string>>& environment,
          std::string& error) override {
        lastCommand = command;
        lastEnvironment = environment;
        if (startFails) {
            error = "no such program";
            return std::nullopt;
        }
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
            error = "socketpair";
            return std::nullopt;
        }
        ::fcntl(pair[0], F_SETFL, O_NONBLOCK);
        peers.push_back({nextPid++, pair[1], true, std::nullopt, false});
        return platform::StartedChild{peers.back().pid, pair[0]};
    }
    void signal(int pid, ChildSignal signal) override {
        signals.push_back(signal);
        if (signal == ChildSignal::Kill) {
            if (Peer* peer = find(pid)) {
                peer->killed = true;
            }
        }
    }
    // Returns the status set by Exits, or a SIGKILL death once a Kill was signalled. Waiting for
    // an attached process, or for a child still running, is reported as a test failure.
    ChildStatus wait(int pid) override {
        Peer* peer = find(pid);
        if (peer == nullptr || !peer->isChild) {
            ADD_FAILURE() << "waited for " << pid << ", no child of the recorder";
            return {};
        }
        if (peer->exit) {
            return *peer->exit;
        }
        if (peer->killed) {
            return {ChildStatus::How::Killed, 0, SIGKILL};
        }
        ADD_FAILURE() << "waited for the window process " << pid << " while it runs";
        return {};
    }
    long displayServer() override { return 100; }
    // The display counts as gone either from the start or once pause has been called
    // goneAfterPauses times. With 3 it turns true after the third pause.
    bool displayUnreachable() override {
        return displayGone || (goneAfterPauses >= 0 && pauses >= goneAfterPauses);
    }
    void pause(int) override { ++pauses; }

    Peer* find(int pid) {
        for (Peer& peer : peers) {
            if (peer.pid == pid) {
                return &peer;
            }
        }
        return nullptr;
    }
    // The newest peer, started or attached, is the one that Says, RunsExitSequence and Exits act
    // on.
    Peer& current() {
        if (peers.empty()) {
            throw std::logic_error("no window process to act");
        }
        return peers.back();
    }
    // Counts only processes the recorder started; attached ones are left out.
    int started() const {
        int count = 0;
        for (const Peer& peer : peers) {
            count += peer.isChild ? 1 : 0;
        }
        return count;
    }

    bool startFails = false;
    bool displayGone = false;
    int goneAfterPauses = -1; // the display goes once the recorder waited this often
    int pauses = 0;
    int nextPid = 1000;
    std::vector<Peer> peers;
    std::vector<ChildSignal> signals;
    std::vector<std::string> lastCommand;
    std::vector<std::pair<std::string, std::string>> lastEnvironment;
};

// Declared early because ScriptedHost runs events on a World while World holds a ScriptedHost.
struct World;
using Event = std::function<void(World&)>;

// Thrown from a wait to break out of run when the script cannot bring the loop to its end.
class LoopDidNotEnd : public std::runtime_error {
public:
    LoopDidNotEnd() : std::runtime_error("the recorder's loop did not end") {}
};

// The host: each wait first lets the next event of the script happen, then looks without
// waiting; with nothing to handle, the whole wait passes on the fake clock.
class ScriptedHost final : public RecorderHost {
public:
    ScriptedHost(World& world, testsupport::FakeClock& clock) : world_(world), clock_(clock) {}
    std::string userName() override { return "ada"; }
    std::string bootId() override { return "5f0c3d1e2b4a49f7a8c6d0e1f2a3b4c5"; }
    // Unix time is a fixed base plus the fake uptime, so it moves only when the fake clock is
    // advanced.
    std::int64_t unixTimeMs() override {
        return 1'765'000'000'000 + static_cast<std::int64_t>(clock_.uptimeMs());
    }
    std::vector<int> waitForAny(const std::vector<int>& fds, int timeoutMs) override;
    void giveBackFreeMemory() override {}

    std::deque<Event> script;
    int waits = 0;
    // How long a wait may really take for what another thread does (0: it only looks).
    int realWaitMs = 0;

private:
    World& world_;
    testsupport::FakeClock& clock_;
};

// The end grace in milliseconds, copied into options.endGraceMs.
constexpr int GraceMs = 3000;

struct World {
    testsupport::TempDir dir;
    // Up 10 minutes and 5 seconds: the next minute is 55 s away, the grace ends well before.
    testsupport::FakeClock clock{46000.5, 605'000};
    FakeSignals signals;
    FakeStore store;
    FakeLogind logind;
    FakeWindows windows;
    FakeJournal journal;
    // host binds to clock, which is declared above it and so already constructed.
    ScriptedHost host{*this, clock};
    RecorderOptions options;
    // Windows started from the desktop, in the order they asked to attach.
    struct Client {
        int pid = 0;
        std::unique_ptr<platform::MessageChannel> channel;
        std::optional<std::string> reply;
    };
    std::vector<Client> clients;

    World() {
        options.storePath = dir.file("registry.db");
        options.windowCommand = {"/usr/libexec/horavex-gui", "-display", ":5"};
        options.programPath = "/usr/bin/horavex";
        options.endGraceMs = GraceMs;
    }

    // Each run builds a fresh Recorder over the same fakes. A test can therefore run twice, and
    // the fakes keep the history of both runs.
    int run() {
        Recorder recorder(options, {clock, signals, store, logind, windows, journal, host});
        return recorder.run();
    }

    // The recorder's answer, read once; the client's channel stays open until it ends.
    static void readReply(Client& client) {
        // Reads at most once, and only while the channel still exists; if no line arrived, the
        // reply is an empty string.
        if (!client.reply && client.channel) {
            bool closed = false;
            const auto lines = client.channel->receive(closed);
            client.reply = lines.empty() ? std::string() : lines.front();
        }
    }
    // What each attach was answered, in order.
    std::vector<std::string> attachReplies() {
        std::vector<std::string> replies;
        for (Client& client : clients) {
            readReply(client);
            replies.push_back(*client.reply);
        }
        return replies;
    }
};

// Gives up after 100 waits so a loop that never ends fails the test instead of hanging. The
// scripted event runs before the look, so whatever it writes is seen by this very wait. When
// nothing is ready, the whole timeout passes on the fake clock, jumping straight to the loop's
// next timer.
std::vector<int> ScriptedHost::waitForAny(const std::vector<int>& fds, int timeoutMs) {
    if (++waits > 100) {
        throw LoopDidNotEnd();
    }
    if (!script.empty()) {
        Event event = std::move(script.front());
        script.pop_front();
        event(world_);
    }
    // With realWaitMs at 0 this only looks; a longer value lets another thread's connection
    // arrive.
    std::vector<int> ready = platform::WaitForAny(fds, realWaitMs);
    if (ready.empty()) {
        clock_.advanceMs(timeoutMs);
    }
    return ready;
}

// The events.

void writeLine(int fd, const std::string& line) {
    // Appends the newline that ends a protocol line. The whole line must go out in one write, and
    // a failed ASSERT returns from this function only.
    const std::string text = line + "\n";
    ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

Event Says(core::protocol::WindowMessage message) {
    return [message](World& world) {
        writeLine(world.windows.current().fd, core::protocol::FormatWindowMessage(message));
    };
}
Event SaysUp() {
    return Says(core::protocol::WindowMessage::Up());
}
// The exit sequence of the windows, for the end of the session (it writes the logout) or not.
Event RunsExitSequence(bool sessionEnding) {
    // Exiting and Done are written in the same event, so the recorder finds both lines in a single
    // wait.
    return [sessionEnding](World& world) {
        const int fd = world.windows.current().fd;
        writeLine(fd, core::protocol::FormatWindowMessage(
                          core::protocol::WindowMessage::Exiting(sessionEnding)));
        writeLine(fd, core::protocol::FormatWindowMessage(
                          core::protocol::WindowMessage::Done(sessionEnding)));
    };
}
Event Exits(ChildStatus status) {
    // Sets the status that wait will return, then closes the peer's end so the recorder sees the
    // hang-up. For an attached window the reply is read first, so it is not lost when the channel
    // is dropped.
    return [status](World& world) {
        Peer& peer = world.windows.current();
        peer.exit = status;
        ::close(peer.fd);
        peer.fd = -1;
        for (World::Client& client : world.clients) {
            if (client.pid == peer.pid) {
                World::readReply(client);
                client.channel.reset(); // its last descriptor: the recorder sees the end
            }
        }
    };
}
// Fields are the kind of end, the exit code and the signal: ExitedFailing exits with code 1, and
// KilledByTerm dies of SIGTERM.
const ChildStatus ExitedOk{ChildStatus::How::Exited, 0, 0};
const ChildStatus ExitedFailing{ChildStatus::How::Exited, 1, 0};
const ChildStatus Segfault{ChildStatus::How::Crashed, 0, SIGSEGV};
const ChildStatus KilledByTerm{ChildStatus::How::Killed, 0, SIGTERM};

// The display's server cut the windows off and is still on its way out.
Event DisplayGoesAfterPauses(int pauses) {
    // From now on displayUnreachable turns true once the recorder has paused this many times.
    return [pauses](World& world) { world.windows.goneAfterPauses = pauses; };
}
Event Signal(EndRequest request) {
    return [request](World& world) { world.signals.push(request); };
}
Event Logind(Notice notice) {
    return [notice](World& world) { world.logind.push(notice); };
}
// Nothing happens until the loop's next timer (the grace's end or the next minute).
Event Idle() {
    return [](World&) {};
}
// A window process started from the desktop asks to attach; `taken`: the recorder takes it,
// so the events that follow are its.
Event Attaches(int pid, bool taken = true) {
    // Connects to the attach socket beside the store and sends the request. When the attach is
    // taken, a dup of the client's descriptor becomes a non-child peer. Events can then write as
    // that window, and closing the peer's copy leaves the client's channel open.
    return [pid, taken](World& world) {
        const int fd = platform::ConnectLocal(AttachSocketPath(world.options.storePath));
        ASSERT_GE(fd, 0);
        world.clients.push_back({pid, std::make_unique<platform::MessageChannel>(fd), {}});
        ASSERT_TRUE(world.clients.back().channel->send(core::protocol::FormatAttachRequest(pid)));
        if (taken) {
            world.windows.peers.push_back({pid, ::dup(fd), false, std::nullopt, false});
        }
    };
}

// before runs ahead of run(); events run one per wait, in order. exitCode and the lists that
// follow are what run must leave behind.
struct Case {
    const char* what;
    std::vector<Event> before; // already there when the recorder starts
    std::vector<Event> events;
    int exitCode;
    std::vector<std::string> endCauses; // HORAVEX_END_CAUSE of each end entry
    std::size_t endsRecorded;           // the ends the recorder wrote into the store
    std::vector<ChildSignal> signalsSent;
    int windowsStarted;
    bool recordOnly = false;
    bool displayGone = false;
    std::vector<std::string> attachReplies = {};
};

TEST(RecorderLoop, EveryOrderOfEvents) {
    using core::protocol::WindowMessage;
    const std::string accepted = core::protocol::FormatAttachReply({true, 0}).substr(0, 3);
    // endsRecorded counts only ends the recorder wrote itself. When the windows run their exit
    // sequence for the session end, the journal says windows-wrote-end and the store count stays
    // 0. In the budget case, four crashes give four starts and no fifth, and the Idle lets a
    // minute pass with no windows.
    const Case cases[] = {
        {"windows up, then an end signal: the windows write the end",
         {},
         {SaysUp(), Signal(EndRequest::SessionEnd), RunsExitSequence(true), Exits(ExitedOk)},
         0,
         {"windows-wrote-end"},
         0,
         {ChildSignal::Terminate},
         1},
        {"an end signal while the windows start: passed on once they are up",
         {},
         {Signal(EndRequest::SessionEnd), SaysUp(), RunsExitSequence(true), Exits(ExitedOk)},
         0,
         {"windows-wrote-end"},
         0,
         {ChildSignal::Terminate},
         1},
        {"an end signal while the windows start, and they never come up: killed after the grace",
         {},
         {Signal(EndRequest::SessionEnd), Idle()},
         0,
         {"windows-timed-out"},
         1,
         {ChildSignal::Kill},
         1},
        {"windows up ignore the end signal: killed after the grace",
         {},
         {SaysUp(), Signal(EndRequest::SessionEnd), Idle()},
         0,
         {"windows-timed-out"},
         1,
         {ChildSignal::Terminate, ChildSignal::Kill},
         1},
        {"the windows crash during the grace: the recorder writes the end",
         {},
         {SaysUp(), Signal(EndRequest::SessionEnd), Exits(Segfault)},
         0,
         {"windows-ended"},
         1,
         {ChildSignal::Terminate},
         1},
        {"logind's shutdown notice, then the windows are killed: both ends written",
         {},
         {SaysUp(), Logind(Notice::ShutdownComing), Exits(KilledByTerm)},
         0,
         {"shutdown", "windows-ended"},
         2,
         {},
         1},
        {"the display lost under windows that were up",
         {},
         {SaysUp(), Exits(ExitedOk)},
         0,
         {"windows-ended"},
         1,
         {},
         1},
        {"the user's Exit: no end, the windows' exit status",
         {},
         {SaysUp(), RunsExitSequence(false), Exits(ExitedOk)},
         0,
         {},
         0,
         {},
         1},
        {"Ctrl+C while up: passed on as SIGINT, no end",
         {},
         {SaysUp(), Signal(EndRequest::Quit), RunsExitSequence(false), Exits(ExitedOk)},
         0,
         {},
         0,
         {ChildSignal::Interrupt},
         1},
        {"Ctrl+C, then the end of the session: passed on again, as SIGTERM",
         {},
         {SaysUp(), Signal(EndRequest::Quit), Signal(EndRequest::SessionEnd),
          RunsExitSequence(true), Exits(ExitedOk)},
         0,
         {"windows-wrote-end"},
         0,
         {ChildSignal::Interrupt, ChildSignal::Terminate},
         1},
        {"a crash: the windows start again, then end as the user asks",
         {},
         {SaysUp(), Exits(Segfault), SaysUp(), RunsExitSequence(false), Exits(ExitedOk)},
         0,
         {},
         0,
         {},
         2},
        {"crashes beyond the budget: recorded without windows until the end signal",
         {},
         {Exits(Segfault), Exits(Segfault), Exits(Segfault), Exits(Segfault), Idle(),
          Signal(EndRequest::SessionEnd)},
         0,
         {"end-signal"},
         1,
         {},
         4},
        {"windows that fail before their display opens, the display still there",
         {},
         {Exits(ExitedFailing)},
         1,
         {},
         0,
         {},
         1},
        {"windows that end before their display opens, the display gone",
         {},
         {Exits(ExitedFailing)},
         0,
         {"windows-ended"},
         1,
         {},
         1,
         false,
         true},
        {"windows cut off while starting by a display that takes a moment to go",
         {},
         {DisplayGoesAfterPauses(3), Exits(ExitedFailing)},
         0,
         {"windows-ended"},
         1,
         {},
         1},
        {"an end signal before the loop: the end, and no windows",
         {Signal(EndRequest::SessionEnd)},
         {},
         0,
         {"starting-signal"},
         1,
         {},
         0},
        {"Ctrl+C before the loop: no end, no windows",
         {Signal(EndRequest::Quit)},
         {},
         0,
         {},
         0,
         {},
         0},
        {"--record: a shutdown notice, cancelled, then an end signal",
         {},
         {Logind(Notice::ShutdownComing), Logind(Notice::ShutdownCancelled), Idle(),
          Signal(EndRequest::SessionEnd)},
         0,
         {"shutdown", "end-signal"},
         2,
         {},
         0,
         true},
        {"--record: windows attach, end with the session; a second attach while they end is "
         "busy",
         {},
         {Attaches(4242), SaysUp(), Signal(EndRequest::SessionEnd), Attaches(4343, false),
          Exits(ExitedOk)},
         0,
         {"windows-ended"},
         1,
         {ChildSignal::Terminate},
         0,
         true,
         false,
         {accepted, "busy"}},
        {"--record: attached windows that the user closes leave the recorder running",
         {},
         {Attaches(4242), SaysUp(), RunsExitSequence(false), Exits(ExitedOk), Idle(),
          Signal(EndRequest::SessionEnd)},
         0,
         {"end-signal"},
         1,
         {},
         0,
         true,
         false,
         {accepted}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh World for each case, so no queue, descriptor or clock state crosses between
        // cases.
        World world;
        world.options.recordOnly = c.recordOnly;
        if (c.recordOnly) {
            // In record-only mode there is no command, so windows can only join by attaching.
            world.options.windowCommand.clear();
        }
        world.windows.displayGone = c.displayGone;
        for (const Event& event : c.before) {
            event(world);
        }
        world.host.script.assign(c.events.begin(), c.events.end());
        int code = -1;
        try {
            code = world.run();
        } catch (const LoopDidNotEnd&) {
            ADD_FAILURE() << "the loop did not end";
            continue;
        }
        // Events left in the script mean run returned before all of them happened.
        EXPECT_TRUE(world.host.script.empty()) << "it ended before the last event";
        EXPECT_EQ(code, c.exitCode);
        EXPECT_EQ(world.journal.endCauses(), c.endCauses);
        EXPECT_EQ(world.store.ends.size(), c.endsRecorded);
        EXPECT_EQ(world.windows.signals, c.signalsSent);
        EXPECT_EQ(world.windows.started(), c.windowsStarted);
        std::vector<std::string> replies = world.attachReplies();
        for (std::string& reply : replies) {
            // rfind with position 0 tests for the "ok " prefix. Accepted replies are cut to those
            // three characters, while others such as "busy" stay whole.
            reply = reply.substr(0, reply.rfind("ok ", 0) == 0 ? 3 : reply.size());
        }
        EXPECT_EQ(replies, c.attachReplies);
    }
}

class RecorderLoopTest : public ::testing::Test {
protected:
    World world;
};

TEST_F(RecorderLoopTest, TheWindowsGetTheSessionsStartAndTheProgram) {
    // The checks after run look at what the start handed to the store and to the window process.
    world.host.script = {SaysUp(), RunsExitSequence(false), Exits(ExitedOk)};
    EXPECT_EQ(world.run(), 0);
    ASSERT_TRUE(world.store.started);
    EXPECT_EQ(world.windows.lastCommand, world.options.windowCommand);
    const std::map<std::string, std::string> environment(world.windows.lastEnvironment.begin(),
                                                         world.windows.lastEnvironment.end());
    EXPECT_EQ(environment.at(core::protocol::ProgramVariable), "/usr/bin/horavex");
    // The startup time passed through the environment must parse back to the one the store
    // recorded for the session.
    EXPECT_EQ(core::protocol::ParseStartupTime(environment.at(core::protocol::StartupTimeVariable)),
              world.store.started->StartupTime);
    EXPECT_EQ(world.store.started->UserName, "ada");
    EXPECT_TRUE(world.logind.started);
}

TEST_F(RecorderLoopTest, StampsEachMinuteWithTheWindowsSafeModeUntilTheyExit) {
    using core::protocol::WindowMessage;
    world.host.script = {SaysUp(),
                         Idle(), // a minute: stamped as the store says (safe mode on)
                         Says(WindowMessage::SafeMode(false)),
                         Idle(), // stamped without safe mode
                         Says(WindowMessage::Exiting(false)),
                         Idle(), // no stamp: the exit sequence writes back
                         Says(WindowMessage::Done(false)),
                         Exits(ExitedOk)};
    EXPECT_EQ(world.run(), 0);
    // One stamp at the start, then one per minute that passed while the windows ran.
    EXPECT_EQ(world.store.stamps, (std::vector<bool>{true, true, false}));
}

TEST_F(RecorderLoopTest, SleepStampsAndLetsGoResumingHoldsAgain) {
    world.host.script = {SaysUp(), Logind(Notice::SleepComing)};
    // Runs in the wait after the sleep notice was handled, so the inhibition must already be
    // released. It then sends the resume notice.
    world.host.script.push_back([](World& w) {
        EXPECT_FALSE(w.logind.inhibiting);
        w.logind.push(Notice::Resumed);
    });
    world.host.script.push_back([](World& w) {
        // One wait after the resume, the inhibition must be held again.
        EXPECT_TRUE(w.logind.inhibiting);
        RunsExitSequence(false)(w);
    });
    world.host.script.push_back(Exits(ExitedOk));
    EXPECT_EQ(world.run(), 0);
    EXPECT_EQ(world.store.stamps.size(), 2U); // the start's and the sleep's
    EXPECT_TRUE(world.journal.endCauses().empty());
}

TEST_F(RecorderLoopTest, WithoutAStoreNothingIsWrittenAndTheWindowsStillRun) {
    // With open throwing, the recorder runs without a store: no stamps, no ends and no journal
    // entries, but it still starts the windows.
    world.store.openFails = true;
    world.host.script = {SaysUp(), Idle(), Exits(KilledByTerm)};
    EXPECT_EQ(world.run(), 0);
    EXPECT_TRUE(world.store.ends.empty());
    EXPECT_TRUE(world.store.stamps.empty());
    EXPECT_TRUE(world.journal.entries.empty());
    EXPECT_EQ(world.windows.started(), 1);
}

TEST_F(RecorderLoopTest, WindowsThatCannotStartEndTheProgram) {
    world.windows.startFails = true;
    // In windowed mode a failed start ends run with 1. The second run keeps startFails and only
    // switches to record-only mode.
    EXPECT_EQ(world.run(), 1);
    world.options.recordOnly = true; // --record goes on without them
    world.host.script = {Signal(EndRequest::SessionEnd)};
    EXPECT_EQ(world.run(), 0);
}

TEST_F(RecorderLoopTest, AnUnendedSessionBeforeGoesToTheJournalFirst) {
    // A previous session with no recorded end is present when the recorder starts.
    world.store.previous = core::Log{45999.25, 46000.125, true, "bob"};
    world.host.script = {Signal(EndRequest::SessionEnd), Idle()};
    world.run();
    // The previous session's end must reach the journal ahead of the new session's start, with
    // last-stamp as its cause.
    ASSERT_GE(world.journal.entries.size(), 2U);
    EXPECT_EQ(world.journal.entries[0].messageId, SessionEndedMessageId);
    EXPECT_EQ(world.journal.endCauses().front(), "last-stamp");
    EXPECT_EQ(world.journal.entries[1].messageId, SessionStartedMessageId);
}

TEST_F(RecorderLoopTest, AWindowProcessFromTheDesktopAttachesThroughTheHandshake) {
    world.options.recordOnly = true;
    world.options.windowCommand.clear();
    std::optional<Attachment> attached;
    std::thread client;
    // The first event starts a real client thread and lets waits block for up to 60 s, so the loop
    // can accept and answer the connection. The second event switches back to look-only, joins the
    // thread and acts as that window.
    world.host.script = {
        [&](World& w) {
            // As `horavex` does when it finds the store locked: it asks, and waits for the answer.
            client = std::thread(
                [&attached, path = w.options.storePath] { attached = AttachToRecorder(path); });
            w.host.realWaitMs = 60'000; // until the connection arrives
        },
        [&](World& w) {
            w.host.realWaitMs = 0;
            client.join();
            ASSERT_TRUE(attached);
            ASSERT_TRUE(w.store.started);
            EXPECT_EQ(attached->startupTime, w.store.started->StartupTime);
            // The client writes through the descriptor AttachToRecorder returned, as the window
            // process would.
            writeLine(attached->channelFd,
                      core::protocol::FormatWindowMessage(core::protocol::WindowMessage::Up()));
        },
        Signal(EndRequest::SessionEnd),
        [&](World&) {
            // Closing the attached channel is how that window process ends from the recorder's
            // side.
            if (attached) {
                ::close(attached->channelFd);
            }
        },
    };
    EXPECT_EQ(world.run(), 0);
    // The thread may still be joinable if the loop ended before the second event ran.
    if (client.joinable()) {
        client.join();
    }
    EXPECT_EQ(world.windows.signals, std::vector<ChildSignal>{ChildSignal::Terminate});
    EXPECT_EQ(world.journal.endCauses(), std::vector<std::string>{"windows-ended"});
    // An attached window was never started by the recorder, so the started count stays 0.
    EXPECT_EQ(world.windows.started(), 0);
}

TEST_F(RecorderLoopTest, ThePhaseFollowsTheWindows) {
    std::vector<WindowPhase> phases;
    Recorder* running = nullptr;
    // The phase just before the event.
    auto looking = [&](Event event) -> Event {
        return [&phases, &running, event](World& w) {
            phases.push_back(running->windowPhase());
            event(w);
        };
    };
    world.host.script = {looking(SaysUp()), looking(Signal(EndRequest::SessionEnd)),
                         looking(RunsExitSequence(true)), Exits(ExitedOk)};
    // Built directly, not through world.run, so the test holds a pointer to query the phase during
    // and after run.
    Recorder recorder(world.options, {world.clock, world.signals, world.store, world.logind,
                                      world.windows, world.journal, world.host});
    running = &recorder;
    EXPECT_EQ(recorder.windowPhase(), WindowPhase::None);
    EXPECT_EQ(recorder.run(), 0);
    // Each phase is the one seen before the wrapped event: Starting before Up, Up before the end
    // signal, Ending before the exit sequence.
    EXPECT_EQ(phases, (std::vector<WindowPhase>{WindowPhase::Starting, WindowPhase::Up,
                                                WindowPhase::Ending}));
    EXPECT_EQ(recorder.windowPhase(), WindowPhase::None);
}

} // namespace
