/*
 * Tests the text format for registry export and import: parsing, formatting, deleting, depth
 * limits, UTF-16 input and error reporting. Each fixture test imports into a registry file in its
 * own temp folder and checks the result both with readValue and by exporting again. FullText holds
 * every kind of line in the exact form export writes it, so an import followed by an export must
 * give it back byte for byte. The error tests check that a bad line is reported as file:line:
 * message and that a failed import or apply leaves the registry as it was.
 */
#include "RegText.h"

#include "TempDir.h"

#include <gtest/gtest.h>

using horavex::platform::REG_BINARY;
using horavex::platform::REG_DWORD;
using horavex::platform::REG_EXPAND_SZ;
using horavex::platform::REG_SZ;
using horavex::platform::Registry;
using horavex::platform::RegistryError;
using horavex::platform::RegValue;
using horavex::testsupport::TempDir;
using namespace horavex::tools;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Fixture with an empty registry kept in a file in a fresh temp folder.
class RegTextTest : public ::testing::Test {
protected:
    TempDir dir;
    Registry registry{dir.file("registry.db")};
};

// Every kind of line the format has, in the exact form export writes it.
const std::string FullText =
    "Windows Registry Editor Version 5.00\n"
    "\n"
    "[HKEY_LOCAL_MACHINE\\Software]\n"
    "\n"
    "[HKEY_LOCAL_MACHINE\\Software\\Empty]\n"
    "\n"
    "[HKEY_LOCAL_MACHINE\\Software\\Horavex]\n"
    "\"Safe\"=dword:0000002a\n"
    "\"Name\"=\"He said \\\"hi\\\" C:\\\\x caf\xC3\xA9\"\n"
    "\"Empty\"=\"\"\n"
    "@=\"default\"\n"
    "\"Stamp\"=hex:00,00,00,00,00,00,f0,3f\n"
    "\"NoBytes\"=hex:\n"
    "\"Short\"=hex(4):01,02,03\n"
    "\"Expand\"=hex(2):25,00,48,00\n"
    "\"Lines\"=hex(1):61,0a,62\n"
    "\"Huge\"=hex(ffffffff):ff\n"
    "\"Long\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,\\\n"
    "  16,17,18,19,1a,1b,1c,1d,1e,1f,20,21,22,23,24,25,26,27,28,29,2a,2b,2c,2d,2e,\\\n"
    "  2f\n"
    "\n"
    "[HKEY_LOCAL_MACHINE\\Software\\Horavex\\Logz]\n"
    "\"0+\"=hex:00,00,00,00,00,c0,e5,40\n"
    "\n"
    "[HKEY_LOCAL_MACHINE\\Software\\Horavex\\Logz\\a]\n"
    "\n"
    "[HKEY_LOCAL_MACHINE\\Software\\Horavex\\Logz\\B]\n"
    "\n";

// Import then export must give FullText back unchanged, which fixes key order, value order,
// escaping and line wrapping all at once.
TEST_F(RegTextTest, ExportImportExportIsIdentical) {
    importRegText(registry, FullText, "full.reg");
    EXPECT_EQ(exportRegText(registry), FullText);

    EXPECT_EQ(registry.readValue("Software\\Horavex", "Safe"), RegValue::Dword(42));
    EXPECT_EQ(registry.readValue("Software\\Horavex", "Name"),
              RegValue::String("He said \"hi\" C:\\x caf\xC3\xA9"));
    EXPECT_EQ(registry.readValue("Software\\Horavex", ""), RegValue::String("default"));
    EXPECT_EQ(registry.readValue("Software\\Horavex", "Stamp"), RegValue::Double(1.0));
    // A hex(4) with three bytes keeps type DWORD and its raw bytes, even though it is not a valid
    // DWORD.
    EXPECT_EQ(registry.readValue("Software\\Horavex", "Short"), (RegValue{REG_DWORD, {1, 2, 3}}));
    EXPECT_EQ(registry.readValue("Software\\Horavex", "Expand"),
              (RegValue{REG_EXPAND_SZ, {0x25, 0, 0x48, 0}}));
    EXPECT_EQ(registry.readValue("Software\\Horavex", "Lines"),
              (RegValue{REG_SZ, {'a', '\n', 'b'}}));
    // The bytes over three lines: 22 on the first, 25 on the second and 1 on the third, 48 in all.
    EXPECT_EQ(registry.readValue("Software\\Horavex", "Long")->data.size(), 48u);

    // A second registry in another folder shows that export holds everything needed to rebuild the
    // same data.
    TempDir other;
    Registry copy(other.file("copy.db"));
    importRegText(copy, exportRegText(registry), "export.reg");
    EXPECT_EQ(exportRegText(copy), FullText);
}

