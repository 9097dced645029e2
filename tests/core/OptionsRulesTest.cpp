/*
 * Checks the rules behind an options dialog: which typed characters a field accepts and when focus
 * jumps to the next field, how Up and Down step a field's text, which field a wheel target number
 * names, how whole numbers parse, which texts the alarm fields show on opening, where the dialog
 * is placed, and what OK corrects, reports and applies. Every test is driven by a table: each row
 * goes through the function under test, and SCOPED_TRACE or the case name marks the failing row.
 * The OK tests compare the whole ordered action list, the radio button left selected and the
 * settings applied, or none when the dialog stays open.
 */
#include "core/OptionsRules.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace horavex::core {
namespace {

using F = OptionsField;
using K = OkAction::Kind;

} // namespace

// Readable failures.
void PrintTo(const OkAction& action, std::ostream* out) {
    *out << "{kind " << static_cast<int>(action.kind) << ", field "
         << static_cast<int>(action.field) << ", \"" << action.text << "\", alarm " << action.alarm
         << "}";
}

namespace {

// Alarm times are in milliseconds: Minute is 60 000, Hour is 3 600 000 and Day is 86 400 000.
// Totals built from them go in as doubles and clock times as int32.
constexpr std::int64_t Minute = 60'000, Hour = 60 * Minute, Day = 24 * Hour;

// ---- Typing

struct TypingCase {
    F field;
    // A code point. Small values are control characters: 8 is Backspace, and 3, 22 and 24 are the
    // clipboard keys.
    char32_t ch;
    // The field's current text length in characters, and below it the length of the selection that
    // the typed character replaces.
    std::size_t length;
    std::size_t selected;
    bool passes;  // the filter lets it through and it fits
    bool movesOn; // the focus moves on to the next field
};

// The limit shows up in the rows. AlarmDays takes a third '5' at length 2 only when at least one
// character is selected. LogSize takes a character at length 2 but not at length 3.
TEST(OptionsRulesTest, TypedCharactersAndTheMoveAfterTheSecondDigit) {
    const TypingCase cases[] = {
        // Digits and Backspace only.
        {F::AlarmDays, U'4', 0, 0, true, false},
        {F::AlarmDays, U'9', 1, 0, true, true},
        {F::AlarmDays, U'a', 0, 0, false, false},
        {F::AlarmDays, U' ', 0, 0, false, false},
        {F::AlarmDays, U'-', 0, 0, false, false},
        {F::LogSize, U'+', 0, 0, false, false},
        {F::AlarmHour, 8, 1, 0, true, false}, // Backspace never moves on
        {F::AlarmHour, 8, 0, 0, true, false},
        // The clipboard's control characters (Ctrl+C, Ctrl+V, Ctrl+X) and other controls.
        {F::AlarmMinute, 3, 1, 0, false, false},
        {F::AlarmMinute, 22, 1, 0, false, false},
        {F::AlarmMinute, 24, 1, 0, false, false},
        {F::AlarmMinute, 127, 1, 0, false, false},
        {F::AlarmMinute, U'٣', 0, 0, false, false}, // a digit of another script
        // The move: only the days, hours and alarm-2 hour fields, one character, no selection.
        {F::AlarmHours, U'0', 1, 0, true, true},
        {F::AlarmHour, U'2', 1, 0, true, true},
        {F::AlarmMinutes, U'5', 1, 0, true, false},
        {F::AlarmMinute, U'5', 1, 0, true, false},
        {F::LogSize, U'5', 1, 0, true, false},
        {F::AlarmDays, U'5', 1, 1, true, false}, // over a selection
        {F::AlarmDays, U'5', 0, 0, true, false},
        // The limit: typing never goes past it; over a selection it replaces.
        {F::AlarmDays, U'5', 2, 0, false, false},
        {F::AlarmDays, U'5', 2, 1, true, false},
        {F::AlarmDays, U'5', 2, 2, true, false},
        {F::LogSize, U'5', 2, 0, true, false},
        {F::LogSize, U'5', 3, 0, false, false},
        // Text the program made longer than the limit still takes Backspace.
        {F::AlarmHours, 8, 3, 0, true, false},
        {F::AlarmHours, U'1', 3, 0, false, false},
    };
    // Each row checks the accept decision and the focus move independently, so a character can
    // pass without moving focus.
    for (const TypingCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "field " << static_cast<int>(c.field) << " char "
                                        << static_cast<std::uint32_t>(c.ch) << " length "
                                        << c.length << " selected " << c.selected);
        // A character passes only if the per-character filter accepts it and FitsTyping allows it
        // for this field, length and selection. Backspace at length 3 in AlarmHours fits, even
        // though '1' does not.
        EXPECT_EQ(PassesDigitFilter(c.ch) && FitsTyping(c.field, c.ch, c.length, c.selected),
                  c.passes);
        // For example, AlarmDays with '9' at length 1 and no selection makes two digits, so focus
        // moves on. The same key over a one-character selection does not move focus.
        EXPECT_EQ(MovesOnAfter(c.field, c.ch, c.length, c.selected), c.movesOn);
    }
    // These are the targets of the move: days go to hours, hours to minutes, and the alarm-2 hour
    // goes to its minute.
    EXPECT_EQ(FieldRule(F::AlarmDays).next, F::AlarmHours);
    EXPECT_EQ(FieldRule(F::AlarmHours).next, F::AlarmMinutes);
    EXPECT_EQ(FieldRule(F::AlarmHour).next, F::AlarmMinute);
}

