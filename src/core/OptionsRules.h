#pragma once

#include "Alarm.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace horavex::core {

// The rules of the options dialog that need no widget: what its six number fields accept and
// how they step, what its alarm fields show when it opens, where it opens, and what OK checks,
// corrects and applies.

// The six number fields, in the order OK fills empty ones.
enum class OptionsField : int {
    AlarmDays = 0,    // alarm 1, days
    AlarmHours = 1,   // alarm 1, hours
    AlarmMinutes = 2, // alarm 1, minutes
    AlarmHour = 3,    // alarm 2, hour
    AlarmMinute = 4,  // alarm 2, minute
    LogSize = 5,      // most sessions kept in the log
};
constexpr int OptionsFieldCount = 6;

// The radio buttons of the alarm group, by the value of Alarm they stand for. NoAlarmChoice:
// none of the three is selected (a freshly built dialog before it loads).
constexpr int NoAlarmChoice = -1;

struct NumericFieldRule {
    int low;      // Up from `high` (or from empty) gives `low`
    int high;     // Down from `low` (or from empty) gives `high`
    int maxChars; // the most characters typing can put into the field
    // The field the focus moves on to when a second digit is typed, if any.
    std::optional<OptionsField> next;
    // The alarm whose radio button any change of the text selects: 1, 2, or NoAlarmChoice.
    int alarm;
    // The wheel target number that names the field.
    int wheelTarget;
};
const NumericFieldRule& FieldRule(OptionsField field);

// The field a wheel target number names (1 to 6), if any.
std::optional<OptionsField> FieldOfWheelTarget(int wheelTarget);

// Typed characters: only the digits and Backspace (8) reach a field. Control characters, among
// them the clipboard shortcuts, are dropped.
bool PassesDigitFilter(char32_t ch);
// Whether a character the filter passed still fits: typing never makes the text longer than
// the field's limit (text set by the program may be longer). Backspace always fits.
bool FitsTyping(OptionsField field, char32_t ch, std::size_t length, std::size_t selected);
// Whether typing `ch` moves the focus on to the next field: a digit typed into a field that
// has a next field, holds exactly one character and has nothing selected.
bool MovesOnAfter(OptionsField field, char32_t ch, std::size_t length, std::size_t selected);

// A whole number as the fields hold it: an optional sign and decimal digits, at most 32 bits.
// Empty or anything else gives nothing.
std::optional<std::int32_t> ParseWholeNumber(std::string_view text);

// The text after Up (up = true) or Down. Empty or equal to the bound the key moves away from,
// the text wraps to the other bound; otherwise it steps by one, even when already out of the
// range ("75" Up gives "76"). A text that is not a number does not step: nothing.
std::optional<std::string> StepFieldText(OptionsField field, std::string_view text, bool up);

// The texts the alarm fields get when the dialog opens: alarm 1's parts in plain decimal,
// alarm 2's hour and minute in two digits.
struct AlarmFieldTexts {
    std::string days;
    std::string hours;
    std::string minutes;
    std::string hour;
    std::string minute;

    bool operator==(const AlarmFieldTexts&) const = default;
};
AlarmFieldTexts AlarmFieldTextsOf(const AlarmParts& parts);

// Where the dialog opens, in screen pixels with outer sizes: 110 pixels below the main
// window's top and centred on it when the main window is visible (above it, or centred on the
// screen, when there is no room below), centred on the screen otherwise. The result is not
// kept on the screen horizontally.
struct ScreenRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};
struct ScreenPoint {
    int left = 0;
    int top = 0;

    bool operator==(const ScreenPoint&) const = default;
};
ScreenPoint OptionsDialogPlace(bool mainVisible, const ScreenRect& main, int dialogWidth,
                               int dialogHeight, int screenWidth, int screenHeight);

// The messages of OK's checks. A leading "\r" gives the box an empty first line.
extern const char* const HoursMessage;
extern const char* const MinutesMessage;
extern const char* const Alarm1LimitMessage;
extern const char* const LogSizeMessage;

// What OK sees: the six field texts and the selected radio button (0, 1, 2 or NoAlarmChoice).
struct OptionsEntries {
    std::array<std::string, OptionsFieldCount> texts;
    int alarm = NoAlarmChoice;

    const std::string& text(OptionsField field) const {
        return texts[static_cast<std::size_t>(field)];
    }
};

// One thing OK does to the dialog, in the order it does them. The dialog replays them on its
// controls, where a changed alarm text selects its radio button as always.
struct OkAction {
    enum class Kind {
        SetText,     // field := text
        SelectAlarm, // select the radio button of `alarm`
        Message,     // warning box with `text`, centred on the screen
        Focus,       // focus `field` and select its whole text
        NotANumber,  // `text` of `field` is no whole number: reported as an error; OK stops
    };
    Kind kind;
    OptionsField field = OptionsField::AlarmDays;
    std::string text;
    int alarm = NoAlarmChoice;

    bool operator==(const OkAction&) const = default;
};

// The settings OK assigns when every check passed.
struct OkSettings {
    double Alarm1 = 0;
    std::int32_t Alarm2 = 0;
    std::optional<std::uint8_t> Alarm; // nothing when no radio button is selected
    std::uint16_t MaxLogSize = 0;

    bool operator==(const OkSettings&) const = default;
};

struct OkOutcome {
    std::vector<OkAction> actions;
    // What the entries look like after the actions.
    OptionsEntries entries;
    // Set when every check passed: the dialog applies these and closes.
    std::optional<OkSettings> settings;
};

// OK's checks in their order, stopping at the first that fails, with the corrections they make:
// empty fields become "0"; alarm 1 of exactly "0", "0", "0" while selected becomes no alarm;
// hours, minutes, alarm 2's hour and minute out of range are reported and reset to "0"; alarm 1
// beyond the up-time counter's range while selected is reported and reset to its limit; a log
// size out of 1 to 999 is reported and reset to "200".
OkOutcome RunOkChecks(const OptionsEntries& entries);

} // namespace horavex::core
