// Key names in the registry text, and its errors.

#include "RegText.h"

#include "RegTextChars.h"

namespace horavex::tools {

using platform::SameName;

RegTextError::RegTextError(const std::string& file, int line, const std::string& message)
    : std::runtime_error(file + ":" + std::to_string(line) + ": " + message), line_(line) {}

// For "HKLM\Software\X" the root is "HKLM" and the result is "Software\X". With `rootOptional`,
// "Software\X" is returned whole. "HKCU\X" still throws, because anything that looks like another
// root is refused.
std::string keyPathOf(const std::string& written, bool rootOptional) {
    std::size_t slash = written.find('\\');
    std::string root = written.substr(0, slash);
    std::string rest;
    if (SameName(root, RegRootName) || SameName(root, "HKLM")) {
        rest = slash == std::string::npos ? std::string() : written.substr(slash + 1);
    } else {
        bool looksLikeRoot = startsWithNoCase(root, 0, "HKEY_") || SameName(root, "HKCU") ||
                             SameName(root, "HKCR") || SameName(root, "HKU") ||
                             SameName(root, "HKCC");
        if (!rootOptional || looksLikeRoot) {
            throw KeyNameError("unknown root \"" + root +
                               "\": keys must start with HKEY_LOCAL_MACHINE\\ or HKLM\\");
        }
        rest = written;
    }
    // Leading and trailing backslashes are tolerated; an empty part in the middle is not.
    std::size_t begin = rest.find_first_not_of('\\');
    // An empty rest or one made only of backslashes ("HKLM", "HKLM\") names the root itself, which
    // is the empty path.
    if (begin == std::string::npos) {
        return {};
    }
    // Strips outer backslashes: "\A\B\" becomes "A\B".
    rest = rest.substr(begin, rest.find_last_not_of('\\') - begin + 1);
    if (rest.find("\\\\") != std::string::npos) {
        throw KeyNameError("bad key \"" + written + "\": two backslashes in a row");
    }
    for (unsigned char c : rest) {
        if (isControl(c)) {
            throw KeyNameError("bad key \"" + written + "\": a control character in the name");
        }
    }
    return rest;
}

// The inverse of `keyPathOf` for a root-prefixed name: "A\B" gives "HKEY_LOCAL_MACHINE\A\B", and
// "" gives the bare root.
std::string fullKeyName(const std::string& key) {
    return key.empty() ? std::string(RegRootName) : std::string(RegRootName) + "\\" + key;
}

} // namespace horavex::tools