// ---- Up and Down

struct StepCase {
    F field;
    const char* text;
    bool up;
    // nullopt means the text held no number, so the field is left unchanged.
    std::optional<std::string> result;
};

// Stepping parses the text, then adds or subtracts one. It wraps only from exactly the bound.
// Empty text goes to the bound in the pressed direction. The result never keeps a leading zero.
// Trace: AlarmMinute "00" reads as 0, the minimum, so Down wraps to "59". AlarmHours "75" is
// already past 23, so Up gives "76", not "0".
TEST(OptionsRulesTest, UpAndDownWrapOnlyAtTheBounds) {
    const StepCase cases[] = {
        {F::AlarmDays, "49", true, "0"},
        {F::AlarmDays, "0", false, "49"},
        {F::AlarmDays, "", true, "0"},
        {F::AlarmDays, "", false, "49"},
        {F::AlarmDays, "48", true, "49"},
        {F::AlarmDays, "7", false, "6"},
        {F::AlarmHours, "23", true, "0"},
        {F::AlarmHours, "0", false, "23"},
        {F::AlarmMinutes, "59", true, "0"},
        {F::AlarmHour, "23", true, "0"},
        {F::AlarmHour, "", false, "23"},
        {F::AlarmMinute, "0", false, "59"},
        {F::AlarmMinute, "00", false, "59"}, // "00" is 0
        {F::AlarmMinute, "07", true, "8"},   // no leading zero
        {F::AlarmHour, "09", false, "8"},
        {F::LogSize, "999", true, "1"},
        {F::LogSize, "1", false, "999"},
        {F::LogSize, "", true, "1"},
        {F::LogSize, "", false, "999"},
        {F::LogSize, "200", true, "201"},
        // Out of the range: one step on, no wrap; OK refuses it later.
        {F::AlarmHours, "75", true, "76"},
        {F::AlarmHours, "75", false, "74"},
        {F::AlarmDays, "99", true, "100"},
        {F::LogSize, "0", false, "-1"},
        {F::LogSize, "-1", true, "0"},
        {F::LogSize, "1000", false, "999"},
        // No number: no step.
        {F::LogSize, "-", true, std::nullopt},
        {F::AlarmHours, "1 2", true, std::nullopt},
    };
    for (const StepCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "field " << static_cast<int>(c.field) << " \"" << c.text
                                        << "\" " << (c.up ? "Up" : "Down"));
        // Equality on std::optional also checks that a result is present exactly when a step was
        // expected.
        EXPECT_EQ(StepFieldText(c.field, c.text, c.up), c.result);
    }
}

// Targets 1 through 6 map to fields in this order. 0 and 7 name no field.
TEST(OptionsRulesTest, WheelTargetsNameTheFields) {
    EXPECT_EQ(FieldOfWheelTarget(0), std::nullopt);
    EXPECT_EQ(FieldOfWheelTarget(1), F::AlarmHour);
    EXPECT_EQ(FieldOfWheelTarget(2), F::AlarmMinute);
    EXPECT_EQ(FieldOfWheelTarget(3), F::LogSize);
    EXPECT_EQ(FieldOfWheelTarget(4), F::AlarmDays);
    EXPECT_EQ(FieldOfWheelTarget(5), F::AlarmHours);
    EXPECT_EQ(FieldOfWheelTarget(6), F::AlarmMinutes);
    EXPECT_EQ(FieldOfWheelTarget(7), std::nullopt);
}

