#include "core/RunAwayButton.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <set>

namespace horavex::core::runaway {
namespace {

using D = Direction;

struct MoveCase {
    Spot from;
    Draw draw;
    Spot to;
};

void PrintTo(const MoveCase& c, std::ostream* out) {
    *out << "(" << c.from.left << "," << c.from.top << ") way "
         << static_cast<int>(c.draw.direction) << " by " << c.draw.step;
}

class MoveTest : public testing::TestWithParam<MoveCase> {};

TEST_P(MoveTest, MovesOnlyWithinTheLimits) {
    const MoveCase& c = GetParam();
    EXPECT_EQ(Move(c.from, c.draw), c.to);
}

INSTANTIATE_TEST_SUITE_P(
    Table, MoveTest,
    testing::Values(
        // From the design place, each way.
        MoveCase{{62, 128}, {D::Left, 10}, {52, 128}}, MoveCase{{62, 128}, {D::Up, 27}, {62, 101}},
        MoveCase{{62, 128}, {D::Right, 29}, {91, 128}},
        MoveCase{{62, 128}, {D::Down, 29}, {62, 157}},
        // Exactly onto each limit.
        MoveCase{{13, 120}, {D::Left, 10}, {3, 120}}, MoveCase{{40, 111}, {D::Up, 10}, {40, 101}},
        MoveCase{{113, 120}, {D::Right, 10}, {123, 120}},
        MoveCase{{40, 148}, {D::Down, 10}, {40, 158}},
        // One past a limit: refused, not clamped.
        MoveCase{{13, 120}, {D::Left, 11}, {13, 120}}, MoveCase{{40, 111}, {D::Up, 11}, {40, 111}},
        MoveCase{{113, 120}, {D::Right, 11}, {113, 120}},
        MoveCase{{40, 148}, {D::Down, 11}, {40, 148}},
        // A step of 0 stays, even on a limit.
        MoveCase{{3, 158}, {D::Left, 0}, {3, 158}},
        MoveCase{{123, 101}, {D::Right, 0}, {123, 101}}));

TEST(DrawMoveTest, TheSameSeedDrawsTheSameAndEverySeedDrawsInRange) {
    std::set<int> directions;
    std::set<int> steps;
    for (std::uint32_t seed = 0; seed < 86'400'000; seed += 7'919) {
        const Draw draw = DrawMove(seed);
        const Draw again = DrawMove(seed);
        ASSERT_EQ(draw.direction, again.direction);
        ASSERT_EQ(draw.step, again.step);
        ASSERT_GE(draw.step, 0);
        ASSERT_LE(draw.step, MaxStep);
        directions.insert(static_cast<int>(draw.direction));
        steps.insert(draw.step);
    }
    // Every way and every step turns up over a day's seeds.
    EXPECT_EQ(directions, (std::set<int>{0, 1, 2, 3}));
    EXPECT_EQ(steps.size(), static_cast<std::size_t>(MaxStep + 1));
}

// Pointer moves come some milliseconds apart: the seeds of such moves must still walk the
// button all over its area rather than back and forth.
TEST(DrawMoveTest, AWalkOfManyMovesNeverLeavesTheArea) {
    Spot spot{62, 128};
    std::set<std::pair<int, int>> seen;
    int moved = 0;
    for (std::uint32_t seed = 36'000'000; seed < 36'000'000 + 20'000 * 10; seed += 10) {
        const Spot before = spot;
        spot = Move(spot, DrawMove(seed));
        moved += spot == before ? 0 : 1;
        ASSERT_GE(spot.left, MinLeft);
        ASSERT_LE(spot.left, MaxLeft);
        ASSERT_GE(spot.top, MinTop);
        ASSERT_LE(spot.top, MaxTop);
        seen.insert({spot.left, spot.top});
    }
    // The button really wanders.
    EXPECT_GT(seen.size(), 1000u);
    EXPECT_GT(moved, 20'000 / 2);
}

} // namespace
} // namespace horavex::core::runaway
