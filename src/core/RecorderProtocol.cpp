/*
 * Formats and parses the one-line texts that pass between the recorder and its window process: the
 * start-up time as a number, the window messages with their 0/1 flag, and the attach request and
 * reply. Each Format function has a Parse counterpart. The parser returns nothing for any line its
 * formatter would not write, so extra spaces, signs or trailing text fail. The accepted attach
 * reply carries FormatStartupTime's text, and ParseAttachReply reads it back through
 * ParseStartupTime.
 */
#include "RecorderProtocol.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace horavex::core::protocol {

namespace {

constexpr std::string_view UpWord = "up";
constexpr std::string_view SafeModeWord = "safemode";
constexpr std::string_view ExitingWord = "exiting";
constexpr std::string_view DoneWord = "done";
// The trailing space is part of the prefix, so the prefix test also checks the separator: "attach"
// alone or "attach5" is rejected.
constexpr std::string_view AttachWord = "attach ";
constexpr std::string_view AcceptedWord = "ok ";
constexpr std::string_view BusyWord = "busy";

// "WORD 0" or "WORD 1": the flag; nothing for anything else.
std::optional<bool> flagAfter(std::string_view line, std::string_view word) {
    // The line must be exactly the word, one space and one character. "done 1" has 6 = 4 + 2
    // characters and passes, while "done", "done 10" and "done  1" fail the length or space test.
    if (line.size() != word.size() + 2 || line.substr(0, word.size()) != word ||
        line[word.size()] != ' ') {
        return std::nullopt;
    }
    switch (line.back()) {
    case '0':
        return false;
    case '1':
        return true;
    default:
        return std::nullopt;
    }
}

} // namespace

std::string FormatStartupTime(core::TDateTime value) {
    char text[64];
    // As printf's "%.17g" in the C locale, whatever locale the process runs in.
    const auto result =
        std::to_chars(text, text + sizeof text, value, std::chars_format::general, 17);
    return std::string(text, result.ptr);
}

std::optional<core::TDateTime> ParseStartupTime(std::string_view text) {
    double value = 0;
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    // from_chars takes no leading '+' or space, and it reads "inf" and "nan", which isfinite then
    // rejects. The result.ptr != end test rejects trailing text.
    if (text.empty() || result.ec != std::errc() || result.ptr != end || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::string FormatWindowMessage(WindowMessage message) {
    const char flag = message.flag ? '1' : '0';
    switch (message.word) {
    case WindowMessage::Word::Up:
        return std::string(UpWord);
    case WindowMessage::Word::SafeMode:
        return std::string(SafeModeWord) + ' ' + flag;
    case WindowMessage::Word::Exiting:
        return std::string(ExitingWord) + ' ' + flag;
    case WindowMessage::Word::Done:
        return std::string(DoneWord) + ' ' + flag;
    }
    // Reached only for a Word value outside the enumerators; the empty line it returns parses as
    // nothing.
    return {};
}

std::optional<WindowMessage> ParseWindowMessage(std::string_view line) {
    if (line == UpWord) {
        return WindowMessage::Up();
    }
    if (const auto on = flagAfter(line, SafeModeWord)) {
        return WindowMessage::SafeMode(*on);
    }
    if (const auto sessionEnding = flagAfter(line, ExitingWord)) {
        return WindowMessage::Exiting(*sessionEnding);
    }
    if (const auto written = flagAfter(line, DoneWord)) {
        return WindowMessage::Done(*written);
    }
    return std::nullopt;
}

std::string FormatAttachRequest(int pid) {
    return std::string(AttachWord) + std::to_string(pid);
}

std::optional<int> ParseAttachRequest(std::string_view line) {
    // substr clamps to the line's length, so a line shorter than the prefix simply compares
    // unequal.
    if (line.substr(0, AttachWord.size()) != AttachWord) {
        return std::nullopt;
    }
    const std::string_view number = line.substr(AttachWord.size());
    int pid = 0;
    const char* end = number.data() + number.size();
    const auto result = std::from_chars(number.data(), end, pid);
    // A '+', overflow, trailing text or zero fails. "attach -5" parses as -5 and is then turned
    // down by pid <= 0.
    if (number.empty() || result.ec != std::errc() || result.ptr != end || pid <= 0) {
        return std::nullopt;
    }
    return pid;
}

std::string FormatAttachReply(const AttachReply& reply) {
    if (!reply.accepted) {
        return std::string(BusyWord);
    }
    return std::string(AcceptedWord) + FormatStartupTime(reply.startupTime);
}

std::optional<AttachReply> ParseAttachReply(std::string_view line) {
    if (line == BusyWord) {
        // AttachReply{} is accepted false with startupTime 0, which FormatAttachReply writes back
        // as "busy".
        return AttachReply{};
    }
    if (line.substr(0, AcceptedWord.size()) != AcceptedWord) {
        return std::nullopt;
    }
    const auto startup = ParseStartupTime(line.substr(AcceptedWord.size()));
    if (!startup) {
        return std::nullopt;
    }
    return AttachReply{true, *startup};
}

} // namespace horavex::core::protocol
