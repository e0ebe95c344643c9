/*
 * Tests the audio settings component the service creates: the input routing panel with its voice,
 * AUX left and AUX right lists and stereo toggle, the device settings panel, and the virtual
 * microphone switch. Each test drives a control through choose, a click or the device manager,
 * then runs the message loop so that queued updates and the once-a-second refresh can act before
 * the routing, connections and list contents are checked. The AudioSection fixture starts the
 * service with nothing routed, counts graph rebuilds and owns the selector; AudioSectionOnScreen
 * checks the selector inside the opened settings overlay instead.
 */
#include "SettingsTestSupport.h"

#include "app/ErrorMessageManager.h"
#include "ui/ChannelSelectorListBox.h"
#include "support/PipeWireTestServer.h"
#include "ui/OstrelAudioDeviceSelector.h"

namespace tessel::test
{
namespace
{
/** The audio section as the settings overlay shows it, on the JACK device with three inputs of
    which none is routed yet. */
class AudioSection : public SettingsOnJack
{
protected:
    void SetUp() override
    {
        // Starts the service on the JACK device with its three inputs and no routing, which is the
        // state the first test expects the panel to repair.
        startService(nothingRouted);
        // startService can fail with a fatal assertion; returning then keeps the lines below from
        // using a service that never started.
        if (HasFatalFailure())
            return;
        // Installed before the selector exists, so a rebuild caused by its first filling is
        // counted too; the tests compare differences in this count, never its absolute value.
        service->onGraphRebuilt = [this] { ++rebuilds; };
        auto component = service->createSettingsComponent();
        // Ownership moves from the returned pointer into selector; a component of any other type
        // leaves selector null, which the next assertion reports.
        selector.reset(dynamic_cast<OstrelAudioDeviceSelector*>(component.release()));
        ASSERT_NE(selector, nullptr) << "the service makes the application's selector";
        // A size lets the selector lay out its children, so that the bounds checked in the stereo
        // test are real rather than empty.
        selector->setBounds(0, 0, 800, 700);
    }

    void TearDown() override
    {
        // The selector came from the service, so it is destroyed first, while the service the base
        // TearDown stops still exists.
        selector.reset();
        SettingsOnJack::TearDown();
    }

    AudioInputRoutingPanel& routing() { return selector->getRoutingPanel(); }

