/*
 * Reads the date and time names and formats of a locale through the C library's nl_langinfo_l and
 * converts them to UTF-8 for core::LangInfo. LcTimeLocaleName picks the locale from the
 * environment; ReadLocale opens it with newlocale and reads each name through a ToUtf8 converter
 * built from the locale's own codeset. C-like, missing and formatless locales fall back to
 * English.
 */
#include "SystemLocale.h"

#include "core/LangInfo.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

namespace horavex::platform {

namespace {

bool IsCLocale(const std::string& name) {
    // Prefix checks make C.UTF-8 and POSIX.UTF-8 count as C too, as does an empty name.
    return name.empty() || name == "C" || name == "POSIX" || name.rfind("C.", 0) == 0 ||
           name.rfind("POSIX.", 0) == 0;
}

bool IsUtf8(const char* codeset) {
    return codeset != nullptr &&
           (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "UTF8") == 0);
}

// Turns the locale's own encoding into UTF-8; bytes that do not convert become '?'.
class ToUtf8 {
public:
    // No converter is opened for UTF-8, a null or an empty codeset; if iconv_open fails it returns
    // the same (iconv_t)-1 as invalid(), and text then passes through unchanged.
    explicit ToUtf8(const char* codeset) {
        if (!IsUtf8(codeset) && codeset != nullptr && *codeset != '\0') {
            cd_ = iconv_open("UTF-8", codeset);
        }
    }
    ~ToUtf8() {
        if (cd_ != invalid()) {
            iconv_close(cd_);
        }
    }
    // Copies are refused because each would close the same descriptor.
    ToUtf8(const ToUtf8&) = delete;
    ToUtf8& operator=(const ToUtf8&) = delete;

    std::string operator()(const char* text) const {
        if (text == nullptr) {
            return {};
        }
        if (cd_ == invalid()) {
            return text;
        }
        // Resets the shift state so one conversion cannot affect the next.
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        // iconv advances a non-const input pointer, hence the copy.
        std::string in(text);
        std::string out;
        char* src = in.data();
        std::size_t srcLeft = in.size();
        char buffer[256];
        while (srcLeft > 0) {
            char* dst = buffer;
            std::size_t dstLeft = sizeof buffer;
            const std::size_t rc = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
            out.append(buffer, static_cast<std::size_t>(dst - buffer));
            // E2BIG only means the 256-byte buffer is full: its bytes were appended and the loop
            // goes on from where iconv stopped.
            if (rc == static_cast<std::size_t>(-1) && errno != E2BIG) {
                // An invalid or cut sequence: mark it and go on after its first byte.
                out += '?';
                ++src;
                --srcLeft;
            }
        }
        return out;
    }

private:
    static iconv_t invalid() { return reinterpret_cast<iconv_t>(-1); }
    iconv_t cd_ = invalid();
};

} // namespace

std::string LcTimeLocaleName(const std::function<const char*(const char*)>& lookup) {
    // The first variable set and not empty wins: LC_ALL set to an empty string is passed over for
    // LC_TIME.
    for (const char* variable : {"LC_ALL", "LC_TIME", "LANG"}) {
        const char* value = lookup(variable);
        if (value != nullptr && *value != '\0') {
            return value;
        }
    }
    return "C";
}

core::LocaleInfo ReadLocale(const std::string& localeName) {
    if (IsCLocale(localeName)) {
        return core::LocaleInfo::English();
    }
    // LC_CTYPE from the same locale, for the encoding (CODESET) its LC_TIME texts are in.
    locale_t locale =
        newlocale(LC_CTYPE_MASK | LC_TIME_MASK, localeName.c_str(), static_cast<locale_t>(nullptr));
    if (locale == static_cast<locale_t>(nullptr)) {
        return core::LocaleInfo::English();
    }
    core::LangInfo info;
    {
        // The block ends before freelocale, so every string from nl_langinfo_l has been copied out
        // while the locale still lives.
        const ToUtf8 convert(nl_langinfo_l(CODESET, locale));
        static constexpr nl_item abDays[7] = {ABDAY_1, ABDAY_2, ABDAY_3, ABDAY_4,
                                              ABDAY_5, ABDAY_6, ABDAY_7};
        static constexpr nl_item days[7] = {DAY_1, DAY_2, DAY_3, DAY_4, DAY_5, DAY_6, DAY_7};
        static constexpr nl_item abMonths[12] = {ABMON_1, ABMON_2,  ABMON_3,  ABMON_4,
                                                 ABMON_5, ABMON_6,  ABMON_7,  ABMON_8,
                                                 ABMON_9, ABMON_10, ABMON_11, ABMON_12};
        static constexpr nl_item months[12] = {MON_1, MON_2, MON_3, MON_4,  MON_5,  MON_6,
                                               MON_7, MON_8, MON_9, MON_10, MON_11, MON_12};
        for (std::size_t i = 0; i < 7; ++i) {
            // ABDAY_1 and DAY_1 name Sunday, so index 0 holds Sunday.
            info.abbreviatedDayNames[i] = convert(nl_langinfo_l(abDays[i], locale));
            info.dayNames[i] = convert(nl_langinfo_l(days[i], locale));
        }
        for (std::size_t i = 0; i < 12; ++i) {
            info.abbreviatedMonthNames[i] = convert(nl_langinfo_l(abMonths[i], locale));
            info.monthNames[i] = convert(nl_langinfo_l(months[i], locale));
        }
        info.dateFormat = convert(nl_langinfo_l(D_FMT, locale));
        info.timeFormat = convert(nl_langinfo_l(T_FMT, locale));
    }
    freelocale(locale);
    // A locale without a date format is treated like a missing one.
    if (info.dateFormat.empty()) {
        return core::LocaleInfo::English();
    }
    return info.ToLocaleInfo();
}

core::LocaleInfo ReadSystemLocale() {
    return ReadLocale(LcTimeLocaleName([](const char* name) { return std::getenv(name); }));
}

} // namespace horavex::platform
