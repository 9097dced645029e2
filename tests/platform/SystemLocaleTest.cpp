/*
 * Tests how the system locale is chosen and read. LcTimeLocaleName gets its environment through an
 * injected lookup, so the precedence cases need no real variables. ReadLocale must fall back to
 * the English LocaleInfo for C, POSIX, empty and unknown names. For installed English and German
 * locales it must return their own names, formats and separators. Tests that need a real locale
 * first load it with newlocale and skip when it is absent, so what they check depends on the
 * locales installed on the host.
 */
#include "platform/SystemLocale.h"

#include "core/DateTimeFormat.h"

#include <gtest/gtest.h>

#include <locale.h>
#include <map>
#include <string>

namespace horavex::platform {
namespace {

// Loads the name for the time category only; a null handle means the system cannot provide that
// locale. The handle is freed at once because only the yes or no is needed.
bool LocaleInstalled(const char* name) {
    locale_t locale = newlocale(LC_TIME_MASK, name, static_cast<locale_t>(nullptr));
    if (locale == static_cast<locale_t>(nullptr)) {
        return false;
    }
    freelocale(locale);
    return true;
}

// Checks each field on its own line, so a failure names the exact field that differs from the
// English defaults.
void ExpectEnglish(const core::LocaleInfo& info) {
    const core::LocaleInfo english = core::LocaleInfo::English();
    EXPECT_EQ(info.shortDayNames, english.shortDayNames);
    EXPECT_EQ(info.longDayNames, english.longDayNames);
    EXPECT_EQ(info.shortMonthNames, english.shortMonthNames);
    EXPECT_EQ(info.longMonthNames, english.longMonthNames);
    EXPECT_EQ(info.shortDateFormat, english.shortDateFormat);
    EXPECT_EQ(info.longDateFormat, english.longDateFormat);
    EXPECT_EQ(info.dateSeparator, english.dateSeparator);
    EXPECT_EQ(info.timeSeparator, english.timeSeparator);
}

TEST(SystemLocaleTest, ChoosesTheLocaleVariableByPrecedence) {
    using Env = std::map<std::string, std::string>;
    // Each case pairs an environment with the expected name. An empty LC_ALL counts as unset, so
    // the second case falls through to LC_TIME and gives "fr_FR.UTF-8". LC_MESSAGES plays no part,
    // so the fourth case ends at "C", just like the empty environment.
    const std::pair<Env, const char*> cases[] = {
        {{{"LC_ALL", "de_DE.UTF-8"}, {"LC_TIME", "fr_FR.UTF-8"}, {"LANG", "en_GB.UTF-8"}},
         "de_DE.UTF-8"},
        {{{"LC_ALL", ""}, {"LC_TIME", "fr_FR.UTF-8"}, {"LANG", "en_GB.UTF-8"}}, "fr_FR.UTF-8"},
        {{{"LC_TIME", ""}, {"LANG", "en_GB.UTF-8"}}, "en_GB.UTF-8"},
        {{{"LC_MESSAGES", "de_DE.UTF-8"}}, "C"},
        {{}, "C"},
    };
    for (const auto& [env, expected] : cases) {
        // Behaves like getenv: it returns nullptr for a variable that is absent and the stored
        // text otherwise. The pointer stays valid because env outlives the call.
        const auto lookup = [&env](const char* name) -> const char* {
            const auto it = env.find(name);
            return it == env.end() ? nullptr : it->second.c_str();
        };
        EXPECT_EQ(LcTimeLocaleName(lookup), expected);
    }
}

TEST(SystemLocaleTest, CLocalesAndUnknownLocalesGiveEnglish) {
    // The empty name, an unknown name and a path-like string must all come back as the English
    // defaults instead of failing.
    for (const char* name :
         {"C", "POSIX", "C.UTF-8", "C.utf8", "", "xx_NOWHERE.UTF-8", "../../etc/passwd"}) {
        SCOPED_TRACE(name);
        ExpectEnglish(ReadLocale(name));
    }
}

TEST(SystemLocaleTest, ReadsAnEnglishLocaleWhenInstalled) {
    const char* name = "en_US.UTF-8";
    if (!LocaleInstalled(name)) {
        GTEST_SKIP() << name << " is not installed";
    }
    const core::LocaleInfo info = ReadLocale(name);
    // Index 0 is Sunday and index 8 is the ninth month, so these pin down the order of the arrays
    // as well as their texts.
    EXPECT_EQ(info.longDayNames[0], "Sunday");
    EXPECT_EQ(info.shortMonthNames[8], "Sep");
    EXPECT_EQ(info.shortDateFormat, "mm/dd/yyyy");
    EXPECT_EQ(info.longDateFormat, "dddd, mmmm d, yyyy");
    EXPECT_EQ(info.dateSeparator, "/");
    EXPECT_EQ(info.timeSeparator, ":");
}

TEST(SystemLocaleTest, ReadsGermanNamesAsUtf8WhenInstalled) {
    // The same texts whether the locale itself is UTF-8 or Latin-1.
    int tried = 0;
    // Every variant that loads must give the same UTF-8 texts, whatever encoding the locale itself
    // uses.
    for (const char* name : {"de_DE.UTF-8", "de_DE.ISO-8859-1", "de_DE"}) {
        if (!LocaleInstalled(name)) {
            continue;
        }
        ++tried;
        SCOPED_TRACE(name);
        const core::LocaleInfo info = ReadLocale(name);
        EXPECT_EQ(info.longDayNames[0], "Sonntag");
        EXPECT_EQ(info.longMonthNames[2], "März");
        EXPECT_EQ(info.shortDateFormat, "dd/mm/yyyy");
        EXPECT_EQ(info.dateSeparator, ".");
        EXPECT_EQ(info.longDateFormat, "dddd d mmmm yyyy");
        // 17 March 2002 is a Sunday. "dddddd" follows longDateFormat to give "Sonntag 17 März
        // 2002". "ddddd" follows "dd/mm/yyyy" with the "/" written as the dateSeparator "." to
        // give "17.03.2002".
        const core::TDateTime sunday = core::EncodeDate(2002, 3, 17);
        EXPECT_EQ(core::FormatDateTime("dddddd", sunday, info), "Sonntag 17 März 2002");
        EXPECT_EQ(core::FormatDateTime("ddddd", sunday, info), "17.03.2002");
    }
    // Skips only when none of the three names loaded; a single installed variant is enough for the
    // test to count.
    if (tried == 0) {
        GTEST_SKIP() << "no German locale installed";
    }
}

} // namespace
} // namespace horavex::platform
