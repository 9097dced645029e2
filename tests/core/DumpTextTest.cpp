/*
 * Checks the plain-text log dump. Every line is 52 visible characters plus CRLF, and text is
 * converted from UTF-8 to Windows-1252. Each session becomes one fixed-column entry line. DumpText
 * frames the entry lines, in the log's current order, with a header, blank lines and a closing
 * footnote. DumpFileName builds the path of the file to write.
 */
#include "core/DumpText.h"
#include "Dates.h"

#include "core/DateTime.h"
#include "core/LogOrder.h"

#include <gtest/gtest.h>

namespace horavex::core {
namespace {

using horavex::testsupport::At;

// Appends the CRLF that ends every dump line, so expectations can be written as their 52 visible
// characters.
std::string Crlf(const std::string& text52) {
    return text52 + "\r\n";
}

TEST(DumpTextTest, Windows1252Conversion) {
    struct Case {
        const char* utf8;
        const char* expected;
    };
    // A valid character with no Windows-1252 byte becomes one '?'. Each byte of a malformed
    // sequence becomes its own '?', so the overlong C0 AF gives two and the encoded surrogate ED
    // A0 80 gives three.
    const Case cases[] = {
        {"Monday", "Monday"},
        {"ter\xC3\xA7"
         "a",
         "ter\xE7"
         "a"},                                                    // U+00E7
        {"\xE2\x82\xAC \xC5\x93 \xE2\x80\x94", "\x80 \x9C \x97"}, // euro, oe, em dash
        {"pa\xC5\xBA", "pa?"},                                    // U+017A is not in the code page
        {"\xD0\xBF\xD0\xBD", "??"},                               // Cyrillic
        {"\xF0\x9F\x98\x80!", "?!"},                              // outside the BMP
        {"a\xC3", "a?"},                                          // cut sequence
        {"\xC0\xAF", "??"},                                       // overlong: two bad bytes
        {"\xED\xA0\x80x", "???x"},                                // an encoded surrogate
        {"\xC2\x81", "?"},                                        // U+0081 has no byte
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(Utf8ToWindows1252(c.utf8), c.expected);
    }
}

TEST(DumpTextTest, FixedLines) {
    EXPECT_EQ(DumpHeaderLine(), Crlf("Day        Date              Login   Logout Duration"));
    EXPECT_EQ(DumpBlankLine(), Crlf(std::string(52, ' ')));
    EXPECT_EQ(DumpClosingLine(), Crlf("(*): Session that ended with a system crash.        "));
    // DumpLineBytes counts the CRLF, so every line is 54 bytes.
    for (const std::string& line : {DumpHeaderLine(), DumpBlankLine(), DumpClosingLine()}) {
        EXPECT_EQ(line.size(), DumpLineBytes);
    }
}

TEST(DumpTextTest, EntryLines) {
    const LocaleInfo english = LocaleInfo::English();
    // Long day names that do not fit: cut at 11 bytes after the conversion, so a two-byte
    // UTF-8 letter counts once.
    LocaleInfo longNames = english;
    // Day names start with Sunday at index 0, so 1 is Monday and 3 Wednesday; month index 8 is
    // September.
    longNames.longDayNames[1] = "segunda-feira";
    longNames.longDayNames[3] = "quarta-feira";
    // After conversion this month name is 13 bytes, so the date is cut at its 18-byte column and
    // keeps only "20" of the year.
    longNames.longMonthNames[8] = "wrze\xC5\x9B"
                                  "nia w\xC3\xB3rd"; // U+015B lacking, U+00F3 kept
    struct Case {
        const char* what;
        Log entry;
        bool running;
        const LocaleInfo* locale;
        std::string line;
    };
    // Columns are 11 bytes for the day name, 18 for the date, and 23 for login, logout, duration
    // and a last marker byte that is '*' for a crash. 23:00 to 01:00 two days later is 26 h, shown
    // as (02:00) because whole days are dropped. A running row shows only its login, even when a
    // logout is recorded.
    const Case cases[] = {
        {"ended",
         {At(2002, 6, 3, 9, 15), At(2002, 6, 3, 17, 42), false, "a"},
         false,
         &english,
         "Monday     3 June 2002       09:15 -> 17:42 (08:27) "},
        {"crash, days dropped",
         {At(2002, 6, 3, 23, 0), At(2002, 6, 5, 1, 0), true, "a"},
         false,
         &english,
         "Monday     3 June 2002       23:00 -> 01:00 (02:00)*"},
        {"unknown logout",
         {At(2002, 9, 4, 8, 5), 0, false, "a"},
         false,
         &english,
         "Wednesday  4 September 2002  08:05 -> ??            "},
        {"running",
         {At(2002, 9, 4, 8, 5), 0, false, "a"},
         true,
         &english,
         "Wednesday  4 September 2002  08:05                  "},
        {"running with a logout",
         {At(2002, 9, 4, 8, 5), At(2002, 9, 4, 9, 5), true, "a"},
         true,
         &english,
         "Wednesday  4 September 2002  08:05                  "},
        {"long day name",
         {At(2002, 6, 3, 9, 15), At(2002, 6, 3, 10, 0), false, "a"},
         false,
         &longNames,
         "segunda-fei3 June 2002       09:15 -> 10:00 (00:45) "},
        {"long date, lacking letter",
         {At(2002, 9, 4, 8, 5), 0, false, "a"},
         false,
         &longNames,
         "quarta-feir4 wrze?nia w\xF3rd 2008:05 -> ??            "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DumpEntryLine(c.entry, c.running, *c.locale), Crlf(c.line));
    }
}

TEST(DumpTextTest, WholeTextFollowsTheLogOrder) {
    const LocaleInfo english = LocaleInfo::English();
    SessionLog log = {
        {At(2002, 9, 6, 9, 0), 0, false, "me"},                       // running
        {At(2002, 9, 5, 8, 0), At(2002, 9, 5, 18, 30), false, "ann"}, // 10:30
        {At(2002, 9, 4, 7, 0), At(2002, 9, 4, 7, 45), true, "cy"},    // 00:45 crash
    };
    SortSessionLog(log, CompareDurationShortestFirst);
    // Unknown durations first: the running session, then the crash, then the long one.
    const std::string text = DumpText(log, 1, english);
    const std::string expected = DumpHeaderLine() + DumpBlankLine() +
                                 Crlf("Friday     6 September 2002  09:00                  ") +
                                 Crlf("Wednesday  4 September 2002  07:00 -> 07:45 (00:45)*") +
                                 Crlf("Thursday   5 September 2002  08:00 -> 18:30 (10:30) ") +
                                 DumpBlankLine() + DumpClosingLine();
    EXPECT_EQ(text, expected);
    // Header, blank line, three entries, blank line and footnote make 7 lines of 54 bytes, 378 in
    // all.
    EXPECT_EQ(text.size(), 7 * DumpLineBytes);

    // Only the running session: 5 lines, 270 bytes.
    EXPECT_EQ(DumpText({log.front()}, 1, english).size(), 270u);
}

TEST(DumpTextTest, FileNames) {
    // Number 1 gets the bare name and higher numbers a " (n)" suffix; a root directory is joined
    // without doubling the slash.
    EXPECT_EQ(DumpFileName("/home/me", 1), "/home/me/Horavex Log.txt");
    EXPECT_EQ(DumpFileName("/home/me", 2), "/home/me/Horavex Log (2).txt");
    EXPECT_EQ(DumpFileName("/", 1), "/Horavex Log.txt");
    EXPECT_EQ(DumpFileName("/", 12), "/Horavex Log (12).txt");
}

} // namespace
} // namespace horavex::core
