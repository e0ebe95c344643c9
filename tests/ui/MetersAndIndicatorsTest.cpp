/*
 * Tests the level meter, the ducking indicators and the signal-flow layers against real processors
 * held in a TestChain. Most tests first feed a signal into a node and then pump the message loop,
 * so that the components' timers read the new processor state before the checks run. The meter
 * tests cover four things: the mapping from decibels to fill level, following a processor, how the
 * bar is drawn, and repainting only the changed rows. The ducking tests compare ripple colour and
 * dot opacity with the chosen mode, the voice and the enabled state. The signal-flow tests cover
 * pulse opacities, the bypass image swap and the layout.
 */
#include "processors/DuckingProcessor.h"
#include "support/JuceTestEnvironment.h"
#include "tests/ui/TestChain.h"
#include "tests/ui/UiTestEnvironment.h"
#include "ui/DuckingUI.h"
#include "ui/InterfaceImages.h"
#include "ui/LevelMeter.h"
#include "ui/Palette.h"
#include "ui/SignalFlowUI.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tessel
{
namespace
{
using test::constantSignal;
using test::TestChain;
using testing_support::runMessageLoop;

float decibelsToReading(float dB)
{
    return std::pow(10.0f, dB / 20.0f);
}

// The expected levels follow (dB + 65) / 77, clamped to [0, 1]. A reading of 1 is 0 dB and gives
// 65/77, and 0.1 is -20 dB and gives 45/77. Zero and negative readings have no decibel value, and
// they must come out empty rather than as NaN.
TEST(LevelMeter, MapsTheReadingInDecibelsLinearlyFromMinus65ToPlus12)
{
    const struct
    {
        const char* name;
        float reading;
        float level;
    } cases[] = {
        {"0 dB fills 65/77", 1.0f, 65.0f / 77.0f},
        {"+12 dB is full", decibelsToReading(12.0f), 1.0f},
        {"+20 dB stays full", 10.0f, 1.0f},
        {"-65 dB is empty", decibelsToReading(-65.0f), 0.0f},
        {"-80 dB is empty", decibelsToReading(-80.0f), 0.0f},
        {"-20 dB", 0.1f, 45.0f / 77.0f},
        {"silence", 0.0f, 0.0f},
        {"a negative reading", -0.5f, 0.0f},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(LevelMeter::levelForReading(c.reading, -65.0f, 12.0f), c.level, 1e-5f);
    }
}

// The update callback stands in for the meter's timer tick. lastReading is captured by reference,
// and updateFromProcessor also reports the raw reading through it.
TEST(LevelMeter, FollowsTheProcessorEveryTickAndIgnoresAnEmptyNode)
{
    TestChain chain;
    LevelMeter meter;
    float lastReading = 0.0f;
    meter.setUpdateCallback([&]
                            { meter.updateFromProcessor(TestChain::of(chain.inputMeterNode), lastReading); });

    auto full = constantSignal(1, 4000, 1.0f);
    // A constant 1.0 signal makes the input meter read exactly 1.0, which is 0 dB, so the level
    // should settle at 65/77.
    chain.feed(chain.inputMeterNode, full);
    runMessageLoop(150);
    EXPECT_NEAR(meter.getLevel(), 65.0f / 77.0f, 1e-5f);
    EXPECT_EQ(lastReading, 1.0f);

    // A constant 0.1 signal is -20 dB, which is 45/77. The looser tolerance leaves room for the
    // meter's own smoothing or rounding.
    auto quiet = constantSignal(1, 4000, 0.1f);
    chain.feed(chain.inputMeterNode, quiet);
    runMessageLoop(150);
    EXPECT_NEAR(meter.getLevel(), 45.0f / 77.0f, 1e-4f);

    // A node that is empty (or holds another processor) leaves the meter as it is.
    meter.setUpdateCallback([&] { meter.updateFromProcessor(TestChain::of(chain.emptyNode), lastReading); });
    runMessageLoop(100);
    // The mixer node holds a MixerProcessor rather than a level meter processor, so this is the
    // "another processor" case. The level must still be the one from the quiet signal.
    meter.setUpdateCallback([&] { meter.updateFromProcessor(TestChain::of(chain.mixerNode), lastReading); });
    runMessageLoop(100);
    EXPECT_NEAR(meter.getLevel(), 45.0f / 77.0f, 1e-4f);
}

TEST(LevelMeter, BarGrowsFromTheBottomUnderTheScale)
{
    LevelMeter meter;
    // The comparisons below read the fill picture at the same coordinates as the meter, so the
    // meter is laid out at this size.
    meter.setBounds(0, 0, 151, 530);
    meter.scale.setVisible(false); // the bar alone

    meter.setLevel(0.0f);
    // At level 0 the bar draws no visible pixel at all.
    EXPECT_EQ(test::countVisiblePixels(test::renderComponent(meter)), 0);

    meter.setLevel(0.5f);
    const auto half = test::renderComponent(meter);
    // Counts the opaque pixels above and below row 265, the meter's vertical middle.
    int visibleTop = 0, visibleBottom = 0;
    for (int y = 0; y < 530; ++y)
        for (int x = 0; x < 151; ++x)
            if (half.getPixelAt(x, y).getAlpha() > 0)
                ++(y < 265 ? visibleTop : visibleBottom);
    // The lower half of the (segmented) fill picture, pixel for pixel.
    const auto fillPicture = getInterfaceImage("level_meter_max_gradient.png");
    // Counts the opaque pixels in the picture's lower half. At half level the bar must cover about
    // the same number, within 2% (pictureBottom / 50), and nothing above the middle.
    int pictureBottom = 0;
    for (int y = 265; y < 530; ++y)
        for (int x = 0; x < 151; ++x)
            if (fillPicture.getPixelAt(x, y).getAlpha() > 0)
                ++pictureBottom;
    EXPECT_EQ(visibleTop, 0);
    EXPECT_NEAR(visibleBottom, pictureBottom, pictureBottom / 50);

    // At full level the bar is the fill picture itself, untinted.
    meter.setLevel(1.0f);
    const auto image = test::renderComponent(meter);
    const auto fill = getInterfaceImage("level_meter_max_gradient.png");
    // Samples the top, the middle and the bottom of the centre column, allowing a colour
    // difference of up to 4.
    for (const auto& p : {juce::Point<int>(75, 10), juce::Point<int>(75, 265), juce::Point<int>(75, 520)})
        EXPECT_TRUE(test::near(image.getPixelAt(p.x, p.y), fill.getPixelAt(p.x, p.y), 4)) << p.toString();
}

/** Keeps the areas a component asks to have repainted (a component hands them to its own cached
    image first). */
struct RepaintRecorder : juce::CachedComponentImage
{
    // Paints nothing, so the recorder only collects the repaint areas.
    void paint(juce::Graphics&) override {}
    bool invalidateAll() override
    {
        // A full invalidation is recorded as a 1048576-pixel square, so it shows up as far taller
        // than any expected row count.
        areas.add(juce::Rectangle<int>(0, 0, 1 << 20, 1 << 20));
        return true;
    }
    bool invalidate(const juce::Rectangle<int>& area) override
    {
        areas.add(area);
        return true;
    }
    void releaseResources() override {}

    juce::RectangleList<int> areas;
};

// With the meter 300 rows high, the expected count is the change in the rounded bar top. The first
// step goes from 0 to 150 rows. From 0.62 (186) to 0.1 (30) is 156 rows. 0.001 gives 0.3 of a row,
// which rounds to 0, so nothing is repainted after level 0.
TEST(LevelMeter, ANewLevelRepaintsOnlyTheRowsThatChange)
{
    LevelMeter meter;
    meter.setBounds(0, 0, 60, 300);
    meter.setVisible(true);
    auto* recorder = new RepaintRecorder; // the meter owns it
    meter.setCachedComponentImage(recorder);
    // The first full render. Each step patches it with only the requested areas.
    auto shown = test::renderComponent(meter);

    struct Step
    {
        float level;
        int rows; // rows between the old and the new top of the bar
    };
    for (const Step step : {Step{0.5f, 150}, {0.62f, 36}, {0.62f, 0}, {0.1f, 156}, {1.0f, 270}, {0.0f, 300},
                            {0.001f, 0}, {0.4f, 120}})
    {
        SCOPED_TRACE(step.level);
        recorder->areas.clear();
        meter.setLevel(step.level);
        EXPECT_EQ(recorder->areas.getBounds().getHeight(), step.rows);
        // The repaint areas must stay within the meter's 60-pixel width.
        EXPECT_LE(recorder->areas.getBounds().getWidth(), 60);

        // Drawing only what was asked for over the last picture gives the whole new picture.
        for (const auto& area : recorder->areas)
            shown.clear(area);
        {
            juce::Graphics g(shown);
            // Clipping to the recorded areas means only those pixels change. Any row that changed
            // but was not requested shows up as a mismatch with the fresh render.
            g.reduceClipRegion(recorder->areas);
            meter.paintEntireComponent(g, true);
        }
        const auto fresh = test::renderComponent(meter);
        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < 60; ++x)
                ASSERT_EQ(shown.getPixelAt(x, y).getARGB(), fresh.getPixelAt(x, y).getARGB()) << x << ", " << y;
    }
}

TEST(LevelMeter, ScaleIsFittedUniformlyAndCentred)
{
    LevelMeter meter;
    meter.setBounds(0, 0, 302, 2000); // twice the picture's width: 1060 high, centred vertically
    const auto bounds = meter.scale.getBoundsInParent();
    // The vertical offset is (2000 - 1060) / 2 = 470.
    EXPECT_EQ(bounds, juce::Rectangle<int>(0, 470, 302, 1060));
}

struct DuckingIndicators : ::testing::Test
{
    void SetUp() override
    {
        panel.setBounds(0, 0, 400, 280);
        // Parameter 0 of the ducking processor is taken to be its mode choice. If it is not an
        // AudioParameterChoice, the dynamic_cast leaves choice null.
        choice = dynamic_cast<juce::AudioParameterChoice*>(
            chain.processor<DuckingProcessor>(chain.duckingNode).getParameters()[0]);
    }

    // Assigning an index through the parameter sets it the way a change from elsewhere would.
    // Index 0 is the mode the later test calls Off, 1 is weak and 2 is strong.
    void select(int index) { *choice = index; }

    void speak()
    {
        // The ducking runner has three inputs, so the constant 1.0 reaches all three channels.
        auto voice = constantSignal(3, 3000, 1.0f);
        chain.feed(chain.duckingNode, voice);
    }

    juce::Colour rippleColour() { return panel.ripple.drawable.getOverlayColour(); }
    float dotOpacity() { return panel.reactor.drawable.getOpacity(); }

    TestChain chain;
    // chain is declared before panel, so the chain and its nodes already exist when the panel is
    // built from the ducking node.
    DuckingUI panel{TestChain::of(chain.duckingNode)};
    juce::AudioParameterChoice* choice = nullptr;
};

TEST_F(DuckingIndicators, RippleLightsWithTheVoiceAndTheDotWhileTheAuxIsLowered)
{
    runMessageLoop(100);
    // Before any signal, the ripple is grey and the dot is fully transparent.
    EXPECT_EQ(rippleColour(), juce::Colour(palette::guideGrey));
    EXPECT_EQ(dotOpacity(), 0.0f);

    select(1);
    speak();
    runMessageLoop(100);
    EXPECT_EQ(rippleColour(), juce::Colour(palette::activeCyan));
    EXPECT_EQ(dotOpacity(), 1.0f);

    // Long silence: the voice leaves the window and the gain climbs back to 1.
    auto silence = constantSignal(3, 44100 * 2, 0.0f);
    chain.feed(chain.duckingNode, silence);
    runMessageLoop(100);
    EXPECT_EQ(rippleColour(), juce::Colour(palette::guideGrey));
    EXPECT_EQ(dotOpacity(), 0.0f);
}

TEST_F(DuckingIndicators, DotStaysDarkUnderOffEvenWhileTheGainIsStillBelowOne)
{
    select(2);
    speak();
    select(0);
    auto moreVoice = constantSignal(3, 512, 1.0f);
    chain.feed(chain.duckingNode, moreVoice);
    // This checks that the gain is still below 1 after switching to Off. The dot staying dark then
    // shows that the dot follows the mode and not only the gain.
    ASSERT_LT(chain.processor<DuckingProcessor>(chain.duckingNode).getGain(), 1.0f);

    runMessageLoop(100);
    EXPECT_EQ(dotOpacity(), 0.0f);
    EXPECT_EQ(rippleColour(), juce::Colour(palette::activeCyan)) << "the voice is still heard";
}

TEST_F(DuckingIndicators, DisabledPanelForcesGreyAndDarkAndShowsTheTruthWhenEnabledAgain)
{
    select(1);
    speak();
    runMessageLoop(100);
    ASSERT_EQ(dotOpacity(), 1.0f);

    juce::Component parent;
    parent.addAndMakeVisible(panel);
    // Disabling the parent makes the panel report itself as disabled as well, without touching the
    // panel directly.
    parent.setEnabled(false);
    runMessageLoop(100);
    EXPECT_EQ(rippleColour(), juce::Colour(palette::guideGrey));
    EXPECT_EQ(dotOpacity(), 0.0f);

    parent.setEnabled(true);
    runMessageLoop(100);
    EXPECT_EQ(rippleColour(), juce::Colour(palette::activeCyan));
    EXPECT_EQ(dotOpacity(), 1.0f);
    // Detaches the panel before the local parent goes out of scope, because the fixture's panel
    // outlives it.
    parent.removeChildComponent(&panel);
}

TEST(SignalFlow, LayersStartAtTheirPulseOpacitiesAndBypassSwapsAllFourKeepingThem)
{
    SignalFlowUI flow;
    // Each of the four layers starts at its own pulse phase, so each has its own opacity.
    const float expected[4] = {0.620f, 0.656f, 0.367f, 0.910f};

    for (int i = 0; i < 4; ++i)
    {
        // The 0.0015 tolerance covers the three-decimal rounding of the expected values.
        EXPECT_NEAR(flow.flow[(size_t)i].getOpacity(), expected[i], 0.0015f) << i;
        EXPECT_EQ(flow.flow[(size_t)i].getImage(),
                  getInterfaceImage("signalflow_bypass_off_" + juce::String(i + 1) + "of4.png"));
        EXPECT_EQ(flow.flow[(size_t)i].getOverlayColour(), juce::Colour(palette::activeCyan));
    }

    // Bypass changes only the images. The opacities stay exactly as they were.
    flow.setBypass(true);
    EXPECT_TRUE(flow.isBypassed());
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(flow.flow[(size_t)i].getImage(),
                  getInterfaceImage("signalflow_bypass_on_" + juce::String(i + 1) + "of4.png"));
        EXPECT_NEAR(flow.flow[(size_t)i].getOpacity(), expected[i], 0.0015f) << i;
    }

    flow.setBypass(false);
    EXPECT_EQ(flow.flow[0].getImage(), getInterfaceImage("signalflow_bypass_off_1of4.png"));
}

