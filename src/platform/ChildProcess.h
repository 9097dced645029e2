#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace horavex::platform {

// How a child process ended.
struct ChildStatus {
    enum class How {
        Exited,  // by exit() or _exit(): `code`
        Crashed, // by a fault of its own: SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS
        Killed,  // by any other signal (SIGKILL, SIGTERM...): `signal`
    };
    How how = How::Exited;
    int code = 0;
    int signal = 0;
};

// A started child process with the parent's end of a socket pair between them.
struct StartedChild {
    int pid = -1;
    int channelFd = -1; // the parent's end (close-on-exec, non-blocking)
};

// Starts `path` with `arguments` (argv[0] included) and the parent's environment plus
// `environment`. The child gets the other end of a socket pair; its descriptor number is put in
// the variable named `channelVariable`. The child is killed when this process ends, whatever
// ends it (PR_SET_PDEATHSIG). Returns nothing and sets `error` when the program cannot
// be started (also when exec fails in the child: it is reported through a close-on-exec pipe).
std::optional<StartedChild>
StartChild(const std::string& path, const std::vector<std::string>& arguments,
           const std::vector<std::pair<std::string, std::string>>& environment,
           const std::string& channelVariable, std::string& error);

// Replaces this process with `path` (argv `arguments`), the environment plus `environment`,
// and `channelFd` (when not -1) kept open across the exec under `channelVariable`. Returns only
// on failure, with the reason.
std::string ReplaceProcess(const std::string& path, const std::vector<std::string>& arguments,
                           const std::vector<std::pair<std::string, std::string>>& environment,
                           const std::string& channelVariable, int channelFd);

// Whether `path` is a program this process may run.
bool IsExecutable(const std::string& path);

// Waits for the child's end. Reaps it.
ChildStatus WaitChild(int pid);

enum class ChildSignal { Terminate, Hangup, Interrupt, Kill };
// Sends the signal; false when the child is already gone.
bool SignalChild(int pid, ChildSignal signal);

// "SIGSEGV", "SIGKILL", ... for messages.
std::string SignalName(int signal);

} // namespace horavex::platform
