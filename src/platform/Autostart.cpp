#include "Autostart.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace horavex::platform {

namespace {

std::string configFolder(std::string configHome) {
    if (!configHome.empty()) {
        return configHome;
    }
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg != nullptr && xdg[0] == '/') {
        return xdg;
    }
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr ? home : "") + "/.config";
}

// The program path as one argument of a desktop entry's Exec key: quoted, with the quoting
// escapes first and the string escapes over them, and "%" doubled so it is no field code.
std::string execArgument(const std::string& path) {
    std::string quoted = "\"";
    for (char c : path) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            quoted += '\\';
        }
        quoted += c;
    }
    quoted += '"';
    std::string out;
    for (char c : quoted) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '%') {
            out += "%%";
        } else {
            out += c;
        }
    }
    return out;
}

[[noreturn]] void fail(const std::string& file, const std::string& what, int error) {
    throw std::runtime_error(file + ": " + what + ": " + std::strerror(error));
}

} // namespace

Autostart::Autostart(std::string configHome)
    : file_(configFolder(std::move(configHome)) + "/autostart/horavex.desktop") {}

void Autostart::write(const std::string& programPath) {
    if (programPath.find_first_of("\r\n") != std::string::npos) {
        throw std::runtime_error(file_ + ": the program path cannot be written in an entry");
    }
    const std::string text = "[Desktop Entry]\n"
                             "Type=Application\n"
                             "Name=Horavex\n"
                             "Comment=Keeps a log of this machine's sessions\n"
                             "Exec=" +
                             execArgument(programPath) +
                             "\n"
                             "Terminal=false\n"
                             "X-GNOME-Autostart-enabled=true\n";

    const std::filesystem::path folder = std::filesystem::path(file_).parent_path();
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        fail(folder.string(), "cannot create the folder", ec.value());
    }
    const std::string temp = file_ + ".new";
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        fail(temp, "cannot create", errno);
    }
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            int error = n < 0 ? errno : ENOSPC;
            ::close(fd);
            ::unlink(temp.c_str());
            fail(temp, "cannot write", error);
        }
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        int error = errno;
        ::unlink(temp.c_str());
        fail(temp, "cannot write", error);
    }
    if (::rename(temp.c_str(), file_.c_str()) != 0) {
        int error = errno;
        ::unlink(temp.c_str());
        fail(file_, "cannot replace", error);
    }
}

void Autostart::remove() {
    if (::unlink(file_.c_str()) != 0 && errno != ENOENT) {
        fail(file_, "cannot delete", errno);
    }
}

} // namespace horavex::platform
