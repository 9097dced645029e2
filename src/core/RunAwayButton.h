#pragma once

#include <cstdint>

namespace horavex::core {

// The about box's OK button, which steps away from the pointer: each time the pointer moves over
// it (or over the area around it), a direction and a step are drawn and the button moves by
// them when it stays inside its area. The generator is seeded anew before each draw, so moves in
// the same millisecond repeat the same draw.
namespace runaway {

// Where the button's top-left may go (the button is 68 x 23 and stays in the area 1..194 wide,
// 101..181 high around its design place).
inline constexpr int MinLeft = 3;
inline constexpr int MaxLeft = 123;
inline constexpr int MinTop = 101;
inline constexpr int MaxTop = 158;
inline constexpr int MaxStep = 29;

enum class Direction { Left = 0, Up = 1, Right = 2, Down = 3 };

struct Spot {
    int left = 0;
    int top = 0;
    friend bool operator==(const Spot&, const Spot&) = default;
};

struct Draw {
    Direction direction = Direction::Left;
    int step = 0; // 0 to MaxStep
};

// A direction, then a step, from a generator seeded with `seed` (the milliseconds since
// midnight): the same seed always gives the same draw.
Draw DrawMove(std::uint32_t seed);

// The button's place after `draw`: moved when the new place keeps within the limits, else where
// it was.
Spot Move(Spot from, Draw draw);

} // namespace runaway

} // namespace horavex::core
