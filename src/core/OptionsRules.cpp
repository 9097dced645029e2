/*
 * Holds the options dialog's rules as plain functions over texts and numbers. A table indexed by
 * OptionsField drives typing, stepping and wheel lookups. RunOkChecks walks OK's checks through
 * OkRun, which edits a copy of the entries and logs every change as an OkAction for the dialog to
 * replay in order; the outcome carries settings only when every check passed.
 */
#include "OptionsRules.h"

#include <charconv>
#include <limits>

namespace horavex::core {

namespace {

constexpr char32_t Backspace = 8;

// Rows must follow the OptionsField order, since FieldRule indexes by the enum value; columns are
// low, high, maxChars, next, alarm and wheelTarget. Example: the alarm 2 hour row spans 0 to 23,
// moves on to the minute and is wheel target 1.
constexpr std::array<NumericFieldRule, OptionsFieldCount> Rules{{
    {0, 49, 2, OptionsField::AlarmHours, 1, 4},
    {0, 23, 2, OptionsField::AlarmMinutes, 1, 5},
    {0, 59, 2, std::nullopt, 1, 6},
    {0, 23, 2, OptionsField::AlarmMinute, 2, 1},
    {0, 59, 2, std::nullopt, 2, 2},
    {1, 999, 3, std::nullopt, NoAlarmChoice, 3},
}};

bool IsDigit(char32_t ch) {
    return ch >= U'0' && ch <= U'9';
}

std::string TwoDigitText(std::uint8_t value) {
    // 7 gives "07"; 12 gives "12".
    return (value < 10 ? "0" : "") + std::to_string(value);
}

// The entries as OK changes them: a changed alarm text selects that alarm, like the dialog's
// own reaction; every change is recorded for the dialog to replay.
class OkRun {
public:
    explicit OkRun(const OptionsEntries& entries) { outcome_.entries = entries; }

    const std::string& text(OptionsField field) const { return outcome_.entries.text(field); }
    int alarm() const { return outcome_.entries.alarm; }

    void setText(OptionsField field, std::string text) {
        std::string& current = outcome_.entries.texts[static_cast<std::size_t>(field)];
        // An unchanged text records nothing and leaves the selected alarm alone.
        if (current == text) {
            return;
        }
        current = text;
        record({OkAction::Kind::SetText, field, std::move(text)});
        const int alarm = FieldRule(field).alarm;
        // Mirrors the dialog, whose control selects its radio button itself when the SetText is
        // replayed, so no SelectAlarm is recorded here.
        if (alarm != NoAlarmChoice) {
            outcome_.entries.alarm = alarm;
        }
    }
    void selectAlarm(int alarm) {
        outcome_.entries.alarm = alarm;
        record({OkAction::Kind::SelectAlarm, OptionsField::AlarmDays, {}, alarm});
    }
    void message(const char* text) {
        record({OkAction::Kind::Message, OptionsField::AlarmDays, text});
    }
    void focus(OptionsField field) { record({OkAction::Kind::Focus, field, {}}); }

    // The value of a field's text, or nothing after recording that it is no number.
    std::optional<std::int32_t> number(OptionsField field) {
        const std::optional<std::int32_t> value = ParseWholeNumber(text(field));
        if (!value) {
            record({OkAction::Kind::NotANumber, field, text(field)});
        }
        return value;
    }

    // A range check of steps 4 to 7: the message, the field reset to "0" and focused.
    void refuse(OptionsField field, const char* text) {
        message(text);
        setText(field, "0");
        focus(field);
    }

    OkOutcome finish(std::optional<OkSettings> settings) {
        outcome_.settings = settings;
        // Moves the outcome out, so the run is spent after this call.
        return std::move(outcome_);
    }

private:
    void record(OkAction action) { outcome_.actions.push_back(std::move(action)); }

