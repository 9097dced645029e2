/*
 * Names the values that make up a log slot and reads slots back through a SlotValues callable,
 * which marks a refused read with a flag instead of throwing. ReadSlot fills one StoredSession and
 * classes the slot as Missing, Skipped or Present. ReadLogSlots walks slots from 0 with it, marks
 * repeated logins, tracks whether any read failed, and picks stopSlot, the slot a new session
 * takes. WriteSlotUtc and ReadSlotUtc handle the optional UTC instants beside a slot's local
 * date-times.
 */
#include "LogSlots.h"

#include "RegistryKeys.h"
#include "core/SessionRow.h"
#include "core/UtcInstant.h"
#include "platform/Registry.h"

#include <algorithm>
#include <exception>

namespace horavex::store {

using core::TDateTime;
using platform::Registry;
using platform::RegValue;

std::string LoginValueName(int slot) {
    return "Log " + std::to_string(slot);
}
std::string UserValueName(int slot) {
    return LoginValueName(slot) + " user";
}
std::string LogoutValueName(int slot) {
    return LoginValueName(slot) + "+";
}
std::string SafeModeValueName(int slot) {
    return LoginValueName(slot) + "!";
}
std::string BootValueName(int slot) {
    return LoginValueName(slot) + " boot";
}
std::string LoginUtcValueName(int slot) {
    return LoginValueName(slot) + " login UTC";
}
std::string LogoutUtcValueName(int slot) {
    return LoginValueName(slot) + " logout UTC";
}

// An instant without a value leaves whatever the store already holds under that name; nothing is
// deleted here.
void WriteSlotUtc(Registry& registry, int slot, const SlotUtc& utc) {
    if (utc.login) {
        registry.writeValue(LogKey, LoginUtcValueName(slot),
                            RegValue::String(core::UtcInstantText(*utc.login)));
    }
    if (utc.logout) {
        registry.writeValue(LogKey, LogoutUtcValueName(slot),
                            RegValue::String(core::UtcInstantText(*utc.logout)));
    }
}

// A missing value, one of another type, or text that does not parse all read as no instant.
SlotUtc ReadSlotUtc(const Registry& registry, int slot) {
    auto read = [&](const std::string& name) -> std::optional<std::int64_t> {
        const auto value = registry.readValue(LogKey, name);
        const auto text = value ? value->asString() : std::nullopt;
        return text ? core::ParseUtcInstant(*text) : std::nullopt;
    };
    return {read(LoginUtcValueName(slot)), read(LogoutUtcValueName(slot))};
}

SlotValues SlotValuesOf(const Registry& registry) {
    return [&registry](const std::string& name, bool& failed) -> std::optional<RegValue> {
        // Only errors derived from std::exception become `failed`; a missing value still returns
        // nothing with `failed` untouched.
        try {
            return registry.readValue(LogKey, name);
        } catch (const std::exception&) {
            failed = true;
            return std::nullopt;
        }
    };
}

SlotState ReadSlot(const SlotValues& values, int slot, StoredSession& session, bool& failed) {
    // The session is reset first, so a slot that returns early carries no data from an earlier
    // call.
    session = StoredSession{{}, slot, {}, {}};
    const auto login = values(LoginValueName(slot), failed);
    if (!login) {
        // A refused login read counts as Skipped, not Missing, so the walk goes on past it instead
        // of ending the log there.
        return failed ? SlotState::Skipped : SlotState::Missing;
    }
    const auto date = login->asDouble();
    if (!date || !core::IsSessionDate(*date)) {
        return SlotState::Skipped;
    }
    core::Log& entry = session.entry;
    entry.Login = *date;
    if (const auto boot = values(BootValueName(slot), failed)) {
        session.bootId = boot->asString().value_or(std::string());
    }
    // Reads through this lambda ignore refusals, so a refused instant or end reads as missing and
    // does not mark the walk incomplete.
    auto optional = [&](const std::string& name) {
        bool ignored = false;
        return values(name, ignored);
    };
    auto instant = [&](const std::string& name) -> std::optional<std::int64_t> {
        const auto value = optional(name);
        const auto text = value ? value->asString() : std::nullopt;
        return text ? core::ParseUtcInstant(*text) : std::nullopt;
    };
    auto dateTime = [&](const std::string& name) -> std::optional<TDateTime> {
        const auto value = optional(name);
        return value ? value->asDouble() : std::nullopt;
    };
    session.utc.login = instant(LoginUtcValueName(slot));
    if (const auto user = values(UserValueName(slot), failed)) {
        const auto text = user->asString();
        if (!text) {
            return SlotState::Present; // a mistyped user value also hides the slot's end
        }
        entry.UserName = *text;
    }
    // A "+" logout wins over a "!" stamp when both exist; only the stamp marks the entry as a
    // crash.
    if (const auto logout = dateTime(LogoutValueName(slot))) {
        entry.Logout = *logout;
    } else if (const auto stamp = dateTime(SafeModeValueName(slot))) {
        entry.Logout = *stamp;
        entry.Crash = true;
    } else {
        return SlotState::Present; // no end, so no instant of it
    }
    session.utc.logout = instant(LogoutUtcValueName(slot));
    return SlotState::Present;
}

LogSlots ReadLogSlots(const SlotValues& values, std::uint16_t maxLogSize) {
    LogSlots slots;
    // A maxLogSize of 0 counts as 1, so slot 0 is always read; with 3, the walk ends after slot 2
    // at the latest.
    const int lastSlot = static_cast<int>(std::max<std::uint16_t>(maxLogSize, 1)) - 1;
    for (int slot = 0;; ++slot) {
        LogSlots::Slot one;
        bool failed = false;
        const SlotState state = ReadSlot(values, slot, one.session, failed);
        // Once any read fails, complete stays false for the rest of the walk.
        slots.complete = slots.complete && !failed;
        // Updated on every step, so the walk leaves it at the first missing slot or at the last
        // slot read.
        slots.stopSlot = slot;
        if (state == SlotState::Present) {
            // Only a present slot directly before counts: equal logins in slots 4 and 6, with 5
            // skipped, are no repeat.
            one.repeatsPrevious =
                !slots.present.empty() && slots.present.back().session.slot == slot - 1 &&
                slots.present.back().session.entry.Login == one.session.entry.Login;
            slots.present.push_back(std::move(one));
        }
        // A missing login ends the log; a skipped one does not: the slots after it still belong
        // to the log.
        if (state == SlotState::Missing || slot >= lastSlot) {
            break;
        }
    }
    // A full log: a new session takes the slot of the oldest one, which a trim to the limit
    // drops anyway (the last slot, after a write-back's date order).
    if (!slots.present.empty() && slots.present.back().session.slot == lastSlot) {
        // On equal logins min_element returns the first, so the lowest of those slots is taken.
        const auto oldest = std::min_element(
            slots.present.begin(), slots.present.end(), [](const auto& a, const auto& b) {
                return a.session.entry.Login < b.session.entry.Login;
            });
        slots.stopSlot = oldest->session.slot;
    }
    return slots;
}

} // namespace horavex::store
