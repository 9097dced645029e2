#pragma once

#include "LocaleInfo.h"
#include "Log.h"

#include <string>

namespace horavex::core {

// The four lines of the session details popup and how its logout and duration lines look.
enum class SessionEndLook {
    Normal,  // black
    Crash,   // logout line red and bold, duration line red
    Unknown, // both lines gray
};

struct SessionDetailsTexts {
    std::string userName;
    std::string login;
    std::string logout;
    std::string duration;
    SessionEndLook look = SessionEndLook::Normal;
    // True when the lines show the running session, whose duration keeps counting.
    bool showsCurrentSession = false;

    bool operator==(const SessionDetailsTexts&) const = default;
};

// What the popup knows about the row it was opened on. Row and current row are grid rows
// (1-based); the date texts are the grid's stored date texts of the row and of the running
// session's row ("today" means the same text as the running session's row).
struct SessionDetailsInput {
    int row = 0;
    int currentSessionRow = 0;
    std::string rowDateText;
    std::string currentRowDateText;
    std::string lastStartupText;  // the main window's last start-up line
    std::string runningSinceText; // the main window's running duration line
};

// The lines for `entry`:
//  - user: "User name : " + the name, or "(none)";
//  - login: the last start-up line for the running session's row, "today at hh:mm" for a later
//    row of the same day, else "dddd d mmm yyyy at hh:mm";
//  - an ended session: "Logout : " / "Crash : " with "today at " or the logout's day and date,
//    then its time; the duration as DurationText writes it;
//  - the running session without logout: "Logout : not yet" and the running duration line;
//  - any other session without logout: "(unknown)" in gray.
SessionDetailsTexts SessionDetails(const Log& entry, const SessionDetailsInput& input,
                                   const LocaleInfo& locale);

// The duration line's text after "Session duration : " for a session from `login` to `logout`:
// the span in whole days and the hours, minutes and seconds of the rest (milliseconds rounded
// away). A logout before its login (a clock set back) is written by the size of its span, whole
// days included, the same rule for a span under a day and for one of days.
std::string SessionDurationText(TDateTime login, TDateTime logout);

// "Session duration : " + text: the duration line, also as the refresh rewrites it.
std::string SessionDurationLine(const std::string& durationText);

// Where the popup opens for the point (x, y) of the grid: `gridLeft` and `gridTop` add up the
// main window's outer position and the offsets of the log's group box and of the grid. The top
// is 60 pixels lower than the point; the left is the point's, moved left so that the popup ends
// one pixel before the screen's right edge when it would pass it. The top is never moved.
struct PopupPosition {
    int left = 0;
    int top = 0;

    bool operator==(const PopupPosition&) const = default;
};
PopupPosition LogHintPosition(int gridLeft, int gridTop, int x, int y, int width, int screenWidth);

} // namespace horavex::core
