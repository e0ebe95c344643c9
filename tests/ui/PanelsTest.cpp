/*
 * Tests the knob, ducking, reverb, output and voice-model panels, plus their layout at the
 * smallest and largest sizes. Each panel is built from TestChain nodes. The tests either drive the
 * panel's own controls (typing, clicks, knob moves) or change parameters directly and call the
 * panel's update method, then read back both the parameter and what is shown. ParameterWrites
 * tells writes that notify listeners apart from silent ones. typeInto and the click helper pump
 * the message loop, because their effects arrive asynchronously.
 */
#include "app/Translations.h"
#include "models/TestPackage.h"
#include "package/Pupack.h"
#include "processors/DuckingProcessor.h"
#include "processors/ReverbProcessor.h"
#include "processors/VocaformProcessor.h"
#include "support/JuceTestEnvironment.h"
#include "tests/ui/TestChain.h"
#include "tests/ui/UiTestEnvironment.h"
#include "ui/AuxInputUI.h"
#include "ui/DuckingUI.h"
#include "ui/InterfaceImages.h"
#include "ui/KnobPanel.h"
#include "ui/OutputUI.h"
#include "ui/Palette.h"
#include "ui/ReverbUI.h"
#include "ui/VoiceModelComponent.h"
#include "ui/VoiceModelUI.h"

#include <gtest/gtest.h>

namespace tessel
{
namespace
{
using test::TestChain;
using testing_support::runMessageLoop;

/** Counts the value-changed messages a parameter sends to its listeners. */
struct ParameterWrites : juce::AudioProcessorParameter::Listener
{
    // Registers on construction and unregisters on destruction, so it must not outlive the
    // parameter it listens to.
    explicit ParameterWrites(juce::AudioProcessorParameter& p) : parameter(p) { parameter.addListener(this); }
    ~ParameterWrites() override { parameter.removeListener(this); }
    // Counts every change notification, whatever the index or value.
    void parameterValueChanged(int, float) override { ++count; }
    void parameterGestureChanged(int, bool) override {}

