#pragma once

#include <string>

namespace horavex::platform {

// The desktop's autostart entry ($XDG_CONFIG_HOME/autostart/horavex.desktop), so that the
// session starts the program at login.
class Autostart {
public:
    // `configHome` is the XDG config folder; empty means $XDG_CONFIG_HOME or ~/.config.
    explicit Autostart(std::string configHome = {});

    const std::string& filePath() const { return file_; }

    // Writes the entry starting `programPath` (atomically: a temp file renamed over it).
    // Throws std::runtime_error naming the file on failure.
    void write(const std::string& programPath);
    // Removes the entry; a missing one is no error. Throws std::runtime_error on failure.
    void remove();

private:
    std::string file_;
};

} // namespace horavex::platform