    // The text of the empty first entry that each routing list starts with.
    const juce::String none = "<< none >>";
    int rebuilds = 0;
    std::unique_ptr<OstrelAudioDeviceSelector> selector;
};

TEST_F(AudioSection, ListsTheActiveInputsAndGivesTheVoiceTheFirstOneWhenNoneIsRouted)
{
    // Nothing was routed before: the panel routes the first active channel and wires it at once.
    EXPECT_EQ(itemsOf(routing().getVoiceDropDown()),
              juce::StringArray(none, "source_1", "source_2", "source_3"));
    EXPECT_EQ(routing().getVoiceDropDown().getText(), "source_1");
    // Routing indices count the active channels from zero, so source_1 is 0; the none entry is -1,
    // as the third test shows.
    EXPECT_EQ(service->getRouting().voice, 0);
    EXPECT_TRUE(service->isVoiceConnected());
    EXPECT_FALSE(
        ErrorMessageManager::getInstance()->isMessageRaised(ErrorMessageManager::noVoiceInputRouting));
    EXPECT_EQ(routing().getBgmLeftDropDown().getText(), none);

    // The MIDI lists are gone, the advanced settings are shown directly and every text is translated.
    auto* panel = selector->getSettingsPanel();
    ASSERT_NE(panel, nullptr);
    ASSERT_NE(panel->getSampleRateDropDown(), nullptr);
    // 256 samples at 44100 Hz last 256 / 44100 = 5.8 ms, the figure the buffer size entry shows.
    EXPECT_EQ(panel->getSampleRateDropDown()->getText(), "44100 Hz");
    ASSERT_NE(panel->getBufferSizeDropDown(), nullptr);
    EXPECT_EQ(panel->getBufferSizeDropDown()->getText(), "256 samples (5.8 ms)");
    ASSERT_NE(panel->getInputChannelList(), nullptr);
    EXPECT_EQ(panel->getInputChannelList()->getItems(),
              juce::StringArray("source_1", "source_2", "source_3"));
    EXPECT_EQ(selector->getTitleLabel().getText(), "Audio Device Settings");
    EXPECT_EQ(selector->getRoutingLabel().getText(), "Input Channels Routing:");
    for (auto* child : selector->getChildren())
        EXPECT_EQ(dynamic_cast<juce::ListBox*>(child), nullptr) << "no MIDI input list";
}

TEST_F(AudioSection, ChoosingAChannelRebuildsTheChainAndTheNextRefreshShowsIt)
{
    const int before = rebuilds;
    choose(routing().getBgmLeftDropDown(), "source_3");
    // Checked as soon as choose returns, so the rebuild follows from the choice itself and not
    // from a later refresh.
    EXPECT_GT(rebuilds, before);
    // source_3 is the third active channel, so its index is 2.
    EXPECT_EQ(service->getRouting().bgmLeft, 2);
    EXPECT_TRUE(service->isBgmLeftConnected());

    // The once-a-second refresh keeps the choice.
    const int afterChoice = rebuilds;
    // 1300 ms covers at least one of the once-a-second refreshes.
    testing_support::runMessageLoop(1300);
    EXPECT_EQ(routing().getBgmLeftDropDown().getText(), "source_3");
    EXPECT_EQ(service->getRouting().bgmLeft, 2);
    EXPECT_EQ(rebuilds, afterChoice) << "a refresh that changes nothing rebuilds nothing";
}

TEST_F(AudioSection, TheNoneEntryForTheVoiceRoutesTheFirstChannelAgainOnTheNextRefresh)
{
    choose(routing().getVoiceDropDown(), "source_2");
    ASSERT_EQ(service->getRouting().voice, 1);

    // Choosing the none entry clears the voice at once; until the next refresh it stays -1 and
    // unwired.
    choose(routing().getVoiceDropDown(), none);
    EXPECT_EQ(service->getRouting().voice, -1);
    EXPECT_FALSE(service->isVoiceConnected());

    // The wait of 1500 ms covers one refresh interval, which puts the voice back on index 0.
    ASSERT_TRUE(runUntil([&] { return service->getRouting().voice == 0; }, 1500));
    EXPECT_EQ(routing().getVoiceDropDown().getText(), "source_1");
    EXPECT_TRUE(service->isVoiceConnected()) << "what the list shows is wired";
}

TEST_F(AudioSection, StereoToggleShowsTheAuxRightRowAndRenamesTheAuxLeftRole)
{
    auto& toggle = routing().getStereoToggle();
    EXPECT_FALSE(toggle.getToggleState());
    EXPECT_EQ(routing().getBgmLeftLabel().getText(), "---> AUX (Optional)");
    EXPECT_FALSE(routing().getBgmRightDropDown().isVisible());
    // The rows sit 50 pixels apart: with voice, AUX and the toggle the panel is 150 high, and the
    // toggle starts at y = 100.
    EXPECT_EQ(routing().getHeight(), 150);
    EXPECT_EQ(toggle.getBounds(), juce::Rectangle<int>(0, 100, 140, 40));

    toggle.triggerClick();
    // triggerClick delivers the click through the message queue, so a short loop is needed before
    // its effects show.
    testing_support::runMessageLoop(50);
    // The stereo flag is kept as 1 or 0 in the routing.
    EXPECT_EQ(service->getRouting().bgmInputAsStereo, 1);
    EXPECT_EQ(routing().getBgmLeftLabel().getText(), "---> AUX Left (Optional)");
    EXPECT_TRUE(routing().getBgmRightDropDown().isVisible());
    // The AUX right row takes the toggle's old place at y = 100, which moves the toggle down to y
    // = 150 and makes the panel 200 high.
    EXPECT_EQ(routing().getBgmRightDropDown().getBounds(), juce::Rectangle<int>(0, 100, 140, 40));
    EXPECT_EQ(routing().getHeight(), 200) << "the selector lays the taller panel out";
    EXPECT_EQ(toggle.getBounds(), juce::Rectangle<int>(0, 150, 140, 40));

    choose(routing().getBgmRightDropDown(), "source_3");
    EXPECT_TRUE(service->isBgmRightConnected());

    // A second click goes back to mono, and the panel shrinks to 150 again.
    toggle.triggerClick();
    testing_support::runMessageLoop(50);
    EXPECT_EQ(service->getRouting().bgmInputAsStereo, 0);
    EXPECT_EQ(routing().getBgmLeftLabel().getText(), "---> AUX (Optional)");
    EXPECT_EQ(routing().getHeight(), 150);
}

/** The audio section inside the open settings, on screen: voice on source_1, AUX left and right on
    source_2 and source_3, stereo. */
using AudioSectionOnScreen = OverlayOnScreen;

TEST_F(AudioSectionOnScreen, DeactivatingAnInputRemovesItFromTheListsAndClearsOnlyItsRole)
{
    openScreen(1600, 1000);
    toggleSettings();
    ASSERT_NE(overlay(), nullptr);
    // The fields are voice, AUX left, AUX right and the stereo flag: voice on index 0, AUX on 1
    // and 2, stereo on.
    ASSERT_EQ(service->getRouting(), (RoutingOrders{0, 1, 2, 1}));
    auto& selector = dynamic_cast<OstrelAudioDeviceSelector&>(overlay()->getAudioSection());
    auto& routing = selector.getRoutingPanel();
    ASSERT_EQ(routing.getBgmLeftDropDown().getText(), "source_2");
    auto* inputs = selector.getSettingsPanel()->getInputChannelList();
    ASSERT_NE(inputs, nullptr);

    // A click on source_2's tick box, at the left end of its row.
    const auto row = inputs->getRowPosition(1, true);
    clickAt(pointOf(*inputs, {inputs->getRowHeight() / 2, row.getCentreY()}));
    EXPECT_FALSE(service->getDeviceManager().getAudioDeviceSetup().inputChannels[1]);

    const juce::String none = getNoneEntryText();
    // Once source_2 is gone, each list holds only the none entry, source_1 and source_3; the
    // refresh that rebuilds the lists can take up to a second.
    ASSERT_TRUE(runUntil([&] { return itemsOf(routing.getVoiceDropDown()).size() == 3; }, 1100));
    EXPECT_EQ(itemsOf(routing.getBgmRightDropDown()), juce::StringArray(none, "source_1", "source_3"));
    EXPECT_EQ(routing.getVoiceDropDown().getText(), "source_1");
    EXPECT_EQ(routing.getBgmLeftDropDown().getText(), none);
    // AUX right stays on its channel, now the second active one.
    EXPECT_EQ(routing.getBgmRightDropDown().getText(), "source_3");
    // Voice keeps index 0 and AUX left is cleared. AUX right stays on source_3, whose index falls
    // from 2 to 1 because it is now the second active channel.
    ASSERT_TRUE(runUntil([&] { return service->getRouting() == RoutingOrders{0, -1, 1, 1}; }, 1100));
    EXPECT_TRUE(service->isBgmRightConnected());
    EXPECT_FALSE(service->isBgmLeftConnected());
}

TEST_F(AudioSection, ADeviceWithoutInputsOrOutputsSaysSoWhereTheirListWouldBe)
{
    auto* panel = selector->getSettingsPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->getNoInputChannelsLabel(), nullptr);
    EXPECT_EQ(panel->getNoOutputChannelsLabel(), nullptr);

