/*
 * Keeps the desktop's autostart entry for the program. Small line helpers find the [Desktop Entry]
 * group and its keys. MergeAutostartEntry rewrites that group's keys and keeps the rest of the
 * text. Autostart reads the current file, merges it, and replaces it with a synced temporary file
 * renamed over it; the disabled checks read only the main group.
 */
#include "Autostart.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace horavex::platform {

namespace {

constexpr const char* MainGroup = "[Desktop Entry]";

std::string configFolder(std::string configHome) {
    // An explicit folder wins; XDG_CONFIG_HOME is taken only as an absolute path, otherwise HOME's
    // .config is used.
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
    // For a"b%c, the first pass gives "a\"b%c" and the second "a\\"b%%c", so string unescaping and
    // then Exec unquoting give back the path.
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

// A plain string value (TryExec): only the string escapes.
std::string stringValue(const std::string& text) {
    // Newlines need no escape here because MergeAutostartEntry refuses paths holding them.
    std::string out;
    for (char c : text) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\t') {
            out += "\\t";
        } else {
            out += c;
        }
    }
    return out;
}

std::string trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // A final newline ends the last line without adding an empty one, and empty text gives no
    // lines. A trailing carriage return is dropped, so CRLF files read the same.
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

bool isGroupHeader(const std::string& line) {
    const std::string t = trim(line);
    return !t.empty() && t.front() == '[';
}

// The key of a "Key=Value" line (spaces around "=" ignored); nothing for comments and blanks.
std::optional<std::string> keyOf(const std::string& line) {
    const std::string t = trim(line);
    // Lines starting with '#' or '[' and lines without '=' have no key; callers compare keys
    // case-sensitively.
    if (t.empty() || t.front() == '#' || t.front() == '[') {
        return std::nullopt;
    }
    const auto equals = t.find('=');
    if (equals == std::string::npos) {
        return std::nullopt;
    }
    return trim(t.substr(0, equals));
}

std::string valueOf(const std::string& line) {
    return trim(line.substr(line.find('=') + 1));
}

// The main group's lines: [first, last) indexes after the header; first is 0 when missing.
std::pair<std::size_t, std::size_t> mainGroup(const std::vector<std::string>& lines) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Only the first header reading exactly [Desktop Entry] after trimming counts, and its
        // group runs to the next line starting with '['. After a header the returned start is at
        // least 1, so 0 can mark a missing group.
        if (trim(lines[i]) == MainGroup) {
            std::size_t end = i + 1;
            while (end < lines.size() && !isGroupHeader(lines[end])) {
                ++end;
            }
            return {i + 1, end};
        }
    }
    return {0, 0};
}

[[noreturn]] void fail(const std::string& file, const std::string& what, int error) {
    throw std::runtime_error(file + ": " + what + ": " + std::strerror(error));
}

// Creates the missing folders of `folder` with mode 0700, as the XDG base directory rules ask.
void makeFolders(const std::string& folder) {
    // The search starts at 1, so an absolute path's leading '/' gives no empty first part; each
    // prefix up to a '/' is made in turn. EEXIST is ignored, so folders already there keep their
    // mode.
    std::size_t at = 1;
    for (;;) {
        at = folder.find('/', at);
        const std::string part = folder.substr(0, at);
        if (!part.empty() && ::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            fail(part, "cannot create the folder", errno);
        }
        if (at == std::string::npos) {
            break;
        }
        ++at;
    }
    struct stat info {};
    // EEXIST also comes back for a file of that name, so the final stat checks that the path is a
    // folder.
    if (::stat(folder.c_str(), &info) != 0) {
        fail(folder, "cannot create the folder", errno);
    }
    if (!S_ISDIR(info.st_mode)) {
        fail(folder, "cannot create the folder", ENOTDIR);
    }
}

} // namespace

