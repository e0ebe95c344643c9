// Plain Xlib, apart from JUCE: its names clash with X11's macros.
#include "ScreenCapture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace testing_support
{
// Opens a display connection of its own on each call and closes it on every path. The result is
// empty when there is no display, when the size is not positive, or when XGetImage returns no
// image.
std::vector<std::uint32_t> captureScreenArea(int x, int y, int width, int height)
{
    std::vector<std::uint32_t> pixels;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr || width <= 0 || height <= 0)
    {
        if (display != nullptr)
            XCloseDisplay(display);
        return pixels;
    }

    // The root window's image holds what every window over it shows.
    XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (image != nullptr)
    {
        // Scales one channel to 0..255. The shift finds the mask's lowest set bit. For example, a
        // 5-bit red mask 0xf800 gives shift 11 and maximum 31, so a raw 31 becomes 255 and a raw
        // 16 becomes 131.
        const auto channel = [](unsigned long pixel, unsigned long mask)
        {
            // A zero mask gives 0, which also keeps the shift loop from running forever.
            if (mask == 0)
                return 0u;
            int shift = 0;
            while (((mask >> shift) & 1ul) == 0)
                ++shift;
            const unsigned long maximum = mask >> shift;
            return static_cast<unsigned>(((pixel & mask) >> shift) * 255ul / maximum);
        };
        pixels.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
        for (int row = 0; row < height; ++row)
            for (int column = 0; column < width; ++column)
            {
                const unsigned long pixel = XGetPixel(image, column, row);
                // Packs the pixel as 0xAARRGGBB with full alpha, row by row, filling exactly the
                // width*height entries reserved above.
                pixels.push_back(0xff000000u | channel(pixel, image->red_mask) << 16 |
                                 channel(pixel, image->green_mask) << 8 | channel(pixel, image->blue_mask));
            }
        XDestroyImage(image);
    }
    XCloseDisplay(display);
    return pixels;
}
} // namespace testing_support
