#pragma once

#include "platform/RegValue.h"
#include "platform/Registry.h"

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace horavex::tools {

// The registry text format, as regedit writes it:
//
//   Windows Registry Editor Version 5.00
//
//   [HKEY_LOCAL_MACHINE\Software\Horavex]
//   "Name"="text"
//   "Count"=dword:0000002a
//   "Stamp"=hex:00,00,00,00,00,00,f0,3f
//   "Other"=hex(7):41,00,00
//   @="the default value"
//
// On input, HKLM\ may stand for HKEY_LOCAL_MACHINE\, [-KEY] deletes a key with its subkeys,
// "name"=- deletes a value, lines starting with ';' are comments, and hex data may continue
// on the next line after a trailing backslash.

inline constexpr const char* RegTextHeader = "Windows Registry Editor Version 5.00";
inline constexpr const char* RegRootName = "HKEY_LOCAL_MACHINE";
// The deepest key an import accepts, the system registry's own limit.
inline constexpr std::size_t MaxKeyDepth = 512;

// A malformed text. what() reads "FILE:LINE: what is wrong".
class RegTextError : public std::runtime_error {
public:
    RegTextError(const std::string& file, int line, const std::string& message);
    int line() const { return line_; }

private:
    int line_;
};

// A key path the user wrote that cannot be used (another root, an empty part, ...).
class KeyNameError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// One change read from a text.
struct RegChange {
    enum class Kind { CreateKey, DeleteKey, WriteValue, DeleteValue };
    Kind kind = Kind::CreateKey;
    std::string key; // below HKEY_LOCAL_MACHINE; empty for the root itself
    std::string name;
    platform::RegValue value;

    bool operator==(const RegChange&) const = default;
};

// The path below HKEY_LOCAL_MACHINE of a key written as "HKEY_LOCAL_MACHINE\A\B" or "HKLM\A\B"
// (case-insensitive). With `rootOptional`, a path without a root ("A\B") is taken as below
// HKEY_LOCAL_MACHINE too. Throws KeyNameError for another root or a malformed path.
std::string keyPathOf(const std::string& written, bool rootOptional);

// "HKEY_LOCAL_MACHINE\" + key, or "HKEY_LOCAL_MACHINE" for the root.
std::string fullKeyName(const std::string& key);

// Reads a whole text, UTF-8 or UTF-16LE with a byte-order mark (as regedit saves it). Throws
// RegTextError for the first malformed line, and for a key deeper than MaxKeyDepth; `fileName`
// is used in its message.
std::vector<RegChange> parseRegText(const std::string& text, const std::string& fileName);

// Applies the changes as one transaction: all of them land, or none.
void applyRegChanges(platform::Registry& registry, const std::vector<RegChange>& changes);

// parseRegText, then applyRegChanges: a malformed text changes nothing.
void importRegText(platform::Registry& registry, const std::string& text,
                   const std::string& fileName);

// One value as a text line (with continuation lines when long), ending in "\n". Strings that a
// quoted form cannot carry exactly (control characters such as line breaks or NULs) are
// written as hex(1).
std::string formatValue(const std::string& name, const platform::RegValue& value);

// The key with the case it was created with, or nothing when it is missing.
std::optional<std::string> storedKeyPath(const platform::Registry& registry,
                                         const std::string& key);

// The header, then `key` (the whole tree when empty) and all its subkeys, depth first with
// subkeys sorted case-insensitively and values in the order they were first written. Lines end
// in "\n". Reads one consistent state, each key once, without recursion. Throws RegistryError
// when the key is missing.
std::string exportRegText(const platform::Registry& registry, const std::string& key = {});
// The same text, handed to `write` piece by piece (the header, then each key) instead of
// gathered in memory.
void exportRegText(const platform::Registry& registry, const std::string& key,
                   const std::function<void(const std::string&)>& write);

// The whole tree as far as a damaged store still holds it; `skipped` gets a line for each part
// that could not be read.
std::string salvageRegText(const platform::Registry& registry, std::vector<std::string>& skipped);

} // namespace horavex::tools