TEST_F(RegTextTest, ExportOfOneKeyUsesTheStoredCase) {
    importRegText(registry, FullText, "full.reg");
    // The key is found regardless of case, but export spells it as stored; it includes the key's
    // subkeys and nothing above it.
    EXPECT_EQ(exportRegText(registry, "software\\horavex\\LOGZ"),
              "Windows Registry Editor Version 5.00\n\n"
              "[HKEY_LOCAL_MACHINE\\Software\\Horavex\\Logz]\n"
              "\"0+\"=hex:00,00,00,00,00,c0,e5,40\n\n"
              "[HKEY_LOCAL_MACHINE\\Software\\Horavex\\Logz\\a]\n\n"
              "[HKEY_LOCAL_MACHINE\\Software\\Horavex\\Logz\\B]\n\n");
    EXPECT_THROW(exportRegText(registry, "Software\\Missing"), RegistryError);
    // An empty key path exports the whole registry.
    EXPECT_EQ(exportRegText(registry, ""), FullText);
}

TEST_F(RegTextTest, InputVariantsAreAccepted) {
    // Input is accepted with a UTF-8 BOM, CRLF endings, comment lines, the HKLM short root, a
    // trailing backslash, spaces around names and data, short hex digits in either case,
    // continuation lines indented with a tab, and hex(B) with no bytes.
    importRegText(registry,
                  "\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n"
                  "\r\n"
                  "; a comment\r\n"
                  "[hklm\\Software\\Horavex\\]\r\n"
                  "  \"Count\" = dword:2A  \r\n"
                  "\"Bytes\"=hex:1, 2 ,\\\r\n"
                  "\t  ff\r\n"
                  "\"Type\"=hex(B):\r\n",
                  "in.reg");
    EXPECT_EQ(registry.readValue("Software\\Horavex", "Count"), RegValue::Dword(42));
    EXPECT_EQ(registry.readValue("Software\\Horavex", "Bytes"), RegValue::Binary({1, 2, 0xff}));
    // hex(B) stores type 0xb with empty data.
    EXPECT_EQ(registry.readValue("Software\\Horavex", "Type"), (RegValue{0xb, {}}));
}

TEST_F(RegTextTest, DeletesKeysAndValues) {
    importRegText(registry, FullText, "full.reg");
    // Deletions match regardless of case, and deleting a key or value that does not exist is not
    // an error.
    importRegText(registry,
                  "Windows Registry Editor Version 5.00\n\n"
                  "[-HKEY_LOCAL_MACHINE\\software\\horavex\\logz]\n\n"
                  "[-HKLM\\Software\\NeverWas]\n\n"
                  "[HKEY_LOCAL_MACHINE\\Software\\Horavex]\n"
                  "\"SAFE\"=-\n"
                  "@=-\n"
                  "\"NeverWas\"=-\n"
                  "\"Added\"=dword:00000001\n",
                  "del.reg");
    EXPECT_FALSE(registry.keyExists("Software\\Horavex\\Logz"));
    EXPECT_FALSE(registry.readValue("Software\\Horavex", "Safe"));
    EXPECT_FALSE(registry.readValue("Software\\Horavex", ""));
    EXPECT_EQ(registry.readValue("Software\\Horavex", "Added"), RegValue::Dword(1));
    // Deleting one key must leave its sibling keys alone.
    EXPECT_TRUE(registry.keyExists("Software\\Empty"));
}

// One malformed input: its text, the line the error must name, and a piece of the message.
struct BadInput {
    const char* text;
    int line;
    const char* message; // a part of the message
};

