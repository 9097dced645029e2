/*
 * Checks the bus interface's pure rules without a bus. It covers how D-Bus setting arguments fold
 * into machine settings or are refused with a reason, and how boot id arguments are accepted and
 * normalized. It also covers which polkit flags, timeouts and action names go with each guarded
 * call, how a polkit reply becomes a decision, and which logind sessions count as people's logins.
 * Each test runs a table of inputs through one function and compares the result or looks for a
 * fragment of the refusal text.
 */
#include "service/BusRules.h"

#include <gtest/gtest.h>

namespace horavex::service {
namespace {

// Builds an argument whose number travels under the D-Bus type code "q", uint16; its boolean field
// is left false.
SettingArgument Number(const std::string& key, std::uint64_t value) {
    return {key, "q", value, false};
}
// Builds an argument under the D-Bus boolean code "b"; its number stays 0, so only the flag field
// carries the value.
SettingArgument Flag(const std::string& key, bool value) {
    return {key, "b", 0, value};
}

TEST(SettingArguments, ValidKeysChangeOnlyWhatTheyName) {
    // Every case starts from MaxLogSize 200 with SafeMode on, so a field the arguments leave alone
    // must come back as 200 or true.
    const MachineSettings current{200, true};
    struct Case {
        std::vector<SettingArgument> arguments;
        MachineSettings expected;
    };
    const Case cases[] = {
        {{}, {200, true}},
        {{Number("MaxLogSize", 1)}, {1, true}},
        {{Number("MaxLogSize", 999)}, {999, true}},
        {{Flag("SafeMode", false)}, {200, false}},
        {{Flag("SafeMode", false), Number("MaxLogSize", 17)}, {17, false}},
    };
    // A valid set must leave the error empty; the last case names SafeMode before MaxLogSize, so
    // the order of keys does not matter.
    for (const Case& c : cases) {
        const SettingsRequest request = ApplySettingArguments(current, c.arguments);
        EXPECT_EQ(request.error, "");
        EXPECT_EQ(request.settings, c.expected);
    }
}

TEST(SettingArguments, BadInputIsRefusedWithItsReason) {
    const MachineSettings current{200, true};
    struct Case {
        std::vector<SettingArgument> arguments;
        std::string reasonPart;
    };
    // 0 and 1000 sit just outside 1 to 999, and 65535 is the largest uint16. Keys match
    // case-sensitively, so "safemode" is unknown. The repeat check wins over the range check, so a
    // second MaxLogSize of 0 is refused as a repeat.
    const Case cases[] = {
        {{Number("MaxLogSize", 0)}, "1 to 999"},
        {{Number("MaxLogSize", 1000)}, "1 to 999"},
        {{Number("MaxLogSize", 65535)}, "1 to 999"},
        {{{"MaxLogSize", "u", 5, false}}, "uint16"},
        {{{"MaxLogSize", "s", 0, false}}, "uint16"},
        {{{"SafeMode", "q", 1, false}}, "boolean"},
        {{Flag("safemode", true)}, "unknown setting 'safemode'"},
        {{Flag("AutoRun", true)}, "unknown setting 'AutoRun'"},
        {{Flag("SafeMode", true), Number("MaxLogSize", 5), Flag("SafeMode", false)}, "twice"},
        {std::vector<SettingArgument>(MaxSettingArguments + 1, Flag("SafeMode", true)), "too many"},
        // A valid key before a bad one changes nothing either.
        {{Number("MaxLogSize", 5), Number("MaxLogSize", 0)}, "twice"},
        {{Number("MaxLogSize", 5), {"SafeMode", "s", 0, false}}, "boolean"},
    };
    for (const Case& c : cases) {
        const SettingsRequest request = ApplySettingArguments(current, c.arguments);
        // Only a fragment of the reason is compared, so the wording around it may change freely.
        EXPECT_NE(request.error.find(c.reasonPart), std::string::npos)
            << "got '" << request.error << "', wanted '" << c.reasonPart << "'";
    }
}

TEST(BootIdArgument, RunningBootKernelAndJournalFormsOnly) {
    // An empty argument stays empty. An uppercase dashed id comes back lowercased, and 32 bare hex
    // digits come back in the dashed 8-4-4-4-12 form.
    EXPECT_EQ(BootIdArgument(""), std::string());
    EXPECT_EQ(BootIdArgument("0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9"),
              "0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9");
    EXPECT_EQ(BootIdArgument("0a1b2c3d4e5f60718293a4b5c6d7e8f9"),
              "0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9");
    // Refused here are non-hex text, 31 digits, and 32 characters whose last one is not hex.
    for (const char* bad : {"x", "current", "0a1b2c3d4e5f60718293a4b5c6d7e8f", "' OR 1=1 --",
                            "0a1b2c3d4e5f60718293a4b5c6d7e8fz"}) {
        EXPECT_FALSE(BootIdArgument(bad)) << bad;
    }
}

TEST(Polkit, AskedInteractivelyOnlyWhenTheCallerAllowsIt) {
    // Flag 1 is polkit's allow-user-interaction bit, and allowing interaction also lengthens the
    // timeout so a prompt can be answered.
    EXPECT_EQ(PolkitFlags(true), 1U);
    EXPECT_EQ(PolkitFlags(false), 0U);
    EXPECT_GT(PolkitTimeoutUs(true), PolkitTimeoutUs(false));
    EXPECT_STREQ(PolkitAction(Guarded::ClearLog), "org.horavex.Horavex1.clear-log");
    EXPECT_STREQ(PolkitAction(Guarded::SetSettings), "org.horavex.Horavex1.change-settings");
    EXPECT_STREQ(PolkitAction(Guarded::ImportHistory), "org.horavex.Horavex1.import-history");
}

TEST(Polkit, OnlyAnAuthorizedAnswerAllows) {
    struct Case {
        PolkitReply reply;
        bool allowed;
        std::string reasonPart;
    };
    // The reply's fields, as these cases fill them, are: whether the call failed, the error name
    // and message, whether it is authorized, and a last flag that alone turns the refusal into an
    // "interactive" one. Only a call that did not fail and came back authorized is allowed.
    const Case cases[] = {
        {{false, "", "", true, false}, true, ""},
        {{false, "", "", false, false}, false, "not authorized for org.horavex.Horavex1.clear-log"},
        {{false, "", "", false, true}, false, "interactive"},
        // A failed call is a refusal, whatever else the reply held.
        {{true, "org.freedesktop.DBus.Error.ServiceUnknown", "The name is not activatable", true,
          false},
         false,
         "The name is not activatable"},
        {{true, "org.freedesktop.DBus.Error.NoReply", "", false, false},
         false,
         "org.freedesktop.DBus.Error.NoReply"},
    };
    // The allowed case looks for an empty fragment, which any reason contains, so only the
    // refusals' texts are really checked.
    for (const Case& c : cases) {
        const PolkitDecision decision = DecidePolkit(c.reply, Guarded::ClearLog);
        EXPECT_EQ(decision.allowed, c.allowed);
        EXPECT_NE(decision.reason.find(c.reasonPart), std::string::npos) << decision.reason;
    }
}

TEST(LoginSessions, OnlyUserClassesOfPeople) {
    EXPECT_TRUE(IsLoginSession("user", "root"));
    EXPECT_TRUE(IsLoginSession("user-early", "root"));
    EXPECT_TRUE(IsLoginSession("user", "someone-not-on-this-machine"));
    // Only the "user" and "user-early" classes count, and an empty class is refused.
    for (const char* other : {"greeter", "lock-screen", "background", "manager", ""}) {
        EXPECT_FALSE(IsLoginSession(other, "someone-not-on-this-machine")) << other;
    }
    EXPECT_FALSE(IsLoginSession("user", "gdm"));    // a login screen's account
    EXPECT_FALSE(IsLoginSession("user", "daemon")); // a system account of this machine
    EXPECT_FALSE(IsLoginSession("user", ""));
    // Only "closing" counts as a session on its way out; "active" and "online" do not.
    EXPECT_TRUE(IsClosingState("closing"));
    EXPECT_FALSE(IsClosingState("active"));
    EXPECT_FALSE(IsClosingState("online"));
}

} // namespace
} // namespace horavex::service