TEST(SignalFlow, PulseStepAdvancesTheTriangleWaveAndWraps)
{
    // Opacity rises linearly from 0.15 at phase 0 to 1.0 at pi and falls back over the second
    // half. At 1.5 pi it is halfway down: (0.15 + 1) / 2 = 0.575.
    EXPECT_NEAR(SignalFlowUI::opacityForPhase(0.0f), 0.15f, 1e-6f);
    EXPECT_NEAR(SignalFlowUI::opacityForPhase(juce::MathConstants<float>::pi), 1.0f, 1e-6f);
    EXPECT_NEAR(SignalFlowUI::opacityForPhase(1.5f * juce::MathConstants<float>::pi), 0.575f, 1e-6f);

    SignalFlowUI flow;
    const float before = flow.pulses[3].phase;
    for (int i = 0; i < 20; ++i)
        flow.advancePulse();
    // Each advancePulse call adds 0.55702 radians and wraps at 2 pi, so 20 steps add 11.1404
    // radians before the wrap.
    const float expected = std::fmod(before + 20.0f * 0.55702f, juce::MathConstants<float>::twoPi);
    EXPECT_NEAR(flow.pulses[3].phase, expected, 1e-4f);
    EXPECT_NEAR(flow.flow[3].getOpacity(), SignalFlowUI::opacityForPhase(expected), 1e-4f);
}