TEST_F(RegTextTest, MalformedLineIsReportedWithItsNumberAndChangesNothing) {
    const std::string head = "Windows Registry Editor Version 5.00\n\n[HKLM\\Software\\T]\n"
                             "\"Good\"=dword:00000001\n";
    const BadInput cases[] = {
        {"REGEDIT4\n", 1, "first line"},
        {"", 1, "first line"},
        {"[HKEY_CURRENT_USER\\Software]\n", 5, "unknown root"},
        {"[Software\\X]\n", 5, "unknown root"},
        {"[HKLM\\A\\\\B]\n", 5, "two backslashes"},
        {"[HKLM\\Software\n", 5, "']'"},
        {"[HKLM\\A] x\n", 5, "after the closing"},
        {"[-HKLM]\n", 5, "cannot be deleted"},
        {"\n\"x\"=dword:123456789\n", 6, "dword"},
        {"\"x\"=dword:12g4\n", 5, "dword"},
        {"\"x\"=dword:\n", 5, "dword"},
        {"\"x\"=hex:1,,2\n", 5, "bytes"},
        {"\"x\"=hex:123\n", 5, "bytes"},
        {"\"x\"=hex:01,\n", 5, "bytes"},
        {"\"x\"=hex(zz):01\n", 5, "hex(N)"},
        {"\"x\"=hex:01,\\\n  02,\\\n  0x\n", 7, "bytes"},
        {"\"x\"=hex:01,\\\n", 5, "end of the file"},
        {"\"x\"=\"open\n", 5, "closing quote"},
        {"\"x\"=\"a\\n\"\n", 5, "backslash"},
        {"\"x\"=\"a\" b\n", 5, "after the closing quote"},
        {"\"x\"=word:1\n", 5, "unknown value data"},
        {"\"x\"\n", 5, "'='"},
        {"junk\n", 5, "expected [KEY]"},
        {"[-HKLM\\Software\\T]\n\"x\"=-\n", 6, "deleted key"},
        {"[HKLM]\n\"x\"=dword:1\n", 6, "below HKEY_LOCAL_MACHINE"},
    };
    // Taken before the loop: after every failure the export must still equal this.
    const std::string before = exportRegText(registry);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Header-line cases are passed on their own, since the head would supply a valid first
        // line; rfind(prefix, 0) == 0 tests whether the string starts with prefix.
        std::string text = std::string(c.text).rfind("REGEDIT4", 0) == 0 || c.text[0] == 0
                               ? std::string(c.text)
                               : head + c.text;
        try {
            importRegText(registry, text, "seed.reg");
            ADD_FAILURE() << "accepted";
        } catch (const RegTextError& e) {
            std::string prefix = "seed.reg:" + std::to_string(c.line) + ": ";
            // The message must start with "file:line: ".
            EXPECT_EQ(std::string(e.what()).rfind(prefix, 0), 0u) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
            EXPECT_EQ(e.line(), c.line);
        }
        // The good lines before the bad one must not have been applied either.
        EXPECT_EQ(exportRegText(registry), before);
    }
    // A value before any key.
    try {
        // parseRegText reports errors on its own, without touching a registry.
        parseRegText("Windows Registry Editor Version 5.00\n\n\"x\"=dword:1\n", "f");
        ADD_FAILURE() << "accepted";
    } catch (const RegTextError& e) {
        EXPECT_EQ(std::string(e.what()), "f:3: a value before the first [KEY]");
    }
}

// A failure partway through applying must undo every earlier change, including a key deletion.
TEST_F(RegTextTest, FailureWhileApplyingRollsBackEveryChange) {
    importRegText(registry, FullText, "full.reg");
    const std::string before = exportRegText(registry);
    // Parses fine, but the store refuses the last change (a name with a control character
    // cannot come through the parser, so it is handed in directly).
    std::vector<RegChange> changes = parseRegText("Windows Registry Editor Version 5.00\n\n"
                                                  "[-HKLM\\Software\\Horavex]\n\n"
                                                  "[HKLM\\Software\\New]\n"
                                                  "\"a\"=dword:1\n",
                                                  "x.reg");
    // The newline in the name is refused by the store, so the error comes from applying, not
    // parsing.
    changes.push_back(
        {RegChange::Kind::WriteValue, "Software\\New", "bad\nname", RegValue::Dword(1)});
    EXPECT_THROW(applyRegChanges(registry, changes), RegistryError);
    EXPECT_EQ(exportRegText(registry), before);
}

