/*
 * Checks the text lines that the recorder and its window process exchange over their channel:
 * window messages, startup times, the attach request and its reply, and the environment variable
 * names both sides read. Each format is checked against its parse in both directions. Lists of
 * near-miss lines confirm that parsing is exact about case, spacing, trailing text and range.
 */
#include "core/RecorderProtocol.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <limits>

using namespace horavex::core::protocol;
using Word = WindowMessage::Word;

namespace {

// Each message has one exact line. Formatting gives it, and parsing it gives back an equal
// message.
TEST(RecorderProtocol, WindowMessagesAreTheChannelsWords) {
    struct Case {
        WindowMessage message;
        const char* line;
    };
    const Case cases[] = {
        {WindowMessage::Up(), "up"},
        {WindowMessage::SafeMode(false), "safemode 0"},
        {WindowMessage::SafeMode(true), "safemode 1"},
        {WindowMessage::Exiting(false), "exiting 0"},
        {WindowMessage::Exiting(true), "exiting 1"},
        {WindowMessage::Done(false), "done 0"},
        {WindowMessage::Done(true), "done 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(FormatWindowMessage(c.message), c.line);
        EXPECT_EQ(ParseWindowMessage(c.line), c.message);
    }
}

// An exact single space and a flag of exactly 0 or 1 are required. Any other spacing, case or word
// is no window message.
TEST(RecorderProtocol, OtherLinesAreNoWindowMessage) {
    for (const char* line :
         {"", "up ", "Up", "upp", "safemode", "safemode ", "safemode 2", "safemode 10",
          "safemode  1", "exiting1", "done 1 ", " done 1", "busy", "attach 12", "ok 1"}) {
        SCOPED_TRACE(line);
        EXPECT_FALSE(ParseWindowMessage(line));
    }
}

// %.17g prints enough significant digits to read any double back exactly, so parsing the text must
// return an equal value.
TEST(RecorderProtocol, StartupTimesReadBackBitForBit) {
    const double values[] = {
        46000.5, 46094.352083333336, 0.1, 1.0 / 3.0, 2958465.9999999884, -693593.0, 0.0};
    for (const double value : values) {
        const std::string text = FormatStartupTime(value);
        SCOPED_TRACE(text);
        // The text the recorder always wrote: printf's %.17g.
        char printed[64];
        std::snprintf(printed, sizeof printed, "%.17g", value);
        EXPECT_EQ(text, printed);
        const auto back = ParseStartupTime(text);
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, value);
    }
}

// Any space, trailing character, NaN, infinity, overflow ("1e999"), decimal comma or hex form is
// refused.
TEST(RecorderProtocol, BadStartupTimesAreNone) {
    for (const char* text : {"", " ", "46000.5 ", " 46000.5", "46000.5x", "x", "nan", "inf", "-inf",
                             "1e999", "46000,5", "0x10"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(ParseStartupTime(text));
    }
}

// The process number must be a positive int written after one space. 0, negatives and values
// beyond int are refused, and int max survives the round trip.
TEST(RecorderProtocol, TheAttachHandshake) {
    EXPECT_EQ(FormatAttachRequest(4242), "attach 4242");
    EXPECT_EQ(ParseAttachRequest("attach 4242"), 4242);
    EXPECT_EQ(ParseAttachRequest(FormatAttachRequest(std::numeric_limits<int>::max())),
              std::numeric_limits<int>::max());
    for (const char* line : {"", "attach", "attach ", "attach 0", "attach -5", "attach 12x",
                             "attach 99999999999", "attach  12", "Attach 12", "ok 12"}) {
        SCOPED_TRACE(line);
        EXPECT_FALSE(ParseAttachRequest(line));
    }

    // A reply is either accepted with a startup time, written "ok <time>", or the default
    // AttachReply, written "busy".
    const AttachReply accepted{true, 46094.375};
    EXPECT_EQ(FormatAttachReply(accepted), "ok 46094.375");
    EXPECT_EQ(ParseAttachReply(FormatAttachReply(accepted)), accepted);
    EXPECT_EQ(FormatAttachReply({}), "busy");
    EXPECT_EQ(ParseAttachReply("busy"), AttachReply{});
    for (const char* line : {"", "ok", "ok ", "ok x", "ok 1 2", "busy ", "BUSY", "up"}) {
        SCOPED_TRACE(line);
        EXPECT_FALSE(ParseAttachReply(line));
    }
}

TEST(RecorderProtocol, TheVariablesKeepTheirNames) {
    // The window process and the installed units read them: renaming one breaks a running pair.
    EXPECT_STREQ(ChannelVariable, "HORAVEX_RECORDER_FD");
    EXPECT_STREQ(StartupTimeVariable, "HORAVEX_STARTUP_TIME");
    EXPECT_STREQ(ProgramVariable, "HORAVEX_PROGRAM");
    EXPECT_STREQ(MachineLogVariable, "HORAVEX_MACHINE_LOG");
    EXPECT_STREQ(ServiceFilesVariable, "HORAVEX_SERVICE_FILES");
}

} // namespace