// An optional sign, then digits only. Leading zeros are allowed, but spaces and hex are not.
// "2147483648" is one past the int32 maximum, so it is refused rather than wrapped.
TEST(OptionsRulesTest, WholeNumbersAsTheFieldsHoldThem) {
    EXPECT_EQ(ParseWholeNumber("0"), 0);
    EXPECT_EQ(ParseWholeNumber("00"), 0);
    EXPECT_EQ(ParseWholeNumber("075"), 75);
    EXPECT_EQ(ParseWholeNumber("-1"), -1);
    EXPECT_EQ(ParseWholeNumber("+5"), 5);
    EXPECT_EQ(ParseWholeNumber("2147483647"), 2147483647);
    for (const char* bad : {"", "-", "+", "+-1", "1a", " 1", "1 ", "2147483648", "0x10"}) {
        EXPECT_EQ(ParseWholeNumber(bad), std::nullopt) << '"' << bad << '"';
    }
}

// ---- Opening

TEST(OptionsRulesTest, AlarmFieldTextsWhenOpening) {
    // Trace: a total of 49*Day + 17*Hour + 2*Minute gives "49", "17", "2", and 7*Hour + 5*Minute
    // gives "07", "05". The alarm-2 texts are padded to two digits and the alarm-1 texts are not.
    EXPECT_EQ(AlarmFieldTextsOf(DecodeAlarmParts(0, 0)),
              (AlarmFieldTexts{"0", "0", "0", "00", "00"}));
    EXPECT_EQ(
        AlarmFieldTextsOf(DecodeAlarmParts(static_cast<double>(49 * Day + 17 * Hour + 2 * Minute),
                                           static_cast<std::int32_t>(7 * Hour + 5 * Minute))),
        (AlarmFieldTexts{"49", "17", "2", "07", "05"}));
    EXPECT_EQ(
        AlarmFieldTextsOf(DecodeAlarmParts(static_cast<double>(10 * Hour),
                                           static_cast<std::int32_t>(23 * Hour + 59 * Minute))),
        (AlarmFieldTexts{"0", "10", "0", "23", "59"}));
}

struct PlaceCase {
    const char* name;
    bool mainVisible;
    // Left, top, width and height: {300, 100, 372, 352} is the 372 x 352 main window.
    ScreenRect main;
    // The dialog's expected top-left corner.
    ScreenPoint expected;
};

// Trace of the rows: left = main.left + (main.width - 402) / 2, so 300 + (372 - 402) / 2 = 285.
// The top is main.top + 110, giving 210, when that plus 250 stays below 768. Otherwise the top is
// main.top - 250 - 5, so 408 gives 153. A hidden main window centres the dialog: (1024 - 402) / 2
// = 311 and (768 - 250) / 2 = 259.
TEST(OptionsRulesTest, DialogPlacement) {
    // A dialog of 402 x 250 outer pixels on a 1024 x 768 screen; the main window 372 x 352.
    const PlaceCase cases[] = {
        {"below the main window's top", true, {300, 100, 372, 352}, {285, 210}},
        // 110 + 250 must stay below the screen height: 408 + 360 = 768 is not below.
        {"no room below: above", true, {300, 408, 372, 352}, {285, 153}},
        {"a low main window: above", true, {300, 700, 372, 105}, {285, 445}},
        {"narrow main window", true, {0, 0, 100, 105}, {-151, 110}},
        // Odd differences truncate toward zero.
        {"odd width difference", true, {10, 0, 371, 105}, {-5, 110}},
        {"odd negative difference", true, {10, 0, 405, 105}, {11, 110}},
        {"hidden main window", false, {300, 100, 372, 352}, {311, 259}},
    };
    for (const PlaceCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OptionsDialogPlace(c.mainVisible, c.main, 402, 250, 1024, 768), c.expected);
    }
    // t = 255 - 250 - 5 = 0 still counts as room above.
    EXPECT_EQ(OptionsDialogPlace(true, {0, 255, 402, 352}, 402, 250, 1024, 500),
              (ScreenPoint{0, 0}));
    // One pixel higher, the top above would be -1, so it is refused. The top becomes 125, which is
    // (500 - 250) / 2, the same vertical centring as in the hidden-window row.
    EXPECT_EQ(OptionsDialogPlace(true, {0, 254, 402, 352}, 402, 250, 1024, 500),
              (ScreenPoint{0, 125}));
}

// ---- OK

