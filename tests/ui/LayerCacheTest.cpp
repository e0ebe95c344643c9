/*
 * Checks that LayerCache, given a size and a drawing callback, paints the same pixels as drawing
 * straight onto the target, and calls the callback only when the size changes. One test walks a
 * sequence of sizes and compares each cached paint with a direct paint. It then repaints a clipped
 * strip with a callback that draws nothing, to show the kept layer supplies those pixels.
 */
#include "tests/ui/UiTestEnvironment.h"
#include "ui/InterfaceImages.h"
#include "ui/LayerCache.h"

#include <gtest/gtest.h>

namespace tessel
{
namespace
{
// Compares packed ARGB so alpha counts too; ASSERT_EQ leaves this helper at the first differing
// pixel and prints its coordinates.
void expectSamePixels(const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            ASSERT_EQ(a.getPixelAt(x, y).getARGB(), b.getPixelAt(x, y).getARGB()) << x << ", " << y;
}

/** The main window's background: a dark fill and the background picture at 87 %, scaled to fill. */
void drawBackground(juce::Graphics& g, int width, int height)
{
    // Static, so the picture is loaded once and shared by the direct and cached paints.
    static const auto picture = getInterfaceImage("OstrelPC_GUI_Main_Sample_Bg.png");
    g.fillAll(juce::Colour(0xff0d1117));
    g.setOpacity(0.87f);
    g.drawImage(picture, juce::Rectangle<int>(width, height).toFloat(), juce::RectanglePlacement::fillDestination);
}

TEST(LayerCache, DrawsThePixelsOfDrawingDirectlyAndRendersOncePerSize)
{
    LayerCache cache;
    int renders = 0;
    // The sizes 320x200, 320x200, 517x301 and 320x200 should give three renders: the first, the
    // change to 517x301 and the change back; the repeat is served from the kept layer.
    for (const auto& [w, h] : {std::pair{320, 200}, {320, 200}, {517, 301}, {320, 200}})
    {
        SCOPED_TRACE(juce::String(w) + " x " + juce::String(h));
        juce::Image direct(juce::Image::ARGB, w, h, true);
        juce::Image kept(juce::Image::ARGB, w, h, true);
        {
            juce::Graphics g(direct);
            drawBackground(g, w, h);
        }
        {
            juce::Graphics g(kept);
            cache.draw(g, w, h,
                       [&, w = w, h = h](juce::Graphics& layer)
                       {
                           ++renders;
                           drawBackground(layer, w, h);
                       });
        }
        expectSamePixels(kept, direct, {w, h});

        // A strip repainted alone, as a meter's tick repaints a part of the window, shows the same
        // pixels as the whole.
        juce::Image strip(juce::Image::ARGB, w, h, true);
        {
            juce::Graphics g(strip);
            g.reduceClipRegion(37, 51, 23, 71);
            // This callback draws nothing, so matching pixels must come from the kept layer; a
            // call would also push renders past 3.
            cache.draw(g, w, h, [&](juce::Graphics&) { ++renders; });
        }
        expectSamePixels(strip, direct, {37, 51, 23, 71});
    }
    EXPECT_EQ(renders, 3);
}
} // namespace
} // namespace tessel
