/*
 * Starts helper programs joined to this process by a socket pair, replaces this process with
 * another program, and waits for or signals children. StartChild builds argv and envp before fork,
 * because the child may then only make async-signal-safe calls; the child ties its life to the
 * parent, restores default signal handling and execs, while a close-on-exec pipe tells the parent
 * whether exec failed. ReplaceProcess hands the channel descriptor over the same way without a
 * fork.
 */
#include "ChildProcess.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

extern char** environ;

namespace horavex::platform {

namespace {

// Texts and the null-terminated array of pointers into them that exec takes as argv or envp.
// Built before a fork: the child only reads it.
class ExecStrings {
public:
    explicit ExecStrings(std::vector<std::string> texts) : texts_(std::move(texts)) {
        for (std::string& text : texts_) {
            pointers_.push_back(text.data());
        }
        // The closing null pointer ends the array, as exec requires.
        pointers_.push_back(nullptr);
    }
    // The pointers point into texts_: neither may move.
    ExecStrings(const ExecStrings&) = delete;
    ExecStrings& operator=(const ExecStrings&) = delete;

    char* const* get() const { return pointers_.data(); }

private:
    std::vector<std::string> texts_;
    std::vector<char*> pointers_;
};

// A normal exit keeps its code; a fault signal counts as Crashed, any other as Killed; a status
// that is neither gives Killed with signal 0.
ChildStatus statusOf(int raw) {
    ChildStatus status;
    if (WIFEXITED(raw)) {
        status.how = ChildStatus::How::Exited;
        status.code = WEXITSTATUS(raw);
        return status;
    }
    status.signal = WIFSIGNALED(raw) ? WTERMSIG(raw) : 0;
    switch (status.signal) {
    case SIGSEGV:
    case SIGBUS:
    case SIGILL:
    case SIGFPE:
    case SIGABRT:
    case SIGTRAP:
    case SIGSYS:
        status.how = ChildStatus::How::Crashed;
        break;
    default:
        status.how = ChildStatus::How::Killed;
        break;
    }
    return status;
}

} // namespace

std::optional<StartedChild>
StartChild(const std::string& path, const std::vector<std::string>& arguments,
           const std::vector<std::pair<std::string, std::string>>& environment,
           const std::string& channelVariable, std::string& error) {
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        error = std::string("cannot make a socket pair: ") + std::strerror(errno);
        return std::nullopt;
    }
    int execFailure[2];
    if (::pipe2(execFailure, O_CLOEXEC) != 0) {
        error = std::string("cannot make a pipe: ") + std::strerror(errno);
        ::close(pair[0]);
        ::close(pair[1]);
        return std::nullopt;
    }
    // Everything the child needs is built before fork: after it, only async-signal-safe calls.
    std::vector<std::string> envText;
    // Inherited entries whose name `environment` or the channel variable sets are dropped, so each
    // name appears once: LANG=C inherited with {LANG, en} given ends as LANG=en alone.
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text(*entry);
        const std::string name = text.substr(0, text.find('='));
        bool replaced = name == channelVariable;
        for (const auto& [key, value] : environment) {
            replaced = replaced || key == name;
        }
        if (!replaced) {
            envText.push_back(text);
        }
    }
    for (const auto& [key, value] : environment) {
        envText.push_back(key + "=" + value);
    }
    envText.push_back(channelVariable + "=" + std::to_string(pair[1]));
    const ExecStrings envp(std::move(envText));
    const ExecStrings argv(arguments);

    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        error = std::string("cannot start a process: ") + std::strerror(errno);
        for (int fd : {pair[0], pair[1], execFailure[0], execFailure[1]}) {
            ::close(fd);
        }
        return std::nullopt;
    }
    if (pid == 0) {
        // The child ends with its parent, however the parent ends: a window process must not
        // go on (and later write the store back) after the program it belongs to was killed.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // A parent that ended before prctl left the child reparented with no signal to come; the
        // mismatch ends it at once.
        if (::getppid() != parent) {
            ::_exit(127);
        }
        // The child's end stays open across exec; the signals get their default actions back.
        ::fcntl(pair[1], F_SETFD, 0);
        // exec keeps ignored signals ignored and keeps the signal mask, so both go back to their
        // defaults.
        struct sigaction action {};
        action.sa_handler = SIG_DFL;
        sigemptyset(&action.sa_mask);
        for (int number : {SIGTERM, SIGHUP, SIGINT, SIGPIPE, SIGCHLD}) {
            ::sigaction(number, &action, nullptr);
        }
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execve(path.c_str(), argv.get(), envp.get());
        const int code = errno;
        [[maybe_unused]] ssize_t n = ::write(execFailure[1], &code, sizeof code);
        ::_exit(127);
    }
    ::close(pair[1]);
    ::close(execFailure[1]);
    // The read returns EOF once every write end is gone: the parent's was just closed, and the
    // child's closes on a successful exec or on its exit; only a failed exec sends errno.
    int code = 0;
    ssize_t got;
    do {
        got = ::read(execFailure[0], &code, sizeof code);
    } while (got < 0 && errno == EINTR);
    ::close(execFailure[0]);
    // The failed child exits with 127 and is reaped here.
    if (got == static_cast<ssize_t>(sizeof code)) {
        ::waitpid(pid, nullptr, 0);
        ::close(pair[0]);
        error = path + ": " + std::strerror(code);
        return std::nullopt;
    }
    ::fcntl(pair[0], F_SETFL, ::fcntl(pair[0], F_GETFL) | O_NONBLOCK);
    return StartedChild{pid, pair[0]};
}