    juce::AudioProcessorParameter& parameter;
    int count = 0;
};

juce::AudioProcessorParameter& parameterOf(const NodePtr& node, int index)
{
    // Requires the node to hold a processor with at least index + 1 parameters.
    return *node->getProcessor()->getParameters()[index];
}

/** Types into a value field the way a user does: a click opens the editor, the typed text replaces
    what it shows (the editor's input filter applies), Return commits. */
void typeInto(ValueField& field, const juce::String& typed)
{
    field.label.showEditor();
    auto* editor = field.label.getCurrentTextEditor();
    ASSERT_NE(editor, nullptr);
    // Selecting everything first makes the typed text replace the shown text instead of being
    // inserted into it.
    editor->selectAll();
    editor->insertTextAtCaret(typed);
    editor->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
    runMessageLoop(20); // the editor reports Return asynchronously
}

TEST(KnobPanels, TypedValuesAreClampedShownAsPercentAndWritten)
{
    TestChain chain;
    MixLevelUI panel(TestChain::of(chain.mixerNode));
    panel.setBounds(0, 0, 260, 282);
    // Parameter 1 of the mixer is the level this panel edits. The field shows it as a percentage
    // of 0 to 100.
    auto& auxLevel = parameterOf(chain.mixerNode, 1);

    const struct
    {
        const char* typed;
        const char* shown;
        float written;
    } cases[] = {
        {"150", "100%", 1.0f}, {"", "0%", 0.0f},
        {"42", "42%", 0.42f},  {"7x5%", "75%", 0.75f}, // only digits get in
        {"100", "100%", 1.0f},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.typed);
        typeInto(panel.valueField, c.typed);
        EXPECT_FALSE(panel.valueField.label.isBeingEdited());
        EXPECT_EQ(panel.valueField.label.getText(), juce::String(c.shown));
        EXPECT_NEAR(auxLevel.getValue(), c.written, 1e-6f);
        EXPECT_EQ(panel.knob.getValue(), c.written * 100.0f);
    }
}

TEST(KnobPanels, KnobWritesTheParameterAndUpdateShowsChangesMadeElsewhere)
{
    TestChain chain;
    NoiseGateUI panel(TestChain::of(chain.noiseGateNode));
    panel.setBounds(0, 0, 260, 282);
    auto& trigger = parameterOf(chain.noiseGateNode, 0);

    panel.updateKnobPanel();
    // A fresh noise gate trigger shows 50 on the knob and "50%" in the field.
    EXPECT_EQ(panel.knob.getValue(), 50.0);
    EXPECT_EQ(panel.valueField.label.getText(), "50%");

    ParameterWrites writes(trigger);
    // Moving the knob writes the parameter and updates the field. It sends no change notification,
    // so the count stays at 0.
    panel.knob.setValue(30.0, juce::sendNotificationSync);
    EXPECT_NEAR(trigger.getValue(), 0.3f, 1e-6f);
    EXPECT_EQ(panel.valueField.label.getText(), "30%");
    EXPECT_EQ(writes.count, 0) << "the knob writes without notifying";

    trigger.setValue(0.29f); // 28.99999...: shown as the knob's own whole number
    panel.updateKnobPanel();
    EXPECT_EQ(panel.knob.getValue(), 29.0);
    EXPECT_EQ(panel.valueField.label.getText(), "29%");

    // While the user is typing, an update moves the knob but leaves the field alone.
    panel.valueField.label.showEditor();
    trigger.setValue(0.8f);
    panel.updateKnobPanel();
    EXPECT_EQ(panel.knob.getValue(), 80.0);
    EXPECT_EQ(panel.valueField.label.getText(), "29%");
    // Closes the editor and discards its contents, so nothing is committed.
    panel.valueField.label.hideEditor(true);

    // Without a processor the panel does nothing.
    NoiseGateUI unbound(TestChain::of(chain.emptyNode));
    // On a panel bound to an empty node, update and knob moves leave the field empty.
    unbound.updateKnobPanel();
    unbound.knob.setValue(10.0, juce::sendNotificationSync);
    EXPECT_EQ(unbound.valueField.label.getText(), "");
}

struct DuckingPanel : ::testing::Test
{
    void SetUp() override { panel.setBounds(0, 0, 400, 282); }

    juce::AudioParameterChoice& choice()
    {
        // Looks the parameter up again on every call instead of caching it.
        return *dynamic_cast<juce::AudioParameterChoice*>(&parameterOf(chain.duckingNode, 0));
    }

    void click(juce::Button& button)
    {
        // triggerClick delivers the click through the message loop, so the loop is pumped before
        // any check.
        button.triggerClick();
        runMessageLoop(20);
    }

    juce::Colour curveColour(int i) { return panel.curves[(size_t)i].getOverlayColour(); }

