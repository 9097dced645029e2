#include "RunAwayButton.h"

#include <random>

namespace horavex::core::runaway {

Draw DrawMove(std::uint32_t seed) {
    // mt19937's sequence is fixed by the standard, so a seed draws the same everywhere, and its
    // seeding mixes the bits: the seeds of successive milliseconds give unrelated draws (with a
    // plain linear congruential generator the first draw's low bits would just rotate).
    std::mt19937 generator(seed);
    const auto direction = static_cast<int>(generator() % 4);
    const auto step = static_cast<int>(generator() % (MaxStep + 1));
    return {static_cast<Direction>(direction), step};
}

Spot Move(Spot from, Draw draw) {
    Spot to = from;
    switch (draw.direction) {
    case Direction::Left:
        to.left -= draw.step;
        return to.left >= MinLeft ? to : from;
    case Direction::Up:
        to.top -= draw.step;
        return to.top >= MinTop ? to : from;
    case Direction::Right:
        to.left += draw.step;
        return to.left <= MaxLeft ? to : from;
    case Direction::Down:
        to.top += draw.step;
        return to.top <= MaxTop ? to : from;
    }
    return from;
}

} // namespace horavex::core::runaway