TEST(RegTextFormat, ValuesAndKeyNames) {
    // The default value, with an empty name, is written as @.
    EXPECT_EQ(formatValue("", RegValue::String("x")), "@=\"x\"\n");
    EXPECT_EQ(formatValue("a\"b\\c", RegValue::Dword(0xdeadbeef)),
              "\"a\\\"b\\\\c\"=dword:deadbeef\n");
    EXPECT_EQ(formatValue("v", RegValue::String("tab\there")), "\"v\"=\"tab\there\"\n");
    // A REG_SZ containing a NUL cannot be shown as a quoted string, so it falls back to hex(1).
    EXPECT_EQ(formatValue("v", (RegValue{REG_SZ, {'a', 0}})), "\"v\"=hex(1):61,00\n");
    EXPECT_EQ(formatValue("v", RegValue::String("%P%", REG_EXPAND_SZ)), "\"v\"=hex(2):25,50,25\n");
    // A DWORD whose size is not four bytes is written as hex(4) with all its bytes.
    EXPECT_EQ(formatValue("v", (RegValue{REG_DWORD, Bytes(5)})), "\"v\"=hex(4):00,00,00,00,00\n");
    EXPECT_EQ(formatValue("v", (RegValue{REG_BINARY, {1, 0, 0, 0}})), "\"v\"=hex:01,00,00,00\n");
    // Wrapped lines stay within 80 columns.
    std::string wrapped = formatValue("name", RegValue::Binary(Bytes(300, 0xab)));
    std::size_t start = 0;
    while (start < wrapped.size()) {
        std::size_t end = wrapped.find('\n', start);
        EXPECT_LE(end - start, 80u);
        start = end + 1;
    }

    // With false the name must start with a root; with true a plain path with no root is also
    // taken. Either way only HKEY_LOCAL_MACHINE and HKLM are accepted as roots.
    EXPECT_EQ(keyPathOf("HKEY_LOCAL_MACHINE\\Software\\X", false), "Software\\X");
    EXPECT_EQ(keyPathOf("hklm\\Software\\X\\", false), "Software\\X");
    // The bare root is the empty path.
    EXPECT_EQ(keyPathOf("HKLM", false), "");
    EXPECT_EQ(keyPathOf("Software\\X", true), "Software\\X");
    EXPECT_THROW(keyPathOf("Software\\X", false), KeyNameError);
    EXPECT_THROW(keyPathOf("HKCU\\Software", true), KeyNameError);
    EXPECT_THROW(keyPathOf("HKEY_USERS\\x", true), KeyNameError);
    EXPECT_EQ(fullKeyName("A\\B"), "HKEY_LOCAL_MACHINE\\A\\B");
    EXPECT_EQ(fullKeyName(""), "HKEY_LOCAL_MACHINE");
}

} // namespace

