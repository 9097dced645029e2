/*
 * Builds the fixed-width Windows-1252 text dump of the session log and the names of candidate dump
 * files. Every text that comes from formatting or the locale is UTF-8, and it goes through
 * Utf8ToWindows1252 before DumpField cuts or pads it, so widths count single bytes. DumpText
 * stacks the header, a blank line, one DumpEntryLine per entry, a blank line and the closing line,
 * each 52 bytes of text plus CR LF.
 */
#include "DumpText.h"

#include "DateTimeFormat.h"

#include <array>

namespace horavex::core {

namespace {

const char* const LineEnd = "\r\n";

// Code points of the bytes 0x80..0x9F; 0 where the code page has no character.
constexpr std::array<char32_t, 32> HighControls = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// Code points below 0x80 and from 0xA0 to 0xFF are the same byte in Windows-1252. Everything else
// is looked up in the table, where index i stands for byte 0x80 + i, so the C1 control code points
// themselves fall through to '?'.
char ToWindows1252(char32_t code) {
    if (code < 0x80 || (code >= 0xA0 && code <= 0xFF)) {
        return static_cast<char>(static_cast<unsigned char>(code));
    }
    for (std::size_t i = 0; i < HighControls.size(); ++i) {
        if (HighControls[i] != 0 && HighControls[i] == code) {
            return static_cast<char>(0x80 + i);
        }
    }
    return '?';
}

bool IsContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

std::string Line(std::string_view text) {
    // Fixed lines hold 52 characters before the two-byte CR LF; longer text is cut.
    return DumpField(text, DumpLineBytes - 2) + LineEnd;
}

std::string Field(const std::string& utf8, std::size_t width) {
    // Converts before cutting, so a width counts Windows-1252 bytes and a multi-byte UTF-8
    // character is never split.
    return DumpField(Utf8ToWindows1252(utf8), width);
}

} // namespace

std::string Utf8ToWindows1252(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        std::size_t length = 0;
        char32_t code = 0;
        char32_t minimum = 0;
        // ASCII bytes are copied unchanged.
        if (lead < 0x80) {
            out += static_cast<char>(lead);
            ++i;
            continue;
        }
        // Leads 0x80..0xC1 and 0xF5 and above leave length 0 and so fail the validity test below;
        // these include continuation bytes met as leads.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2, code = lead & 0x1F, minimum = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3, code = lead & 0x0F, minimum = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4, code = lead & 0x07, minimum = 0x10000;
        }
        std::size_t taken = 1;
        // Gathers at most the sequence's continuation bytes, stopping early at the end of the text
        // or at a non-continuation byte. Example: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9, which
        // ToWindows1252 writes as byte 0xE9.
        while (length != 0 && taken < length && i + taken < utf8.size() &&
               IsContinuation(static_cast<unsigned char>(utf8[i + taken]))) {
            code = (code << 6) | (static_cast<unsigned char>(utf8[i + taken]) & 0x3F);
            ++taken;
        }
        // Rejects a cut sequence, an overlong form (below `minimum`), anything past U+10FFFF and
        // the UTF-16 surrogates.
        const bool valid = length != 0 && taken == length && code >= minimum && code <= 0x10FFFF &&
                           !(code >= 0xD800 && code <= 0xDFFF);
        if (valid) {
            out += ToWindows1252(code);
            i += length;
        } else {
            // One '?' for the bad lead byte; the bytes after it are looked at afresh.
            out += '?';
            ++i;
        }
    }
    return out;
}

std::string DumpField(std::string_view text, std::size_t width) {
    // substr clamps to the text, then resize fills with blanks: ("ab", 4) gives "ab  " and
    // ("abcdef", 4) gives "abcd".
    std::string field(text.substr(0, width));
    field.resize(width, ' ');
    return field;
}

std::string DumpHeaderLine() {
    return Line("Day        Date              Login   Logout Duration");
}

std::string DumpBlankLine() {
    return Line("");
}

std::string DumpClosingLine() {
    return Line("(*): Session that ended with a system crash.");
}

std::string DumpEntryLine(const Log& entry, bool runningSession, const LocaleInfo& locale) {
    std::string line;
    line.reserve(DumpLineBytes);
    // Widths 11 + 18 + 6 make 35 bytes; each branch below adds 17 more, giving 52 before CR LF.
    line += Field(FormatDateTime("dddd", entry.Login, locale), 11);
    line += Field(FormatDateTime("d mmmm yyyy", entry.Login, locale), 18);
    line += Field(FormatDateTime("hh:mm", entry.Login, locale), 6);
    if (runningSession) {
        // The arrow, logout and duration widths together, all blanks.
        line += DumpField("", 3 + 6 + 8);
    } else {
        line += "-> ";
        if (entry.Logout == 0) {
            line += DumpField("??", 6 + 8);
        } else {
            line += Field(FormatDateTime("hh:mm", entry.Logout, locale), 6);
            // The time part of the difference: whole days are dropped, as in the grid.
            const std::string span =
                Utf8ToWindows1252(FormatDateTime("hh:mm", entry.Logout - entry.Login, locale));
            // The span is cut or padded to five bytes, so "(hh:mm)" plus the mark fills eight.
            // Example: login 08:00 and logout 10:30 the next day differ by about 1.104 days,
            // written "(02:30)".
            line += DumpField("(" + DumpField(span, 5) + ")" + (entry.Crash ? "*" : " "), 8);
        }
    }
    line += LineEnd;
    return line;
}

std::string DumpText(const SessionLog& log, int currentSessionRow, const LocaleInfo& locale) {
    std::string text = DumpHeaderLine() + DumpBlankLine();
    text.reserve((log.size() + 5) * DumpLineBytes);
    for (std::size_t i = 0; i < log.size(); ++i) {
        // Rows are 1-based, so entry i is the running session when currentSessionRow is i + 1; a
        // value of 0, or one past the log, marks none.
        const bool running = static_cast<int>(i) + 1 == currentSessionRow;
        text += DumpEntryLine(log[i], running, locale);
    }
    text += DumpBlankLine();
    text += DumpClosingLine();
    return text;
}

std::string DumpFileName(const std::string& folder, int n) {
    std::string name = folder;
    // Adds a separator only when the folder lacks a trailing '/', so "/tmp" and "/tmp/" give the
    // same result; an empty folder gives a name rooted at "/".
    if (name.empty() || name.back() != '/') {
        name += '/';
    }
    // Example: n = 3 gives "Horavex Log (3).txt"; n of 1, 0 or below gives the plain name.
    name += n <= 1 ? std::string("Horavex Log.txt") : "Horavex Log (" + std::to_string(n) + ").txt";
    return name;
}

} // namespace horavex::core
