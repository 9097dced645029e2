/*
 * Checks that BootsOfRecords groups boot, shutdown, login and other records into boots and counts
 * the records whose time falls outside the boot they follow. Each expected boot gives its start,
 * its end, a flag that is true only where a shutdown closed it, and a user.
 */
#include "core/BootTimeline.h"

#include <gtest/gtest.h>

namespace horavex::core {
namespace {

using Kind = BootEvent::Kind;

TEST(BootTimelineTest, RecordsPlaceTheirBootOnlyWithinItsTime) {
    // Returns true for every string passed in, so each case depends on its records alone.
    const auto anyone = [](const std::string&) { return true; };
    struct Case {
        const char* name;
        std::vector<BootEvent> events;
        std::vector<TimelineBoot> boots;
        std::size_t outOfPlace;
    };
    // In the third case, the record at 250 lies past the next boot's start of 200 and the login at
    // 1500 lies past now (1000), so both count as out of place and the first boot ends at 120.
    const Case cases[] = {
        {"records before the first boot belong to a boot not held: skipped, not counted",
         {{Kind::Login, 50, "old"},
          {Kind::Boot, 100, ""},
          {Kind::Other, 100, ""},
          {Kind::Login, 110, "ann"},
          {Kind::Other, 150, ""}},
         {{100, 150, false, "ann"}},
         0},
        {"a shutdown out of place does not end the boot",
         {{Kind::Boot, 100, ""},
          {Kind::Shutdown, 90, ""},
          {Kind::Other, 140, ""},
          {Kind::Shutdown, 160, ""},
          {Kind::Other, 170, ""},
          {Kind::Boot, 200, ""}},
         {{100, 160, true, ""}, {200, 200, false, ""}},
         1},
        {"after the next boot's start, or after now",
         {{Kind::Boot, 100, ""},
          {Kind::Other, 250, ""},
          {Kind::Other, 120, ""},
          {Kind::Boot, 200, ""},
          {Kind::Login, 1500, "bob"},
          {Kind::Other, 300, ""}},
         {{100, 120, false, ""}, {200, 300, false, ""}},
         2},
        {"a next boot recorded before this one sets no limit",
         {{Kind::Boot, 100, ""},
          {Kind::Other, 180, ""},
          {Kind::Boot, 50, ""},
          {Kind::Other, 60, ""}},
         {{100, 180, false, ""}, {50, 60, false, ""}},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 1000 is the current time that no record in a boot may pass.
        const Timeline timeline = BootsOfRecords(c.events, 1000, anyone);
        EXPECT_EQ(timeline.boots, c.boots);
        EXPECT_EQ(timeline.outOfPlace, c.outOfPlace);
    }
}

} // namespace
} // namespace horavex::core