namespace {

// A key `depth` levels deep below HKEY_LOCAL_MACHINE, one letter per level.
std::string deepKey(std::size_t depth) {
    // For example, deepKey(3) gives k\k\k; any depth below 1 still gives one level.
    std::string key = "k";
    for (std::size_t i = 1; i < depth; ++i) {
        key += "\\k";
    }
    return key;
}

TEST_F(RegTextTest, KeysDeeperThanTheRegistryLimitAreRefusedWithTheirLine) {
    const std::string text = std::string(RegTextHeader) + "\n\n[HKLM\\" + deepKey(MaxKeyDepth) +
                             "]\n\"v\"=dword:1\n\n[HKLM\\" + deepKey(MaxKeyDepth + 1) + "]\n";
    try {
        importRegText(registry, text, "deep.reg");
        FAIL() << "a key of 513 levels was taken";
    } catch (const RegTextError& e) {
        EXPECT_EQ(e.line(), 6);
        EXPECT_NE(std::string(e.what()).find("513 levels deep; at most 512"), std::string::npos)
            << e.what();
    }
    EXPECT_TRUE(registry.subkeyNames({}).empty()); // nothing landed
    // A deletion of a key that is too deep is refused the same way.
    EXPECT_THROW(
        importRegText(registry,
                      "Windows Registry Editor Version 5.00\n\n[-HKLM\\" + deepKey(600) + "]\n",
                      "deep.reg"),
        RegTextError);
}

TEST_F(RegTextTest, TheDeepestKeyExportsAndImportsAgainIdentically) {
    const std::string text =
        std::string(RegTextHeader) + "\n\n[HKLM\\" + deepKey(MaxKeyDepth) + "]\n\"v\"=dword:1\n\n";
    importRegText(registry, text, "deep.reg");
    const std::string exported = exportRegText(registry);
    // Each of the 512 levels is a key of its own, so the export has 512 headers.
    EXPECT_EQ(std::count(exported.begin(), exported.end(), '['), 512);
    EXPECT_NE(
        exported.find("[HKEY_LOCAL_MACHINE\\" + deepKey(MaxKeyDepth) + "]\n\"v\"=dword:00000001\n"),
        std::string::npos);
    Registry copy(dir.file("copy.db"));
    importRegText(copy, exported, "exported.reg");
    EXPECT_EQ(exportRegText(copy), exported);
    // One key below the deepest, the same from there.
    const std::string part = exportRegText(registry, deepKey(MaxKeyDepth - 1));
    EXPECT_EQ(std::count(part.begin(), part.end(), '['), 2);
}

// A UTF-16LE file with a BOM must parse to the same changes as its UTF-8 text.
TEST_F(RegTextTest, Utf16WithAByteOrderMarkIsReadLikeUtf8) {
    const std::string utf8 = "Windows Registry Editor Version 5.00\r\n\r\n"
                             "[HKEY_LOCAL_MACHINE\\Software\\Horavex]\r\n"
                             "\"Name\"=\"caf\xC3\xA9 \xF0\x9F\x98\x80\"\r\n"
                             "\"Count\"=dword:0000002a\r\n";
    // UTF-8 to UTF-16LE with a BOM, as regedit saves.
    std::u32string wide;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        // The lead byte gives how many continuation bytes follow: none below 0x80, one below 0xE0,
        // two below 0xF0, and three otherwise.
        const int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
        // 0x3F >> extra keeps the lead byte's payload bits: 0x1F for two-byte, 0x0F for three-byte
        // and 0x07 for four-byte sequences.
        char32_t code = extra == 0 ? c : c & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k) {
            code = (code << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        }
        wide += code;
        i += static_cast<std::size_t>(extra) + 1;
    }
    // Starts with the little-endian byte order mark.
    std::string utf16 = "\xFF\xFE";
    auto unit = [&](std::uint32_t u) {
        utf16 += static_cast<char>(u & 0xFF);
        utf16 += static_cast<char>(u >> 8);
    };
    for (char32_t code : wide) {
        if (code >= 0x10000) {
            // Code points above the 16-bit range become a surrogate pair; for example, U+10000
            // gives 0xD800 followed by 0xDC00.
            unit(0xD800 + ((code - 0x10000) >> 10));
            unit(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            unit(code);
        }
    }
    EXPECT_EQ(parseRegText(utf16, "regedit.reg"), parseRegText(utf8, "utf8.reg"));
    importRegText(registry, utf16, "regedit.reg");
    EXPECT_EQ(registry.readValue("Software\\Horavex", "Name"),
              RegValue::String("caf\xC3\xA9 \xF0\x9F\x98\x80"));

    // Broken UTF-16: the line of the fault.
    std::string lone = utf16.substr(0, utf16.size() - 2) + std::string("\n\0\x00\xD8", 4);
    try {
        parseRegText(lone, "broken.reg");
        FAIL() << "a lone surrogate was taken";
    } catch (const RegTextError& e) {
        EXPECT_EQ(e.line(), 6) << e.what();
    }
    // An odd trailing byte cannot form a whole UTF-16 unit and is refused.
    EXPECT_THROW(parseRegText(utf16 + "x", "odd.reg"), RegTextError);
}

} // namespace