    TestChain chain;
    DuckingUI panel{TestChain::of(chain.duckingNode)};
};

TEST_F(DuckingPanel, ClickingWeakTwiceWritesOnceAndKeepsWeakLit)
{
    ParameterWrites writes(choice());
    // Syncs the buttons to the current choice before counting clicks.
    panel.updateDuckingPanel();

    click(panel.buttons[1]);
    EXPECT_EQ(choice().getIndex(), 1);
    EXPECT_EQ(writes.count, 1);

    click(panel.buttons[1]);
    // Clicking the button that is already lit writes nothing, and it does not toggle the button
    // off either.
    EXPECT_EQ(writes.count, 1);
    EXPECT_TRUE(panel.buttons[1].getToggleState());
    EXPECT_FALSE(panel.buttons[0].getToggleState());
    // While enabled, the shown mode is the choice index plus one: weak, index 1, shows 2. Disabled
    // shows 0, as the next test checks.
    EXPECT_EQ(panel.getShownMode(), 2);
    EXPECT_EQ(curveColour(1), juce::Colour(palette::activeCyan));
    EXPECT_EQ(curveColour(0), juce::Colour(palette::guideGrey));
    EXPECT_EQ(curveColour(2), juce::Colour(palette::guideGrey));
    // The lit picture lies in front of the other two, still under the ripple.
    EXPECT_GT(panel.getIndexOfChildComponent(&panel.curves[1]),
              panel.getIndexOfChildComponent(&panel.curves[2]));
    EXPECT_LT(panel.getIndexOfChildComponent(&panel.curves[1]),
              panel.getIndexOfChildComponent(&panel.ripple));

    click(panel.buttons[2]);
    EXPECT_EQ(choice().getCurrentChoiceName(), "STRONG");
    EXPECT_EQ(writes.count, 2);
    EXPECT_EQ(curveColour(2), juce::Colour(palette::activeCyan));
}

TEST_F(DuckingPanel, FollowsTheChoiceMadeElsewhereAndGoesGreyWhenDisabled)
{
    // Writes the choice directly, as a change from elsewhere would. The panel shows it only after
    // updateDuckingPanel.
    choice() = 2;
    panel.updateDuckingPanel();
    EXPECT_TRUE(panel.buttons[2].getToggleState());
    EXPECT_EQ(curveColour(2), juce::Colour(palette::activeCyan));

    panel.setEnabled(false);
    // Disabling overrides the choice: mode 0 is shown and every curve is grey.
    EXPECT_EQ(panel.getShownMode(), 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(curveColour(i), juce::Colour(palette::guideGrey)) << i;
    for (auto* child : panel.getChildren())
    {
        EXPECT_FALSE(child->isEnabled());
        // Every child is disabled and dimmed to an alpha of about 0.15.
        EXPECT_NEAR(child->getAlpha(), 0.15f, 0.005f);
    }
    EXPECT_EQ(panel.getComponentAt(panel.buttons[0].getBounds().getCentre()), nullptr)
        << "a disabled panel's buttons take no clicks";

    panel.setEnabled(true);
    // Re-enabling restores the real choice: index 2 shows as 3.
    EXPECT_EQ(panel.getShownMode(), 3);
    EXPECT_EQ(curveColour(2), juce::Colour(palette::activeCyan));
    EXPECT_FLOAT_EQ(panel.buttons[0].getAlpha(), 1.0f);
}

TEST(ReverbPanel, ListsTheProgramsAndShowsTheirPicturesInOrder)
{
    TestChain chain;
    ReverbUI panel(TestChain::of(chain.reverbNode));
    panel.setBounds(0, 0, 520, 282);
    auto& reverb = chain.processor<ReverbProcessor>(chain.reverbNode);

    ASSERT_EQ(panel.programs.getNumItems(), 6);
    EXPECT_EQ(panel.programs.getItemText(0), "ROOM S");
    // Item IDs are one-based, so index 5 has ID 6.
    EXPECT_EQ(panel.programs.getItemId(5), 6);

    for (int i = 0; i < 6; ++i)
    {
        // Selecting with a synchronous notification sets the reverb program at once.
        panel.programs.setSelectedItemIndex(i, juce::sendNotificationSync);
        EXPECT_EQ(reverb.getCurrentProgram(), i);
        EXPECT_EQ(panel.programPicture.getImage(), getInterfaceImage(ReverbUI::getProgramPictureName(i)));
        EXPECT_EQ(ReverbUI::getProgramPictureName(i), juce::String("space_type_") + (char)('a' + i) + ".png");
    }
    // Index 6, one past the last program, gives the first picture's name.
    EXPECT_EQ(ReverbUI::getProgramPictureName(6), "space_type_a.png");

    // A program chosen elsewhere (the settings, a rebuild) shows up with its picture.
    reverb.setCurrentProgram(3);
    // The panel picks up a program changed on the processor only when it is updated.
    panel.updateReverbPanel();
    EXPECT_EQ(panel.programs.getSelectedItemIndex(), 3);
    EXPECT_EQ(panel.programPicture.getImage(), getInterfaceImage("space_type_d.png"));
    EXPECT_EQ(panel.programPicture.getOverlayColour(), juce::Colour(palette::activeCyan));
}

TEST(ReverbPanel, RingGrowsWithTheWetLevel)
{
    TestChain chain;
    ReverbUI panel(TestChain::of(chain.reverbNode));
    panel.setBounds(0, 0, 520, 282);
    panel.updateReverbPanel();
    const auto area = panel.getRingArea().toFloat();
    ASSERT_FALSE(area.isEmpty());

    // The ring scale is 0.45 + 0.55 × value / 100: 0 gives 0.45, 50 gives 0.725 and 100 gives 1.
    // The ring stays centred in its area.
    for (const auto& [value, scale] : {std::pair{0.0, 0.45f}, {50.0, 0.725f}, {100.0, 1.0f}})
    {
        panel.knob.setValue(value, juce::sendNotificationSync);
        // Parameter 1 of the reverb is the knob value divided by 100.
        EXPECT_NEAR(parameterOf(chain.reverbNode, 1).getValue(), value / 100.0, 1e-6);
        const auto box = panel.getRingBox();
        EXPECT_NEAR(box.getWidth(), area.getWidth() * scale, 1e-3f);
        EXPECT_NEAR(box.getHeight(), area.getHeight() * scale, 1e-3f);
        EXPECT_EQ(box.getCentre(), area.getCentre());
    }
}

TEST(OutputPanel, MuteGoesThroughTheServiceAndFollowsTheVoiceMute)
{
    TestChain chain;
    std::vector<bool> calls;
    OutputUI panel(TestChain::of(chain.mixerNode), TestChain::of(chain.voiceMuteNode),
                   TestChain::of(chain.outputMeterNode),
                   [&](bool muted)
                   {
                       calls.push_back(muted);
                       parameterOf(chain.voiceMuteNode, 0).setValue(muted ? 1.0f : 0.0f);
                   });
    panel.setBounds(0, 0, 320, 521);

    panel.mute.triggerClick();
    runMessageLoop(20);
    EXPECT_EQ(calls, std::vector<bool>{true});
    EXPECT_TRUE(panel.mute.getToggleState());

    // Unmuted by a command: the next update shows it.
    parameterOf(chain.voiceMuteNode, 0).setValue(0.0f);
    panel.updateKnobPanel();
    EXPECT_FALSE(panel.mute.getToggleState());

    typeInto(panel.valueField, "60");
    // The output panel's field writes mixer parameter 2 and moves the slider.
    EXPECT_NEAR(parameterOf(chain.mixerNode, 2).getValue(), 0.6f, 1e-6f);
    EXPECT_EQ(panel.slider.getValue(), 60.0);
}

TEST(ModelChooser, LabelHidesTheDropDownTextWhileItShowsOne)
{
    VoiceModelComponent chooser;
    chooser.setBounds(0, 0, 300, 40);
    chooser.setVisible(true);
    // Without label text, the combo box carries the ID that lets it show its own text.
    EXPECT_EQ(chooser.comboBox.getComponentID(), VoiceModelComponent::showLabelId);
    EXPECT_EQ(chooser.label.getBounds(), juce::Rectangle<int>(0, 0, 255, 40));

    chooser.setLabelText("Alice");
    EXPECT_EQ(chooser.comboBox.getComponentID(), VoiceModelComponent::hideLabelId);
    EXPECT_EQ(chooser.label.getText(), "Alice");
    // While the label shows a name, the look-and-feel shrinks the combo box font to at most 0.1
    // high, so its text disappears under the label.
    EXPECT_LE(test::sharedLookAndFeel().getComboBoxFont(chooser.comboBox).getHeight(), 0.1f);

    chooser.setLabelText({});
    EXPECT_EQ(chooser.comboBox.getComponentID(), VoiceModelComponent::showLabelId);
    auto* hit = chooser.getComponentAt(20, 20);
    // The hit may be the combo box or one of its children. Either way, the label is not the
    // component that takes the click.
    EXPECT_TRUE(hit == &chooser.comboBox || chooser.comboBox.isParentOf(hit))
        << "the label lets clicks through";
}

/** A talker at f0 Hz: 0.3 s words of a buzzy tone, 0.15 s pauses, at 44100 Hz. */
juce::AudioBuffer<float> talk(double f0, double seconds)
{
    const double rate = 44100.0;
    juce::AudioBuffer<float> buffer(1, static_cast<int>(seconds * rate));
    buffer.clear();
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const double t = i / rate;
        // Each 0.45 s cycle is 0.3 s of tone followed by 0.15 s of silence.
        if (std::fmod(t, 0.45) >= 0.3)
            continue;
        double v = 0.0;
        // Sums the first ten harmonics at 1/h amplitude. That sum is at most about 2.93, so the
        // 0.1 factor keeps peaks below about 0.3.
        for (int h = 1; h <= 10; ++h)
            v += std::sin(juce::MathConstants<double>::twoPi * h * f0 * t) / h;
        buffer.setSample(0, i, static_cast<float>(0.1 * v));
    }
    return buffer;
}

// The tooltip of the active slot tells the pitch shift in use: none, a fixed one, or one that
// follows the speaker, first until it has heard them, then with their F0.
TEST(ModelPanel, TooltipShowsThePitchShiftInUse)
{
    // Installs English so that the tooltip texts match the literals below. The instance is deleted
    // at the end of the test.
    Translations::getInstance()->load();
    Translations::getInstance()->install("en");
    TestChain chain;
    VoiceModelUI panel(TestChain::of(chain.vocaformNode), TestChain::of(chain.gainNode), nullptr);
    auto& conversion = chain.processor<VocaformProcessor>(chain.vocaformNode);
    EXPECT_EQ(panel.getPitchShiftText(), "");

    struct Case
    {
        double pitch, targetF0;
        const char* text;
    };
    // setModel gets a raw pointer, so the vector keeps each package alive until the model is
    // cleared at the end.
    std::vector<std::unique_ptr<Pupack>> packages;
    for (const Case c : {Case{1.0, 0.0, "No pitch shift"}, Case{1.2, 0.0, "Pitch shift ×1.20"},
                         Case{2.0, 220.0, "Pitch shift ×2.00 until it has heard your voice"}})
    {
        test_models::TestPackageOptions options;
        // A pitch of 1 with no target F0 means no shift, and 1.2 means a fixed shift. A target F0
        // of 220 makes the shift follow the speaker, so before any voice has been heard it shows
        // ×2.00.
        options.pitch = c.pitch;
        options.targetF0 = c.targetF0;
        const auto bytes = test_models::testPackageBytes(options);
        packages.push_back(std::make_unique<Pupack>(bytes.data(), bytes.size()));
        conversion.setModel(packages.back().get());
        EXPECT_EQ(panel.getPitchShiftText(), juce::String::fromUTF8(c.text));
        panel.updateModelPanel();
        // Only the active slot, slot 0, gets the pitch-shift tooltip. Slot 1 gets none.
        EXPECT_EQ(panel.slots[0].clickArea.getTooltip(), panel.getPitchShiftText());
        EXPECT_EQ(panel.slots[1].clickArea.getTooltip(), "");
    }

    // A speaker at 100 Hz, heard for some seconds: the shift moves towards 220 / 100.
    auto voice = talk(100.0, 8.0);
    chain.feed(chain.vocaformNode, voice);
    const auto text = panel.getPitchShiftText();
    ASSERT_TRUE(text.startsWith(juce::String::fromUTF8("Pitch shift ×")) && text.contains(", following your voice ("))
        << text;
    // The number after "×" is shown with two decimals and must match getPitchShift within 0.005.
    // The number in parentheses is the heard F0 and must be within 2 Hz of 100.
    EXPECT_NEAR(text.fromFirstOccurrenceOf(juce::String::fromUTF8("×"), false, false).getDoubleValue(),
                conversion.getPitchShift(), 0.005);
    EXPECT_GT(conversion.getPitchShift(), 2.05);
    EXPECT_NEAR(text.fromLastOccurrenceOf("(", false, false).getIntValue(), 100, 2) << text;
    runMessageLoop(700); // the panel's timer brings the tooltip up to date
    EXPECT_EQ(panel.slots[0].clickArea.getTooltip(), text);
    conversion.setModel(nullptr);
    Translations::deleteInstance();
}

TEST(PanelGeometry, EveryPartStaysInsideItsPanelAtTheSmallestAndLargestSizes)
{
    TestChain chain;
    AuxInputUI aux;
    DuckingUI ducking(TestChain::of(chain.duckingNode));
    MixLevelUI mixLevel(TestChain::of(chain.mixerNode));
    ReverbUI reverb(TestChain::of(chain.reverbNode));
    OutputUI output(TestChain::of(chain.mixerNode), TestChain::of(chain.voiceMuteNode),
                    TestChain::of(chain.outputMeterNode), {});

    // Panel sizes of the 1065 x 665 and 2880 x 1800 content areas.
    for (const float scale : {665.0f / 1000.0f, 1.8f})
    {
        SCOPED_TRACE(scale);
        // Truncates each scaled size to whole pixels. 0.665 gives the smallest panels and 1.8 the
        // largest.
        auto size = [scale](float w, float h)
        { return juce::Rectangle<int>(0, 0, (int)(w * scale), (int)(h * scale)); };
        aux.setBounds(size(198.0f, 282.0f));
        ducking.setBounds(size(320.5f, 282.0f));
        mixLevel.setBounds(size(259.0f, 282.0f));
        reverb.setBounds(size(518.5f, 282.0f));
        output.setBounds(size(320.5f, 521.6f));

        for (juce::Component* panel :
             std::initializer_list<juce::Component*>{&aux, &ducking, &mixLevel, &reverb, &output})
            for (auto* child : panel->getChildren())
                EXPECT_TRUE(panel->getLocalBounds().contains(child->getBoundsInParent()))
                    << panel->getName() << " " << child->getBoundsInParent().toString();

        // Knob above title above value field, each field centred in its column.
        EXPECT_LE(mixLevel.knob.getBottom(), mixLevel.title.getY());
        EXPECT_LE(mixLevel.title.getBottom(), mixLevel.valueField.getY());
        // Equal left and right margins mean the value field is centred horizontally in the panel.
        EXPECT_EQ(mixLevel.valueField.getX(), mixLevel.getWidth() - mixLevel.valueField.getRight());
        EXPECT_EQ(reverb.valueField.getBounds().getCentreX(), reverb.knob.getBounds().getCentreX());
        EXPECT_LE(reverb.programs.getRight(), reverb.getWidth() / 2);

        // The three ducking buttons: equal thirds, 4 pixels apart.
        EXPECT_EQ(ducking.buttons[0].getWidth(), ducking.buttons[2].getWidth());
        EXPECT_EQ(ducking.buttons[1].getX() - ducking.buttons[0].getRight(), 4);
        // The 4-pixel gap and the 8-pixel left inset are the same at both scales, so these are
        // fixed pixel sizes rather than scaled ones.
        EXPECT_EQ(ducking.buttons[0].getX(), 8);

        // Output: slider and meter side by side above the value field.
        EXPECT_LE(output.slider.getRight(), output.meter.getX());
        EXPECT_LE(output.meter.getBottom(), output.valueField.getY());
    }
}
} // namespace
} // namespace tessel