    /** The caption shown to the left of a row. */
    const auto captionOf = [&](juce::Component& row) -> juce::String
    {
        // Finds the label attached to the row. It appends " (overlapping)" when the label's right
        // edge passes the row's left edge, so a single string comparison checks both the text and
        // the placement.
        for (auto* child : panel->getChildren())
            if (auto* label = dynamic_cast<juce::Label*>(child);
                label != nullptr && label->getAttachedComponent() == &row)
                return label->getText() + (label->getRight() <= row.getX() ? "" : " (overlapping)");
        return "(no caption)";
    };

    // The device's outputs only.
    choose(*panel->getInputDeviceDropDown(), none);
    ASSERT_TRUE(runUntil([&] { return panel->getNoInputChannelsLabel() != nullptr; }, 1100));
    auto& noInputs = *panel->getNoInputChannelsLabel();
    EXPECT_EQ(noInputs.getText(), "(no audio input channels found)");
    EXPECT_TRUE(noInputs.isVisible());
    EXPECT_EQ(noInputs.getX(), panel->proportionOfWidth(0.35f)) << "in the column of the controls";
    EXPECT_EQ(captionOf(noInputs), "Active input channels:");
    EXPECT_EQ(panel->getInputChannelList(), nullptr);
    EXPECT_EQ(panel->getNoOutputChannelsLabel(), nullptr);

