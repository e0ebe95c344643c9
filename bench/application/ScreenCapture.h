#pragma once

#include <cstdint>
#include <vector>

namespace testing_support
{
/** The pixels of an area of the X screen as they are shown (every window over it included), row by
    row as 0xAARRGGBB with full alpha; empty when there is no display or the area is not on it. */
std::vector<std::uint32_t> captureScreenArea(int x, int y, int width, int height);
} // namespace testing_support