OptionsEntries Entries(const char* days, const char* hours, const char* minutes, const char* hour,
                       const char* minute, const char* logSize, int alarm) {
    OptionsEntries entries;
    // The texts go in field order: days, hours, minutes, alarm-2 hour, alarm-2 minute, log size.
    // alarm is the selected radio button.
    entries.texts = {days, hours, minutes, hour, minute, logSize};
    entries.alarm = alarm;
    return entries;
}

OkAction SetText(F field, const char* text) {
    return {K::SetText, field, text};
}
// Comparison covers every member, so expected messages and alarm selections carry AlarmDays in the
// field slot, as RunOkChecks is expected to.
OkAction Message(const char* text) {
    return {K::Message, F::AlarmDays, text};
}
OkAction Focus(F field) {
    return {K::Focus, field, {}};
}
OkAction SelectAlarm(int alarm) {
    return {K::SelectAlarm, F::AlarmDays, {}, alarm};
}

struct OkCase {
    const char* name;
    OptionsEntries entries;
    std::vector<OkAction> actions;
    // 0 is no alarm, 1 is alarm 1 and 2 is alarm 2. NoAlarmChoice means no button is selected.
    int alarmAfter;                    // the selected radio button afterwards
    std::optional<OkSettings> applied; // nothing: the dialog stays open
};