    // The device's inputs only.
    choose(*panel->getInputDeviceDropDown(), juce::String(client->getName()));
    choose(*panel->getOutputDeviceDropDown(), none);
    ASSERT_TRUE(runUntil([&] { return panel->getNoOutputChannelsLabel() != nullptr; }, 1100));
    auto& noOutputs = *panel->getNoOutputChannelsLabel();
    EXPECT_EQ(noOutputs.getText(), "(no audio output channels found)");
    EXPECT_EQ(captionOf(noOutputs), "Active output channels:");
    EXPECT_EQ(panel->getNoInputChannelsLabel(), nullptr);
    ASSERT_NE(panel->getInputChannelList(), nullptr);
    // The input rows begin below the no-outputs label, so the two rows do not overlap.
    EXPECT_GE(panel->getInputChannelList()->getY(), noOutputs.getBottom()) << "the rows do not overlap";
}

TEST_F(AudioSection, ASetupTheDeviceRefusesIsReportedOnce)
{
    auto* panel = selector->getSettingsPanel();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(itemsOf(*panel->getOutputDeviceDropDown()).contains("system"));

    // The audio server goes away (the test's client first): no device of it can be opened any more.
    client.reset();
    server->stop();
    choose(*panel->getOutputDeviceDropDown(), "system");
    // Opening a device with no server behind it fails, and the failure is reported in an alert
    // window within two seconds.
    ASSERT_TRUE(runUntil([] { return !alertWindows().empty(); }, 2000));

    // The refreshes that follow (every second, and on each device change) add nothing.
    testing_support::runMessageLoop(2300);
    const auto alerts = alertWindows();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->getName(), "Error when trying to open audio device!");
    // What lasts is the service's: the main screen's message line asks for an output device.
    EXPECT_TRUE(ErrorMessageManager::getInstance()->isMessageRaised(ErrorMessageManager::noOutputDevice));
}

TEST_F(AudioSection, TheRefreshEverySecondLeavesUnchangedDropDownsAsTheyAre)
{
    auto* panel = selector->getSettingsPanel();
    ASSERT_NE(panel, nullptr);
    // The first filling's notices are delivered first.
    testing_support::runMessageLoop(100);

    /** Counts the changes of a drop-down's selection, which a refill clears and sets again. */
    struct SelectionChanges : juce::Value::Listener
    {
        // The value is tied to the box's selected id, so each change to the selection calls
        // valueChanged.
        explicit SelectionChanges(juce::ComboBox& box) : value(box.getSelectedIdAsValue())
        {
            value.addListener(this);
        }
        ~SelectionChanges() override { value.removeListener(this); }
        void valueChanged(juce::Value&) override { ++count; }
        juce::Value value;
        int count = 0;
    };
    std::vector<std::unique_ptr<SelectionChanges>> boxes;
    for (auto* box : {panel->getOutputDeviceDropDown(), panel->getInputDeviceDropDown(),
                      panel->getSampleRateDropDown(), panel->getBufferSizeDropDown()})
    {
        ASSERT_NE(box, nullptr);
        boxes.push_back(std::make_unique<SelectionChanges>(*box));
    }
    const auto itemsBefore = itemsOf(*panel->getOutputDeviceDropDown());

    // Two refreshes run here. A refill would clear the selection and set it again, so any count
    // above zero shows that a box was refilled.
    testing_support::runMessageLoop(2300);
    for (const auto& box : boxes)
        EXPECT_EQ(box->count, 0) << "refilled: " << box->value.toString();
    EXPECT_EQ(itemsOf(*panel->getOutputDeviceDropDown()), itemsBefore);
    EXPECT_EQ(panel->getSampleRateDropDown()->getText(), "44100 Hz");
    EXPECT_EQ(panel->getBufferSizeDropDown()->getText(), "256 samples (5.8 ms)");
}