    OkOutcome outcome_;
};

double Alarm1Total(std::int32_t days, std::int32_t hours, std::int32_t minutes) {
    // Summed in double so a large day count times MSecsPerDay cannot overflow integer arithmetic.
    return static_cast<double>(days) * static_cast<double>(MSecsPerDay) +
           static_cast<double>(hours) * static_cast<double>(MSecsPerHour) +
           static_cast<double>(minutes) * static_cast<double>(MSecsPerMinute);
}

} // namespace

const char* const HoursMessage = "\rThe number of hours must be between 0 and 23 !";
const char* const MinutesMessage = "\rThe number of minutes must be between 0 and 59 !";
const char* const Alarm1LimitMessage = "\rThe limit for alarm 1 is 49 days, 17 h and 2 min !";
const char* const LogSizeMessage = "\rThe log size must be between 1 and 999 !";

const NumericFieldRule& FieldRule(OptionsField field) {
    return Rules[static_cast<std::size_t>(field)];
}

std::optional<OptionsField> FieldOfWheelTarget(int wheelTarget) {
    // Each row has its own wheel target, so the first match is the only one; 0 or 7 give nothing.
    for (int i = 0; i < OptionsFieldCount; ++i) {
        if (Rules[static_cast<std::size_t>(i)].wheelTarget == wheelTarget) {
            return static_cast<OptionsField>(i);
        }
    }
    return std::nullopt;
}

bool PassesDigitFilter(char32_t ch) {
    return IsDigit(ch) || ch == Backspace;
}

bool FitsTyping(OptionsField field, char32_t ch, std::size_t length, std::size_t selected) {
    if (ch == Backspace) {
        return true;
    }
    // Selected characters are replaced and do not count. Example: a two-character field holding
    // "12" takes a digit only with something selected: 2 - 1 = 1 < 2.
    const std::size_t kept = length >= selected ? length - selected : 0;
    return kept < static_cast<std::size_t>(FieldRule(field).maxChars);
}

bool MovesOnAfter(OptionsField field, char32_t ch, std::size_t length, std::size_t selected) {
    // One character and nothing selected means the typed digit becomes the second; LogSize has no
    // next field and never moves on.
    return IsDigit(ch) && FieldRule(field).next.has_value() && length == 1 && selected == 0;
}

std::optional<std::int32_t> ParseWholeNumber(std::string_view text) {
    // std::from_chars takes a leading "-" but not "+", so "+" is stripped here and "+-5" refused.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') {
            return std::nullopt;
        }
    }
    if (text.empty() || (text.front() == '-' && text.size() == 1)) {
        return std::nullopt;
    }
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Trailing characters ("5a") and values beyond 32 bits both give nothing; leading zeros are
    // fine, "007" is 7.
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::string> StepFieldText(OptionsField field, std::string_view text, bool up) {
    const NumericFieldRule& rule = FieldRule(field);
    const int from = up ? rule.high : rule.low;
    const int to = up ? rule.low : rule.high;
    if (text.empty()) {
        return std::to_string(to);
    }
    const std::optional<std::int32_t> value = ParseWholeNumber(text);
    if (!value) {
        return std::nullopt;
    }
    // Example: hours "23" Up wraps to "0"; "07" Up gives "8", the leading zero lost.
    if (*value == from) {
        return std::to_string(to);
    }
    // One step past the 32-bit range is as far as a field can go: it stays there.
    const std::int64_t next = static_cast<std::int64_t>(*value) + (up ? 1 : -1);
    if (next > std::numeric_limits<std::int32_t>::max() ||
        next < std::numeric_limits<std::int32_t>::min()) {
        return std::string(text);
    }
    return std::to_string(next);
}

AlarmFieldTexts AlarmFieldTextsOf(const AlarmParts& parts) {
    const auto whole = [](double value) { return std::to_string(static_cast<int>(value)); };
    return {whole(parts.days), whole(parts.hours), whole(parts.minutes), TwoDigitText(parts.hour),
            TwoDigitText(parts.minute)};
}

ScreenPoint OptionsDialogPlace(bool mainVisible, const ScreenRect& main, int dialogWidth,
                               int dialogHeight, int screenWidth, int screenHeight) {
    if (!mainVisible) {
        return {(screenWidth - dialogWidth) / 2, (screenHeight - dialogHeight) / 2};
    }
    int top = 0;
    if (main.top + 110 + dialogHeight < screenHeight) {
        top = main.top + 110;
    } else {
        const int above = main.top - dialogHeight - 5;
        top = above >= 0 ? above : (screenHeight - dialogHeight) / 2;
    }
    // Example: main left 100, width 400, dialog width 300 give left 100 - (300 - 400) / 2 = 150;
    // an odd difference rounds toward zero.
    return {main.left - (dialogWidth - main.width) / 2, top};
}

