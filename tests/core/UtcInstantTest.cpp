/*
 * Checks the conversion between signed Unix seconds and UTC text ending in Z, in both directions,
 * and the UTC offset that a local TDateTime reading has at a given instant.
 */
#include "core/UtcInstant.h"
#include "Dates.h"

#include <gtest/gtest.h>

namespace horavex::core {
namespace {

TEST(UtcInstantTest, TextAndBack) {
    struct Case {
        std::int64_t seconds;
        const char* text;
    };
    const Case cases[] = {
        {0, "1970-01-01T00:00:00Z"},
        {-1, "1969-12-31T23:59:59Z"},
        {951782400, "2000-02-29T00:00:00Z"},
        {1792891200, "2026-10-25T01:20:00Z"},
        {-62135596800, "0001-01-01T00:00:00Z"},
        {253402300799, "9999-12-31T23:59:59Z"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UtcInstantText(c.seconds), c.text);
        EXPECT_EQ(ParseUtcInstant(c.text), c.seconds) << c.text;
    }
    // One second past the last case, 9999-12-31T23:59:59Z, gives an empty text.
    EXPECT_EQ(UtcInstantText(253402300800), "");
    for (const char* bad : {"", "2026-10-25T01:20:00", "2026-10-25T01:20:00+00:00",
                            "2026-02-29T00:00:00Z", "2026-13-01T00:00:00Z", "2026-10-25 01:20:00Z",
                            "2026-10-25T24:00:00Z", "2026-1a-25T01:20:00Z"}) {
        // Rejected inputs include a missing or non-Z zone, 29 February in a non-leap year, month
        // 13, hour 24, a space separator and a non-digit.
        EXPECT_FALSE(ParseUtcInstant(bad)) << bad;
    }
}

TEST(UtcInstantTest, OffsetOfALocalReadingAtAnInstant) {
    using testsupport::At;
    // 02:40 on 25 October 2026 in Berlin happens twice: at 00:40 and at 01:40 UTC.
    EXPECT_EQ(UtcOffsetAt(At(2026, 10, 25, 2, 40), 1792888800), 7200);
    // The same local 02:40 gives 7200 or 3600 depending on which UTC second it is paired with.
    EXPECT_EQ(UtcOffsetAt(At(2026, 10, 25, 2, 40), 1792892400), 3600);
    // Offsets west of UTC come out negative.
    EXPECT_EQ(UtcOffsetAt(At(2026, 1, 1, 0, 0), 1767225600 + 18000), -18000);
}

} // namespace
} // namespace horavex::core
