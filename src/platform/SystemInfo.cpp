/*
 * Answers questions about the running process from the system: the effective user's name, the
 * program's own path, the path the user's program is started from, and which GUI platform to
 * prefer.
 */
#include "SystemInfo.h"

#include "core/RecorderProtocol.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace horavex::platform {

namespace {

// Cuts a UTF-8 text to at most `limit` bytes without splitting a character.
std::string cutUtf8(std::string text, std::size_t limit) {
    if (text.size() <= limit) {
        return text;
    }
    std::size_t end = limit;
    // Steps back over UTF-8 continuation bytes from the first byte cut off: if a two-byte
    // character starts at limit - 1, end becomes limit - 1 and the whole character goes.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    text.resize(end);
    return text;
}

} // namespace

std::string CurrentUserName() {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when it has no bound, so 16384 bytes are tried first.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    while (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE) {
        buffer.resize(buffer.size() * 2);
    }
    if (found == nullptr || found->pw_name == nullptr) {
        return {};
    }
    return cutUtf8(found->pw_name, MaxUserNameLength);
}

std::string ProgramPath() {
    std::vector<char> buffer(4096);
    for (;;) {
        ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) {
            return {};
        }
        // readlink adds no terminator, and a result that fills the buffer may be cut, so the
        // buffer is doubled and read again.
        if (static_cast<std::size_t>(n) < buffer.size()) {
            return std::string(buffer.data(), static_cast<std::size_t>(n));
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::string LauncherPath() {
    const char* launcher = std::getenv(core::protocol::ProgramVariable);
    return launcher != nullptr && launcher[0] == '/' ? std::string(launcher) : ProgramPath();
}

void PreferX11WhenAvailable() {
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const char* x11 = std::getenv("DISPLAY");
    if (wayland != nullptr && wayland[0] != '\0' && x11 != nullptr && x11[0] != '\0') {
        // The last argument 0 keeps a value the user already set.
        setenv("QT_QPA_PLATFORM", "xcb", 0);
    }
}

} // namespace horavex::platform
