/*
 * Builds the texts of the session details popup for one log entry and works out where the popup
 * opens. SessionDetails picks the login line by whether the row is the running session's row or
 * shares its date text. It picks the logout and duration lines by whether the entry has a logout,
 * is the running session, or neither. Ended sessions get their duration through
 * SessionDurationText, which hands days, hours, minutes and seconds to DurationText.
 */
#include "SessionDetails.h"

#include "DateTimeFormat.h"
#include "Duration.h"

#include <cmath>
#include <cstdint>

namespace horavex::core {

namespace {

const char* const DurationPrefix = "Session duration : ";

std::string DayAndDate(TDateTime value, const LocaleInfo& locale) {
    return FormatDateTime("dddd", value, locale) + " " +
           FormatDateTime("d mmm yyyy", value, locale);
}

std::string Time(TDateTime value, const LocaleInfo& locale) {
    return FormatDateTime("hh:mm", value, locale);
}

} // namespace

std::string SessionDurationText(TDateTime login, TDateTime logout) {
    // In double precision: a float difference of two dates this far from 1899 is off by up to
    // half a millisecond and more, which shows three hours as "2 h 59 min 59 sec".
    const double span = logout - login;
    // A NaN or infinite date gives an empty duration text.
    if (!std::isfinite(span)) {
        return {};
    }
    // This is the span's size in whole milliseconds: a logout half a day before its login gives
    // 43,200,000 ms, written as 12 h.
    const double ms = std::nearbyint(std::fabs(span) * static_cast<double>(MSecsPerDay));
    // Far more days than `unsigned` counts are held at its limit.
    constexpr double maxMs = 4'000'000'000.0 * static_cast<double>(MSecsPerDay);
    // The clamp keeps the conversion to uint64 in range for absurdly large spans.
    const auto total = static_cast<std::uint64_t>(ms < maxMs ? ms : maxMs);
    const std::uint64_t rest = total % MSecsPerDay;
    // Worked through: 90,061,500 ms is 1 day with a rest of 3,661,500, so 1 h, 1 min and 1 sec;
    // the 500 ms fall away in the divisions.
    return DurationText(
        static_cast<unsigned>(total / MSecsPerDay), static_cast<unsigned>(rest / 3'600'000),
        static_cast<unsigned>(rest / 60'000 % 60), static_cast<unsigned>(rest / 1'000 % 60));
}

std::string SessionDurationLine(const std::string& durationText) {
    return DurationPrefix + durationText;
}

SessionDetailsTexts SessionDetails(const Log& entry, const SessionDetailsInput& input,
                                   const LocaleInfo& locale) {
    SessionDetailsTexts texts;
    texts.userName = "User name : " + (entry.UserName.empty() ? "(none)" : entry.UserName);

    const bool isCurrentRow = input.row == input.currentSessionRow;
    const bool sameDay = input.rowDateText == input.currentRowDateText;
    if (isCurrentRow) {
        texts.login = "Login : " + input.lastStartupText;
    } else if (input.row > 1 && sameDay) {
        texts.login = "Login : today at " + Time(entry.Login, locale);
    } else {
        texts.login =
            "Login : " + DayAndDate(entry.Login, locale) + " at " + Time(entry.Login, locale);
    }

    // A Logout of 0 means no logout was recorded.
    if (entry.Logout != 0) {
        const std::string word = entry.Crash ? "Crash : " : "Logout : ";
        // "today" here follows the row's date text compared with the running row's, not the
        // logout's own date.
        texts.logout =
            word +
            (sameDay ? std::string("today at ") : DayAndDate(entry.Logout, locale) + " at ") +
            Time(entry.Logout, locale);
        texts.duration = SessionDurationLine(SessionDurationText(entry.Login, entry.Logout));
        texts.look = entry.Crash ? SessionEndLook::Crash : SessionEndLook::Normal;
    } else if (isCurrentRow) {
        texts.logout = "Logout : not yet";
        texts.duration = SessionDurationLine(input.runningSinceText);
        texts.showsCurrentSession = true;
    } else {
        texts.logout = "Logout : (unknown)";
        texts.duration = "Session duration : (unknown)";
        texts.look = SessionEndLook::Unknown;
    }
    return texts;
}

PopupPosition LogHintPosition(int gridLeft, int gridTop, int x, int y, int width, int screenWidth) {
    // Example: gridLeft 100, x 500, width 300 and screenWidth 800 give left 600. Since 600 + 300
    // passes 800, left becomes 499 and the popup's last column is 798.
    PopupPosition position{gridLeft + x, gridTop + y + 60};
    if (position.left + width > screenWidth) {
        position.left = screenWidth - width - 1;
    }
    return position;
}

} // namespace horavex::core
