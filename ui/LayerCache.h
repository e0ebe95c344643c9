#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tessel
{
/** A layer that looks the same until its component is resized (a background, a frame, a scale),
    drawn once per size into a picture of the screen's own pixels and afterwards only copied.

    The picture is drawn by the same calls that would draw the layer directly, at the graphics
    context's physical scale, so copying it gives the pixels drawing would give, at a fraction of
    the cost of scaling pictures on every repaint. Message thread only. */
class LayerCache
{
public:
    /** Draws the layer at (0, 0) of a width x height area of g. `render` draws the layer in those
        coordinates; it runs only when the size or the physical scale differ from the picture's, or
        after invalidate(). */
    void draw(juce::Graphics& g, int width, int height, const std::function<void(juce::Graphics&)>& render);

    /** The next draw renders the layer again. */
    void invalidate() noexcept { picture = {}; }

    /** Whether a picture is held (for tests). */
    bool isValid() const noexcept { return picture.isValid(); }

private:
    juce::Image picture;
    int pictureWidth = 0;
    int pictureHeight = 0;
    float pictureScale = 0.0f;
};

/** A drawable image that keeps a picture of how it looks in its parent and draws that picture on
    later repaints, so that a scaled or tinted image costs a copy instead of a resampling each time.
    The picture is made again when the drawable's transform or position, its image, overlay colour
    or opacity, or the parent's size change. */
class CachedDrawableImage : public juce::DrawableImage
{
public:
    void paint(juce::Graphics& g) override;

private:
    LayerCache cache;
    juce::AffineTransform madeWith;
    const juce::ImagePixelData* madeFrom = nullptr;
    juce::Colour madeIn;
    float madeAtOpacity = -1.0f;
};
} // namespace tessel
