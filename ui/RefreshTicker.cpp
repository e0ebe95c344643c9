#include "ui/RefreshTicker.h"

namespace tessel
{
RefreshTicker::RefreshTicker(juce::Component& component, std::function<void()> callback)
    : owner(component), tick(std::move(callback)), verticalBlankAttachment(&component, [this] { verticalBlank(); })
{
    owner.addComponentListener(this);
    followPeer();
}

RefreshTicker::~RefreshTicker()
{
    stopTimer();
    owner.removeComponentListener(this);
}

void RefreshTicker::timerCallback()
{
    // A window taken off the desktop tells its children nothing: this timer, slow while the
    // vertical blank ticks, notices and takes over.
    if (owner.getPeer() != nullptr)
    {
        followPeer();
        return;
    }
    followPeer();
    tick();
}

void RefreshTicker::componentParentHierarchyChanged(juce::Component&)
{
    followPeer();
}

void RefreshTicker::followPeer()
{
    // On the desktop the window's vertical blank drives the calls; off it, a timer of our own.
    const int interval = owner.getPeer() != nullptr ? watchIntervalMs : intervalMs;
    if (getTimerInterval() != interval)
        startTimer(interval);
}

void RefreshTicker::verticalBlank()
{
    const double now = juce::Time::getMillisecondCounterHiRes();

    if (now < due)
        return;

    // Keep the average rhythm on a coarser vertical blank; start afresh after a pause.
    due = now - due < intervalMs ? due + intervalMs : now + intervalMs;
    tick();
}
} // namespace tessel