TEST_F(AudioSection, WithoutADeviceEveryRoutingListHoldsOnlyTheNoneEntryAndTheRoutingIsKept)
{
    choose(routing().getBgmLeftDropDown(), "source_3");
    const RoutingOrders routed{0, 2, -1, 0};
    ASSERT_EQ(service->getRouting(), routed);

    // The device is closed under the selector, and updateAllControls redraws the lists at once
    // instead of waiting for the refresh.
    service->getDeviceManager().closeAudioDevice();
    selector->updateAllControls();

    for (auto* box :
         {&routing().getVoiceDropDown(), &routing().getBgmLeftDropDown(), &routing().getBgmRightDropDown()})
    {
        EXPECT_EQ(itemsOf(*box), juce::StringArray(none));
        EXPECT_EQ(box->getText(), none);
    }
    auto* panel = selector->getSettingsPanel();
    ASSERT_NE(panel, nullptr);
    ASSERT_NE(panel->getInputDeviceDropDown(), nullptr);
    EXPECT_EQ(panel->getInputDeviceDropDown()->getText(), none);
    EXPECT_EQ(panel->getInputChannelList(), nullptr);

    // The device back, the routing shows as it was.
    EXPECT_EQ(service->getRouting(), routed);
    service->getDeviceManager().restartLastAudioDevice();
    // Reopening the device and letting the refreshes fill the lists again can take up to three
    // seconds.
    ASSERT_TRUE(runUntil([&] { return routing().getBgmLeftDropDown().getText() == "source_3"; }, 3000));
    EXPECT_EQ(routing().getVoiceDropDown().getText(), "source_1");
    EXPECT_EQ(service->getRouting(), routed);
}

TEST_F(AudioSection, TheVirtualMicrophoneSwitchShowsWhetherTheSourceExists)
{
    auto& toggle = selector->getVirtualMicrophoneSwitch();
    const auto status = [&] { return toggle.getButtonText(); };
    EXPECT_EQ(selector->getVirtualMicrophoneLabel().getText(), "Virtual microphone:");
    EXPECT_TRUE(toggle.getToggleState()) << "on by default";
    // The switch's text reports the state of the source, and the toggle keeps the user's choice
    // apart from it.
    EXPECT_EQ(status(), "PipeWire is not running, so there is no virtual microphone.");

    {
        // PipeWire starts: the source appears within a few seconds, and the settings say so.
        testing_support::PrivatePipeWire pipeWire({false});
        ASSERT_TRUE(pipeWire.isRunning()) << pipeWire.getError();
        // The source can take several seconds to appear, hence the wait of up to 8 seconds.
        ASSERT_TRUE(runUntil([&] { return status().contains("Tavilo Microphone"); }, 8000)) << status();
        EXPECT_TRUE(pipeWire.waitForNode("tavilo_microphone", "Audio/Source", true, 3000));

        // Switched off: the source goes.
        toggle.triggerClick();
        ASSERT_TRUE(runUntil([&] { return !service->isVirtualMicrophoneEnabled(); }, 2000));
        EXPECT_EQ(status(), "Off: other programs cannot record Tavilo.");
        // Switched off, the node is checked to be gone from PipeWire as well as from the switch's
        // text.
        EXPECT_TRUE(pipeWire.waitForNode("tavilo_microphone", "Audio/Source", false, 3000));
        toggle.triggerClick();
        ASSERT_TRUE(runUntil([&] { return status().contains("Tavilo Microphone"); }, 5000)) << status();
    }

    // PipeWire went away under it: the settings say so again.
    ASSERT_TRUE(runUntil([&] { return status().startsWith("PipeWire is not running"); }, 5000)) << status();
    EXPECT_TRUE(toggle.getToggleState()) << "the choice stays";
}

TEST(ChannelPairNames, JoinAtABlankOnly)
{
    // The common text up to the last blank is written once: "input 1" and "input 2" give "input 1
    // + 2". "Left" and "Right" contain no blank, so both names are kept whole.
    EXPECT_EQ(ChannelSelectorListBox::getNameForChannelPair("input 1", "input 2"), "input 1 + 2");
    EXPECT_EQ(ChannelSelectorListBox::getNameForChannelPair("input 11", "input 12"), "input 11 + 12");
    EXPECT_EQ(ChannelSelectorListBox::getNameForChannelPair("Left", "Right"), "Left + Right");
}
} // namespace
} // namespace tessel::test