std::string ReplaceProcess(const std::string& path, const std::vector<std::string>& arguments,
                           const std::vector<std::pair<std::string, std::string>>& environment,
                           const std::string& channelVariable, int channelFd) {
    // setenv changes this process's own environment, which execv passes on.
    for (const auto& [name, value] : environment) {
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    // Cleared of close-on-exec and O_NONBLOCK, the descriptor reaches the new program open and
    // blocking; with no channel the variable is removed so no stale number passes on.
    if (channelFd >= 0) {
        ::fcntl(channelFd, F_SETFD, 0);
        ::fcntl(channelFd, F_SETFL, ::fcntl(channelFd, F_GETFL) & ~O_NONBLOCK);
        ::setenv(channelVariable.c_str(), std::to_string(channelFd).c_str(), 1);
    } else {
        ::unsetenv(channelVariable.c_str());
    }
    const ExecStrings argv(arguments);
    ::execv(path.c_str(), argv.get());
    return path + ": " + std::strerror(errno);
}

bool IsExecutable(const std::string& path) {
    return ::access(path.c_str(), X_OK) == 0;
}

ChildStatus WaitChild(int pid) {
    int raw = 0;
    pid_t got;
    do {
        got = ::waitpid(pid, &raw, 0);
    } while (got < 0 && errno == EINTR);
    // A signal interrupting waitpid retries it; any other failure gives the default status, Exited
    // with code 0.
    return got == pid ? statusOf(raw) : ChildStatus{};
}

bool SignalChild(int pid, ChildSignal signal) {
    int number = SIGTERM;
    switch (signal) {
    case ChildSignal::Terminate:
        number = SIGTERM;
        break;
    case ChildSignal::Hangup:
        number = SIGHUP;
        break;
    case ChildSignal::Interrupt:
        number = SIGINT;
        break;
    case ChildSignal::Kill:
        number = SIGKILL;
        break;
    }
    // The pid check keeps kill from reaching the process group (0) or every process (-1).
    return pid > 0 && ::kill(pid, number) == 0;
}

std::string SignalName(int signal) {
    // sigabbrev_np names a signal without the SIG prefix and gives null for an unknown number:
    // SIGSEGV reads "SIGSEGV", 99 reads "signal 99".
    const char* abbrev = ::sigabbrev_np(signal);
    return abbrev != nullptr ? std::string("SIG") + abbrev : "signal " + std::to_string(signal);
}

} // namespace horavex::platform
