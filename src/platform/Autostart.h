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

    // True when the entry exists and the user switched it off through the desktop's own
    // settings (Hidden=true or X-GNOME-Autostart-enabled=false). A missing or unreadable entry
    // is not switched off.
    bool disabledByUser() const;

    // Writes the entry starting `programPath`, merged into the entry that is there (see
    // MergeAutostartEntry), atomically: a temp file renamed over it. Missing folders are created
    // with mode 0700. Throws std::runtime_error naming the file on failure.
    void write(const std::string& programPath);
    // Removes the entry; a missing one is no error. Throws std::runtime_error on failure.
    void remove();
    // Writes the entry switched off (Hidden=true), as write() does otherwise: the user's entry
    // of the same name hides the one installed for every user (/etc/xdg/autostart) for this
    // user only. Throws std::runtime_error naming the file on failure.
    void hide(const std::string& programPath);

private:
    void writeEntry(const std::string& programPath, bool hidden);

    std::string file_;
};

// The text of an enabled entry that starts `programPath` (Exec and TryExec), with the program's
// icon and a start after the desktop's panel, where the tray lives. `existing` is the entry's
// current text (empty for none): its other groups and keys, comments, and the user's own Name,
// Comment and X-GNOME-Autostart-Delay are kept; Hidden is dropped, since writing the entry
// means it is on. Throws std::runtime_error when the path cannot stand in an entry.
std::string MergeAutostartEntry(const std::string& existing, const std::string& programPath);

// MergeAutostartEntry's entry switched off: Hidden=true first in its [Desktop Entry] group.
std::string HiddenAutostartEntry(const std::string& existing, const std::string& programPath);

// True when the entry's text switches it off (Hidden=true, X-GNOME-Autostart-enabled=false).
bool AutostartEntryDisabled(const std::string& text);

} // namespace horavex::platform