TEST(SignalFlow, LayersFollowTheMiddleRowAndIgnoreTheMouse)
{
    SignalFlowUI flow;
    flow.setBounds(0, 0, 1600, 1000);
    // Nothing is hit at the centre, so neither the layers nor the panel take mouse events.
    EXPECT_EQ(flow.getComponentAt(800, 500), nullptr);

    // Flow box: x = m0 + l, y = 0.41680825 H, g wide, f high (see SignalFlowUI::resized); the 2154 x 792
    // pictures are limited by the box's width.
    const float m0 = 0.0139f * 1600.0f, inner = 1600.0f - 2.0f * m0;
    // Two margins of 0.0139 of the width leave inner = 1555.52. s is a sixth of that, about
    // 259.25, and g is what remains after l and s.
    const float l = (2.0f * inner / 6.0f) * 0.38197097f * 0.5f, s = inner / 6.0f, g = inner - l - s;
    const float e = 0.5216165f * 1000.0f, d = 0.28238344f * 1000.0f * 0.618f, f = 0.5f * e + d;
    // The box top is 0.41680825 of the 1000-pixel height.
    const auto box = juce::Rectangle<float>(m0 + l, 416.80825f, g, f);
    const auto fitted = juce::RectanglePlacement(juce::RectanglePlacement::centred)
                            .appliedTo(juce::Rectangle<float>(0, 0, 2154, 792), box);

    for (auto& layer : flow.flow)
    {
        const auto bounds = layer.getBoundsInParent();
        EXPECT_NEAR(bounds.getX(), fitted.getX(), 1.0f);
        EXPECT_NEAR(bounds.getY(), fitted.getY(), 1.0f);
        // Width gets a slightly wider tolerance than position because of rounding to whole pixels.
        EXPECT_NEAR(bounds.getWidth(), fitted.getWidth(), 1.5f);
    }

    const auto annotationBox =
        juce::Rectangle<float>(m0 + l + g - 2.5f * s - 5.0f + s, 416.80825f + 0.5f * e, s, d);
    EXPECT_TRUE(annotationBox.expanded(1.0f).contains(flow.annotation.getBoundsInParent().toFloat()));
}
} // namespace
} // namespace tessel
