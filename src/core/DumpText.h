#pragma once

#include "LocaleInfo.h"
#include "Log.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace horavex::core {

// The text dump of the session log: fixed lines of 52 single-byte characters (Windows-1252)
// and CR LF, 54 bytes each: a header, a blank line, one line per entry, a blank line and a
// closing line that explains the crash mark.

constexpr std::size_t DumpLineBytes = 54;

// UTF-8 to Windows-1252, one byte per character. A character the code page lacks, and every
// byte of a malformed UTF-8 sequence, becomes '?'.
std::string Utf8ToWindows1252(std::string_view utf8);

// `text` written from the field's first byte, cut at `width` bytes or filled with blanks.
std::string DumpField(std::string_view text, std::size_t width);

// "Day        Date              Login   Logout Duration" + CR LF.
std::string DumpHeaderLine();
// 52 blanks + CR LF.
std::string DumpBlankLine();
// "(*): Session that ended with a system crash." + 8 blanks + CR LF.
std::string DumpClosingLine();

// One entry: day name (11), date (18), "hh:mm " login (6), "-> " (3), "hh:mm " logout or
// "??" (6), "(hh:mm)" duration and the crash mark "*" (8), CR LF. The running session shows
// neither arrow, logout nor duration; an unknown logout shows "??" and no duration. Durations
// drop whole days. Texts are in Windows-1252.
std::string DumpEntryLine(const Log& entry, bool runningSession, const LocaleInfo& locale);

// The whole file: header, blank line, the entries in the log's order (the one at
// currentSessionRow, 1-based, is the running session), blank line, closing line.
std::string DumpText(const SessionLog& log, int currentSessionRow, const LocaleInfo& locale);

// The name of the n-th candidate dump file in `folder`: "Horavex Log.txt" for n <= 1, else
// "Horavex Log (n).txt", joined to the folder with exactly one "/".
std::string DumpFileName(const std::string& folder, int n);

} // namespace horavex::core
