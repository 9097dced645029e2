#include "store/LogSlots.h"
#include "TempDir.h"
#include "platform/Registry.h"
#include "store/RegistryKeys.h"
#include "store/StoredSessions.h"

#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <ostream>
#include <string>

namespace horavex::store {
// For the messages of failed comparisons.
void PrintTo(const StoredSession& s, std::ostream* out) {
    auto instant = [](const std::optional<std::int64_t>& t) {
        return t ? std::to_string(*t) : std::string("none");
    };
    *out << "slot " << s.slot << ": login " << s.entry.Login << ", logout " << s.entry.Logout
         << (s.entry.Crash ? " (stamp)" : "") << ", user \"" << s.entry.UserName << "\", boot \""
         << s.bootId << "\", UTC " << instant(s.utc.login) << " to " << instant(s.utc.logout);
}
} // namespace horavex::store

using namespace horavex;
using platform::RegValue;
using store::LogKey;

namespace {

constexpr double Login = 46000.5;
constexpr std::int64_t LoginUtc = 1'774'000'000;
constexpr std::int64_t EndUtc = 1'774'021'600;

// The start-up load reads value by value when the key cannot be read at once, the reports read
// it in one pass: both go through one slot reader, and must agree on every slot.
TEST(LogSlotsTest, TheEndsInstantIsReadOnlyBesideAnEndTheSlotShows) {
    struct Case {
        const char* name;
        std::optional<RegValue> user;
        std::optional<double> logout; // "+"
        std::optional<double> stamp;  // "!"
        core::Log entry;              // as read
        std::optional<std::int64_t> logoutUtc;
    };
    const Case cases[] = {
        {"logout",
         RegValue::String("ann"),
         Login + 0.25,
         {},
         {Login, Login + 0.25, false, "ann"},
         EndUtc},
        {"stamp",
         RegValue::String("ann"),
         {},
         Login + 0.1,
         {Login, Login + 0.1, true, "ann"},
         EndUtc},
        {"logout before stamp",
         RegValue::String("ann"),
         Login + 0.25,
         Login + 0.1,
         {Login, Login + 0.25, false, "ann"},
         EndUtc},
        // A value left from an earlier end of the slot: no end, so no instant of one.
        {"no end", RegValue::String("ann"), {}, {}, {Login, 0, false, "ann"}, std::nullopt},
        {"no user", std::nullopt, Login + 0.25, {}, {Login, Login + 0.25, false, ""}, EndUtc},
        // A mistyped user value hides the end, and with it the end's instant.
        {"mistyped user",
         RegValue::Dword(7),
         Login + 0.25,
         {},
         {Login, 0, false, ""},
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        platform::Registry registry(dir.file("registry.db"));
        registry.writeValue(LogKey, store::LoginValueName(0), RegValue::Double(Login));
        if (c.user) {
            registry.writeValue(LogKey, store::UserValueName(0), *c.user);
        }
        if (c.logout) {
            registry.writeValue(LogKey, store::LogoutValueName(0), RegValue::Double(*c.logout));
        }
        if (c.stamp) {
            registry.writeValue(LogKey, store::SafeModeValueName(0), RegValue::Double(*c.stamp));
        }
        store::WriteSlotUtc(registry, 0, {LoginUtc, EndUtc});
        const store::StoredSession wanted{c.entry, 0, {}, {LoginUtc, c.logoutUtc}};

        store::StoredSession byValue;
        bool failed = false;
        EXPECT_EQ(store::ReadSlot(store::SlotValuesOf(registry), 0, byValue, failed),
                  store::SlotState::Present);
        EXPECT_FALSE(failed);
        EXPECT_EQ(byValue, wanted);

        const auto inOnePass = store::ReadStoredSessions(registry, 200);
        ASSERT_EQ(inOnePass.size(), 1u);
        EXPECT_EQ(inOnePass[0], wanted);
    }
}

// A login repeated in the next slot is the same session written twice, unless the boot ids say
// that two boots started within that minute.
TEST(LogSlotsTest, ARepeatedLoginIsOneSessionUnlessTheBootIdsDiffer) {
    struct Case {
        const char* name;
        const char* firstBoot;
        const char* secondBoot;
        std::size_t sessions;
    };
    const Case cases[] = {
        {"no boot ids", "", "", 1},
        {"one boot id", "aaaa", "", 1},
        {"the same boot id", "aaaa", "aaaa", 1},
        {"two boots in one minute", "aaaa", "bbbb", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        platform::Registry registry(dir.file("registry.db"));
        for (int slot : {0, 1}) {
            registry.writeValue(LogKey, store::LoginValueName(slot), RegValue::Double(Login));
            const std::string boot = slot == 0 ? c.firstBoot : c.secondBoot;
            if (!boot.empty()) {
                registry.writeValue(LogKey, store::BootValueName(slot), RegValue::String(boot));
            }
        }
        const auto sessions = store::ReadStoredSessions(registry, 200);
        ASSERT_EQ(sessions.size(), c.sessions);
        EXPECT_EQ(sessions.back().slot, static_cast<int>(c.sessions) - 1);
    }
}

TEST(LogSlotsTest, ARefusedLoginIsSkippedAndMarksTheReadIncomplete) {
    // Slot 1's login is refused, slot 2's is no session date, slot 4 has none: the log ends
    // there, with slots 0 and 3; slot 3 repeats no login of the slot before it.
    const std::map<std::string, RegValue> values{
        {store::LoginValueName(0), RegValue::Double(Login)},
        {store::LoginValueName(2), RegValue::Double(-1)},
        {store::LoginValueName(3), RegValue::Double(Login)},
        {store::LoginValueName(5), RegValue::Double(Login + 1)},
    };
    const store::SlotValues refusing = [&](const std::string& name,
                                           bool& failed) -> std::optional<RegValue> {
        if (name == store::LoginValueName(1)) {
            failed = true;
            return std::nullopt;
        }
        const auto found = values.find(name);
        return found == values.end() ? std::nullopt : std::optional<RegValue>(found->second);
    };
    const store::LogSlots slots = store::ReadLogSlots(refusing, 200);
    ASSERT_EQ(slots.present.size(), 2u);
    EXPECT_EQ(slots.present[0].session.slot, 0);
    EXPECT_EQ(slots.present[1].session.slot, 3);
    EXPECT_FALSE(slots.present[1].repeatsPrevious);
    EXPECT_EQ(slots.stopSlot, 4);
    EXPECT_FALSE(slots.complete);
}

TEST(LogSlotsTest, AFullLogGivesTheOldestSessionsSlotToANewOne) {
    const std::map<std::string, RegValue> values{
        {store::LoginValueName(0), RegValue::Double(Login)},
        {store::LoginValueName(1), RegValue::Double(Login - 2)},
        {store::LoginValueName(2), RegValue::Double(Login - 1)},
        {store::LoginValueName(3), RegValue::Double(Login - 3)}, // beyond the limit
    };
    const store::SlotValues get = [&](const std::string& name, bool&) {
        const auto found = values.find(name);
        return found == values.end() ? std::nullopt : std::optional<RegValue>(found->second);
    };
    const store::LogSlots slots = store::ReadLogSlots(get, 3);
    EXPECT_EQ(slots.present.size(), 3u);
    EXPECT_EQ(slots.stopSlot, 1);
    EXPECT_TRUE(slots.complete);
    EXPECT_EQ(store::ReadLogSlots(get, 0).present.size(), 1u); // at least one slot
}

} // namespace
