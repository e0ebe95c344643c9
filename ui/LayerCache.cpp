/*
 * Keeps a rendered picture of a layer and redraws it only when needed. LayerCache::draw runs the
 * caller's render function when the size, the physical scale or the picture's validity change, and
 * otherwise only copies the picture. CachedDrawableImage::paint gives LayerCache a picture of the
 * drawable in its parent's coordinates. It invalidates that picture when the transform, pixel
 * data, overlay colour or opacity differ from those it was made with.
 */
#include "ui/LayerCache.h"

#include <cmath>

namespace tessel
{
void LayerCache::draw(juce::Graphics& g, int width, int height,
                      const std::function<void(juce::Graphics&)>& render)
{
    // An empty area has nothing to show, and returning here also keeps the divisions by width and
    // height below from dividing by zero.
    if (width <= 0 || height <= 0)
        return;

    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();

    if (!picture.isValid() || width != pictureWidth || height != pictureHeight || scale != pictureScale)
    {
        // Example: a 100 x 40 area at physical scale 1.5 gives a 150 x 60 picture, and the
        // transform below scales by 1.5 each way, so render still draws in the area's own units.
        const int pixelWidth = juce::jmax(1, juce::roundToInt((float)width * scale));
        const int pixelHeight = juce::jmax(1, juce::roundToInt((float)height * scale));
        picture = juce::Image(juce::Image::ARGB, pixelWidth, pixelHeight, true);
        {
            // The inner scope closes pictureGraphics before the picture is copied below.
            juce::Graphics pictureGraphics(picture);
            pictureGraphics.addTransform(juce::AffineTransform::scale((float)pixelWidth / (float)width,
                                                                      (float)pixelHeight / (float)height));
            render(pictureGraphics);
        }
        pictureWidth = width;
        pictureHeight = height;
        pictureScale = scale;
    }

    // The save state restores the caller's opacity after the forced full opacity; the picture's
    // own alpha already holds the layer's transparency.
    const juce::Graphics::ScopedSaveState state(g);
    g.setOpacity(1.0f);
    // At scale 1 the picture matches the area and is copied as it is; otherwise the transform
    // undoes the picture's scale, so the context's physical scale maps it back onto the area.
    if (picture.getWidth() == width && picture.getHeight() == height)
        g.drawImageAt(picture, 0, 0);
    else
        g.drawImageTransformed(picture,
                               juce::AffineTransform::scale((float)width / (float)picture.getWidth(),
                                                            (float)height / (float)picture.getHeight()));
}
void CachedDrawableImage::paint(juce::Graphics& g)
{
    auto* parent = getParentComponent();
    // Local coordinates to the parent's: JUCE places a child at its position, then transforms it.
    const auto toParent =
        juce::AffineTransform::translation((float)getX(), (float)getY()).followedBy(getTransform());

    // A singular transform cannot be inverted for the step below, and without a parent there is no
    // area to cache into, so these cases paint directly.
    if (parent == nullptr || toParent.isSingularity())
    {
        juce::DrawableImage::paint(g);
        return;
    }

    // Images are compared by their pixel data pointer, so a new image of the same size still
    // counts as a change.
    if (toParent != madeWith || getImage().getPixelData() != madeFrom || getOverlayColour() != madeIn ||
        getOpacity() != madeAtOpacity)
    {
        cache.invalidate();
        madeWith = toParent;
        madeFrom = getImage().getPixelData();
        madeIn = getOverlayColour();
        madeAtOpacity = getOpacity();
    }

    const juce::Graphics::ScopedSaveState state(g);
    // The cache works in the parent's coordinates: the inverse transform takes g from this
    // drawable's local space back to the parent's, and the picture covers the whole parent.
    g.addTransform(toParent.inverted());
    cache.draw(g, parent->getWidth(), parent->getHeight(),
               [this, toParent](juce::Graphics& layer)
               {
                   // Inside the picture the transform is applied again, so the drawable lands
                   // where it sits in its parent.
                   layer.addTransform(toParent);
                   juce::DrawableImage::paint(layer);
               });
}
} // namespace tessel