std::string MergeAutostartEntry(const std::string& existing, const std::string& programPath) {
    // A carriage return or newline would end the Exec line and start another one in the entry.
    if (programPath.find_first_of("\r\n") != std::string::npos) {
        throw std::runtime_error("the program path cannot be written in a desktop entry");
    }
    // Set whatever the entry held.
    const std::array<std::pair<std::string, std::string>, 7> owned{{
        {"Type", "Application"},
        {"Exec", execArgument(programPath)},
        {"TryExec", stringValue(programPath)},
        {"Icon", "horavex"},
        {"Terminal", "false"},
        {"X-GNOME-Autostart-enabled", "true"},
        {"X-KDE-autostart-after", "panel"},
    }};
    // Set only when missing: the user may have chosen their own.
    const std::array<std::pair<std::string, std::string>, 3> defaults{{
        {"Name", "Horavex"},
        {"Comment", "Keeps a log of this machine's sessions"},
        {"X-GNOME-Autostart-Delay", "5"},
    }};

    std::vector<std::string> lines = splitLines(existing);
    auto [first, last] = mainGroup(lines);
    if (first == 0) {
        // No main group: the file is no entry of ours (or empty), so it starts again.
        lines = {MainGroup};
        first = last = 1;
    }
    std::vector<std::string> group;
    std::vector<bool> ownedSeen(owned.size(), false);
    std::vector<bool> defaultSeen(defaults.size(), false);
    for (std::size_t i = first; i < last; ++i) {
        const auto key = keyOf(lines[i]);
        // Any Hidden line is dropped, so a written entry is on and HiddenAutostartEntry can add
        // its own single Hidden line.
        if (key && *key == "Hidden") {
            continue;
        }
        bool replaced = false;
        // An owned key is rewritten in place at its first line. A later line with the same key is
        // marked replaced but not pushed, so it is dropped.
        for (std::size_t k = 0; key && k < owned.size(); ++k) {
            if (*key == owned[k].first) {
                if (!ownedSeen[k]) {
                    group.push_back(owned[k].first + "=" + owned[k].second);
                    ownedSeen[k] = true;
                }
                replaced = true;
            }
        }
        for (std::size_t k = 0; key && k < defaults.size(); ++k) {
            if (*key == defaults[k].first) {
                defaultSeen[k] = true;
            }
        }
        if (!replaced) {
            group.push_back(lines[i]);
        }
    }
    // Blank lines at the group's end stay there, after the keys added.
    std::size_t blanks = 0;
    while (!group.empty() && trim(group.back()).empty()) {
        group.pop_back();
        ++blanks;
    }
    // Keys still unseen are appended in array order, the defaults first and then the owned ones.
    for (std::size_t k = 0; k < defaults.size(); ++k) {
        if (!defaultSeen[k]) {
            group.push_back(defaults[k].first + "=" + defaults[k].second);
        }
    }
    for (std::size_t k = 0; k < owned.size(); ++k) {
        if (!ownedSeen[k]) {
            group.push_back(owned[k].first + "=" + owned[k].second);
        }
    }
    group.insert(group.end(), blanks, std::string());

    std::string text;
    // The lines before first include the group header itself; every line gets "\n", so the text
    // always ends with a newline.
    for (std::size_t i = 0; i < first; ++i) {
        text += lines[i] + "\n";
    }
    for (const std::string& line : group) {
        text += line + "\n";
    }
    for (std::size_t i = last; i < lines.size(); ++i) {
        text += lines[i] + "\n";
    }
    return text;
}

bool AutostartEntryDisabled(const std::string& text) {
    const std::vector<std::string> lines = splitLines(text);
    const auto [first, last] = mainGroup(lines);
    // Without a main group, first and last are both 0 and the entry counts as on. Either key
    // switching it off is enough, whatever the other says.
    for (std::size_t i = first; i < last; ++i) {
        const auto key = keyOf(lines[i]);
        if (!key) {
            continue;
        }
        const std::string value = valueOf(lines[i]);
        if (*key == "Hidden" && (value == "true" || value == "1")) {
            return true;
        }
        if (*key == "X-GNOME-Autostart-enabled" && (value == "false" || value == "0")) {
            return true;
        }
    }
    return false;
}

Autostart::Autostart(std::string configHome)
    : file_(configFolder(std::move(configHome)) + "/autostart/horavex.desktop") {}

bool Autostart::disabledByUser() const {
    // A missing or unreadable file fails to open, so it counts as switched on.
    std::ifstream in(file_, std::ios::binary);
    if (!in) {
        return false;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return AutostartEntryDisabled(text);
}

std::string HiddenAutostartEntry(const std::string& existing, const std::string& programPath) {
    std::string text = MergeAutostartEntry(existing, programPath);
    // The merged entry begins with its own group, whatever groups the old one had first.
    const std::string group = "[Desktop Entry]\n";
    // Merging always writes a "[Desktop Entry]" line, and Hidden=true goes right after the first
    // such line. Merging already dropped any older Hidden line, so this is the entry's only one.
    const std::size_t at = text.find(group);
    const std::size_t after = at == std::string::npos ? 0 : at + group.size();
    if (at == std::string::npos) {
        text.insert(0, group);
        return text.insert(group.size(), "Hidden=true\n");
    }
    return text.insert(after, "Hidden=true\n");
}

void Autostart::write(const std::string& programPath) {
    writeEntry(programPath, false);
}

void Autostart::hide(const std::string& programPath) {
    writeEntry(programPath, true);
}

void Autostart::writeEntry(const std::string& programPath, bool hidden) {
    std::string existing;
    if (std::ifstream in{file_, std::ios::binary}) {
        existing.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::string text;
    try {
        text = hidden ? HiddenAutostartEntry(existing, programPath)
                      : MergeAutostartEntry(existing, programPath);
    } catch (const std::runtime_error& error) {
        // Merge errors are thrown again with the entry's path in front, so every error names the
        // file.
        throw std::runtime_error(file_ + ": " + error.what());
    }

    makeFolders(file_.substr(0, file_.rfind('/')));
    // The temporary file sits in the same folder, so the rename swaps the entry in one step and
    // readers see either the old text or the new. O_TRUNC discards any text a leftover temporary
    // file held.
    const std::string temp = file_ + ".new";
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        fail(temp, "cannot create", errno);
    }
    std::size_t done = 0;
    while (done < text.size()) {
        // write may store only part of the text, so the loop goes on from done. An interrupted
        // call is retried, and a call that stores nothing sets no errno, so it is reported as
        // ENOSPC.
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
    // fsync puts the data on disk before the rename makes it the entry; on a failure the temporary
    // file is removed so no half-written copy stays.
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
    // A missing file already means no entry, so ENOENT is not an error.
    if (::unlink(file_.c_str()) != 0 && errno != ENOENT) {
        fail(file_, "cannot delete", errno);
    }
}

} // namespace horavex::platform
