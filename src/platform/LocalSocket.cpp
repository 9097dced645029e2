/*
 * Wraps Unix-domain stream sockets at a filesystem path: a listener that replaces any old socket
 * file, an accept that keeps only peers of the same user id, and a blocking client connect.
 * addressOf fills the address for the listener and the client, and refuses empty paths and paths
 * that would not fit with their terminating zero. Every function reports failure as -1.
 */
#include "LocalSocket.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace horavex::platform {

namespace {

bool addressOf(const std::string& path, sockaddr_un& address) {
    address = sockaddr_un{};
    address.sun_family = AF_UNIX;
    // sun_path must keep room for the terminating zero, so a path as long as sun_path itself is
    // refused.
    if (path.empty() || path.size() >= sizeof address.sun_path) {
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

} // namespace

int ListenLocal(const std::string& path, std::string& error) {
    sockaddr_un address;
    if (!addressOf(path, address)) {
        error = path + ": the path is too long for a socket";
        return -1;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        error = std::string("cannot make a socket: ") + std::strerror(errno);
        return -1;
    }
    ::unlink(path.c_str());
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 4) != 0) {
        error = path + ": " + std::strerror(errno);
        ::close(fd);
        return -1;
    }
    ::chmod(path.c_str(), 0600);
    return fd;
}

int AcceptLocal(int listening) {
    const int fd = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
        return -1;
    }
    ucred peer{};
    socklen_t length = sizeof peer;
    // SO_PEERCRED gives the connecting process's credentials; a peer with another user id is
    // closed and reported as -1, just like a failed accept.
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != ::getuid()) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int ConnectLocal(const std::string& path) {
    sockaddr_un address;
    if (!addressOf(path, address)) {
        return -1;
    }
    // Unlike the listener, this socket is blocking, so connect and later reads wait.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void RemoveLocal(const std::string& path) {
    ::unlink(path.c_str());
}

void CloseDescriptor(int fd) {
    ::close(fd);
}

int CurrentProcessId() {
    return static_cast<int>(::getpid());
}

} // namespace horavex::platform