OkOutcome RunOkChecks(const OptionsEntries& entries) {
    using F = OptionsField;
    OkRun run(entries);

    // 1. Empty alarm fields become "0" (which selects their alarm).
    for (F field : {F::AlarmDays, F::AlarmHours, F::AlarmMinutes, F::AlarmHour, F::AlarmMinute}) {
        if (run.text(field).empty()) {
            run.setText(field, "0");
        }
    }
    // 2. Alarm 1 of nothing at all is no alarm; "00" is not taken for "0" here.
    if (run.text(F::AlarmDays) == "0" && run.text(F::AlarmHours) == "0" &&
        run.text(F::AlarmMinutes) == "0" && run.alarm() == 1) {
        run.selectAlarm(0);
    }
    // 3. Alarm 1's total.
    const std::optional<std::int32_t> days = run.number(F::AlarmDays);
    if (!days) {
        return run.finish(std::nullopt);
    }
    const std::optional<std::int32_t> hours = run.number(F::AlarmHours);
    if (!hours) {
        return run.finish(std::nullopt);
    }
    const std::optional<std::int32_t> minutes = run.number(F::AlarmMinutes);
    if (!minutes) {
        return run.finish(std::nullopt);
    }
    const double total = Alarm1Total(*days, *hours, *minutes);

    // 4. to 7. The ranges of the hours and minutes, whichever alarm is selected.
    if (*hours < 0 || *hours > 23) {
        run.refuse(F::AlarmHours, HoursMessage);
        return run.finish(std::nullopt);
    }
    if (*minutes < 0 || *minutes > 59) {
        run.refuse(F::AlarmMinutes, MinutesMessage);
        return run.finish(std::nullopt);
    }
    const std::optional<std::int32_t> hour = run.number(F::AlarmHour);
    if (!hour) {
        return run.finish(std::nullopt);
    }
    if (*hour < 0 || *hour > 23) {
        run.refuse(F::AlarmHour, HoursMessage);
        return run.finish(std::nullopt);
    }
    const std::optional<std::int32_t> minute = run.number(F::AlarmMinute);
    if (!minute) {
        return run.finish(std::nullopt);
    }
    if (*minute < 0 || *minute > 59) {
        run.refuse(F::AlarmMinute, MinutesMessage);
        return run.finish(std::nullopt);
    }
    // 8. Alarm 1 within the up-time counter's range, when it is the one selected.
    if (total > Alarm1Limit && run.alarm() == 1) {
        run.message(Alarm1LimitMessage);
        run.setText(F::AlarmDays, "49");
        run.setText(F::AlarmHours, "17");
        run.setText(F::AlarmMinutes, "2");
        return run.finish(std::nullopt);
    }
    // 9. The log size.
    std::optional<std::int32_t> logSize;
    // An empty log size is no parse error: it falls to the range message below and becomes "200".
    if (!run.text(F::LogSize).empty()) {
        logSize = run.number(F::LogSize);
        if (!logSize) {
            return run.finish(std::nullopt);
        }
    }
    if (!logSize || *logSize < 1 || *logSize > 999) {
        run.message(LogSizeMessage);
        run.setText(F::LogSize, "200");
        run.focus(F::LogSize);
        return run.finish(std::nullopt);
    }

    OkSettings settings;
    settings.Alarm1 = total;
    settings.Alarm2 = *hour * static_cast<std::int32_t>(MSecsPerHour) +
                      *minute * static_cast<std::int32_t>(MSecsPerMinute);
    // Alarm 1's total is stored even when another alarm is selected; with no radio button
    // selected, Alarm stays empty.
    if (run.alarm() != NoAlarmChoice) {
        settings.Alarm = static_cast<std::uint8_t>(run.alarm());
    }
    settings.MaxLogSize = static_cast<std::uint16_t>(*logSize);
    return run.finish(settings);
}

} // namespace horavex::core