TEST(OptionsRulesTest, OkChecksCorrectionsAndSettings) {
    // The longest total accepted with alarm 1 is 49 d 17 h 2 min. overLimit is one minute more,
    // which alarm 2 and no alarm accept unchanged.
    const double limit = static_cast<double>(49 * Day + 17 * Hour + 2 * Minute);
    const double overLimit = limit + static_cast<double>(Minute);
    const auto clock = [](std::int64_t h, std::int64_t m) {
        return static_cast<std::int32_t>(h * Hour + m * Minute);
    };
    // Rows expect actions in the order the checks run. Empty texts become "0" first. Each such
    // fill selects the alarm its field belongs to. Then the alarm-1 limit is checked, then the
    // field ranges, then the log size. A zero alarm-1 total then selects no alarm. Trace of the
    // empty-fields row: three SetText actions select alarm 1, and the total of 0 then selects
    // alarm 0. Yet "00" typed by the user is not the "0" text, so alarm 1 stays.
    const OkCase cases[] = {
        {"49 d 17 h 2 min accepted",
         Entries("49", "17", "2", "23", "59", "100", 1),
         {},
         1,
         OkSettings{limit, clock(23, 59), 1, 100}},
        {"3 min over with alarm 1: message, fields back to the limit",
         Entries("49", "17", "3", "23", "59", "100", 1),
         {Message(Alarm1LimitMessage), SetText(F::AlarmMinutes, "2")},
         1,
         std::nullopt},
        {"3 min over with alarm 2 passes",
         Entries("49", "17", "3", "23", "59", "100", 2),
         {},
         2,
         OkSettings{overLimit, clock(23, 59), 2, 100}},
        {"3 min over with no alarm passes",
         Entries("49", "17", "3", "23", "59", "100", 0),
         {},
         0,
         OkSettings{overLimit, clock(23, 59), 0, 100}},
        {"99 days with alarm 1: all three fields reset",
         Entries("99", "5", "0", "00", "00", "100", 1),
         {Message(Alarm1LimitMessage), SetText(F::AlarmDays, "49"), SetText(F::AlarmHours, "17"),
          SetText(F::AlarmMinutes, "2")},
         1,
         std::nullopt},
        {"\"0\", \"0\", \"0\" with alarm 1 is no alarm",
         Entries("0", "0", "0", "12", "30", "200", 1),
         {SelectAlarm(0)},
         0,
         OkSettings{0, clock(12, 30), 0, 200}},
        {"\"00\" is not \"0\": alarm 1 with a total of 0",
         Entries("00", "0", "0", "12", "30", "200", 1),
         {},
         1,
         OkSettings{0, clock(12, 30), 1, 200}},
        {"empty alarm-1 fields become \"0\" and select alarm 1, then no alarm",
         Entries("", "", "", "12", "30", "200", 2),
         {SetText(F::AlarmDays, "0"), SetText(F::AlarmHours, "0"), SetText(F::AlarmMinutes, "0"),
          SelectAlarm(0)},
         0,
         OkSettings{0, clock(12, 30), 0, 200}},
        {"an empty alarm-2 field with no alarm selects alarm 2",
         Entries("1", "0", "0", "12", "", "200", 0),
         {SetText(F::AlarmMinute, "0")},
         2,
         OkSettings{static_cast<double>(Day), clock(12, 0), 2, 200}},
        {"hours 24 and minutes 75: only the hours",
         Entries("1", "24", "75", "12", "30", "200", 0),
         {Message(HoursMessage), SetText(F::AlarmHours, "0"), Focus(F::AlarmHours)},
         1, // the correction selected alarm 1
         std::nullopt},
        {"minutes 60",
         Entries("1", "0", "60", "12", "30", "200", 1),
         {Message(MinutesMessage), SetText(F::AlarmMinutes, "0"), Focus(F::AlarmMinutes)},
         1,
         std::nullopt},
        {"alarm-2 hour 24, checked with alarm 1 selected: selects alarm 2",
         Entries("1", "0", "0", "24", "30", "200", 1),
         {Message(HoursMessage), SetText(F::AlarmHour, "0"), Focus(F::AlarmHour)},
         2,
         std::nullopt},
        {"alarm-2 minute 99",
         Entries("1", "0", "0", "12", "99", "200", 2),
         {Message(MinutesMessage), SetText(F::AlarmMinute, "0"), Focus(F::AlarmMinute)},
         2,
         std::nullopt},
        {"log size 0",
         Entries("1", "0", "0", "12", "30", "0", 2),
         {Message(LogSizeMessage), SetText(F::LogSize, "200"), Focus(F::LogSize)},
         2,
         std::nullopt},
        {"log size empty",
         Entries("1", "0", "0", "12", "30", "", 2),
         {Message(LogSizeMessage), SetText(F::LogSize, "200"), Focus(F::LogSize)},
         2,
         std::nullopt},
        {"log size 1000 set by stepping",
         Entries("1", "0", "0", "12", "30", "1000", 2),
         {Message(LogSizeMessage), SetText(F::LogSize, "200"), Focus(F::LogSize)},
         2,
         std::nullopt},
        {"log size 999",
         Entries("1", "0", "0", "12", "30", "999", 2),
         {},
         2,
         OkSettings{static_cast<double>(Day), clock(12, 30), 2, 999}},
        {"an alarm limit failure comes before the log size",
         Entries("50", "0", "0", "12", "30", "0", 1),
         {Message(Alarm1LimitMessage), SetText(F::AlarmDays, "49"), SetText(F::AlarmHours, "17"),
          SetText(F::AlarmMinutes, "2")},
         1,
         std::nullopt},
        {"no radio button selected: Alarm stays as it is",
         Entries("1", "2", "3", "04", "05", "10", NoAlarmChoice),
         {},
         NoAlarmChoice,
         OkSettings{static_cast<double>(Day + 2 * Hour + 3 * Minute), clock(4, 5), std::nullopt,
                    10}},
        {"a pasted text that is no number stops OK after the corrections before it",
         Entries("", "1", "0", "12", "-", "200", 2),
         {SetText(F::AlarmDays, "0"), {K::NotANumber, F::AlarmMinute, "-"}},
         1,
         std::nullopt},
    };
    for (const OkCase& c : cases) {
        SCOPED_TRACE(c.name);
        // RunOkChecks returns the actions to perform, the entries as corrected, and the settings
        // when OK succeeds.
        const OkOutcome outcome = RunOkChecks(c.entries);
        EXPECT_EQ(outcome.actions, c.actions);
        EXPECT_EQ(outcome.entries.alarm, c.alarmAfter);
        EXPECT_EQ(outcome.settings, c.applied);
    }
}

// The outcome's entries must hold the corrected texts, so the dialog shows what was applied.
TEST(OptionsRulesTest, OkCorrectionsLeaveTheTextsTheDialogShows) {
    const OkOutcome outcome = RunOkChecks(Entries("49", "17", "3", "", "5", "7", 1));
    EXPECT_EQ(outcome.entries.texts,
              (std::array<std::string, OptionsFieldCount>{"49", "17", "3", "0", "5", "7"}));
    // The empty alarm-2 hour became "0", which selected alarm 2, so the limit did not apply.
    EXPECT_EQ(outcome.entries.alarm, 2);
    ASSERT_TRUE(outcome.settings);
    // Trace: hour "0" and minute "5" give 0*Hour + 5*Minute = 300 000 ms.
    EXPECT_EQ(outcome.settings->Alarm2, static_cast<std::int32_t>(5 * Minute));
}

} // namespace
} // namespace horavex::core
