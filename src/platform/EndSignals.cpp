/*
 * Routes SIGTERM, SIGHUP and SIGINT through a process-wide non-blocking pipe whose read end an
 * event loop watches through fd(). The handler writes each signal's number as one byte. take()
 * drains the bytes into the strongest end request; RestoreDefault() drains them into a signal set
 * and raises each such signal again once default actions are back. pipeFds is shared by the static
 * functions and every EndSignals object, and a read end of -1 means nothing is routed.
 */
#include "EndSignals.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <stdexcept>
#include <unistd.h>

namespace horavex::platform {

namespace {

constexpr int Routed[] = {SIGTERM, SIGHUP, SIGINT};

int pipeFds[2] = {-1, -1};

extern "C" void onSignal(int number) {
    // The handler can interrupt code that is about to look at errno, so errno is saved and put
    // back around the write.
    const int saved = errno;
    const char byte = static_cast<char>(number);
    [[maybe_unused]] ssize_t n = ::write(pipeFds[1], &byte, 1);
    errno = saved;
}

void setAction(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // SA_RESTART makes system calls interrupted by a routed signal resume instead of failing with
    // EINTR; the default actions need no flags.
    action.sa_flags = handler == SIG_DFL ? 0 : SA_RESTART;
    for (int number : Routed) {
        sigaction(number, &action, nullptr);
    }
}

void closePipe() {
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    pipeFds[0] = pipeFds[1] = -1;
}

} // namespace

bool EndSignals::Route() {
    if (pipeFds[0] >= 0) {
        return true;
    }
    // Non-blocking, so when the pipe is full the handler's write fails and the byte is lost
    // instead of the handler blocking, and a drain stops at an empty pipe instead of waiting.
    if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
        pipeFds[0] = pipeFds[1] = -1;
        return false;
    }
    setAction(onSignal);
    return true;
}

void EndSignals::RestoreDefault() {
    if (pipeFds[0] < 0) {
        return;
    }
    // Blocked here while the actions change: a signal for this thread waits, one that another
    // thread takes after the switch ends the process, one taken before it is in the pipe.
    sigset_t routed;
    sigset_t previous;
    sigemptyset(&routed);
    for (int number : Routed) {
        sigaddset(&routed, number);
    }
    pthread_sigmask(SIG_BLOCK, &routed, &previous);
    setAction(SIG_DFL);
    sigset_t arrived;
    sigemptyset(&arrived);
    char bytes[64];
    ssize_t n;
    // Reads until the pipe is empty; each byte is a signal number, and repeats of one signal
    // collapse into a single member of the set.
    while ((n = ::read(pipeFds[0], bytes, sizeof bytes)) > 0) {
        for (ssize_t i = 0; i < n; ++i) {
            sigaddset(&arrived, bytes[i]);
        }
    }
    closePipe();
    // Each signal is raised at most once, however many times it arrived.
    for (int number : Routed) {
        if (sigismember(&arrived, number) == 1) {
            ::raise(number); // pending until the mask is restored, then the default action
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

EndSignals::EndSignals() {
    if (!Route()) {
        throw std::runtime_error("cannot create the signal pipe");
    }
}

EndSignals::~EndSignals() {
    if (pipeFds[0] >= 0) {
        setAction(SIG_DFL);
        closePipe();
    }
}

int EndSignals::fd() const {
    return pipeFds[0];
}

EndRequest EndSignals::take() {
    EndRequest request = EndRequest::None;
    char bytes[64];
    ssize_t n;
    // Bytes other than the three routed numbers are ignored; with none of them the result stays
    // None.
    while ((n = ::read(pipeFds[0], bytes, sizeof bytes)) > 0) {
        for (ssize_t i = 0; i < n; ++i) {
            if (bytes[i] == SIGTERM || bytes[i] == SIGHUP) {
                request = core::Stronger(request, EndRequest::SessionEnd);
            } else if (bytes[i] == SIGINT) {
                request = core::Stronger(request, EndRequest::Quit);
            }
        }
    }
    return request;
}

} // namespace horavex::platform
