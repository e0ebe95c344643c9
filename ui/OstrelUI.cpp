/*
 * Builds the main screen from its panels. Each panel is given lambdas that fetch the audio
 * service's current processor node on every call, plus the library's selector view model. The
 * constructor routes the header's and the overlay's commands through invokeCommand, adds the
 * children back to front, loads the view model and refreshes. refresh pulls the chain's state into
 * every panel and enables the AUX panels according to the connection. resized computes a
 * MainLayout from the parent's size and the screen's own size, places each panel from it, and
 * stretches both overlays over the parent area.
 */
#include "ui/OstrelUI.h"

#include "app/ErrorMessageManager.h"
#include "audio/OstrelAudioService.h"
#include "library/PupackManager.h"
#include "library/PupackSelectorViewModel.h"

namespace tessel
{
OstrelUI::OstrelUI(OstrelAudioService& service, PupackManager& modelLibrary)
    : audioService(service), library(modelLibrary)
{
    // The lambdas capture the service by reference, so the service must outlive these panels.
    auto& s = audioService;
    // This may be null: the input and model panels receive it as it is, and load is called only
    // when it is not null.
    auto* viewModel = library.getSelectorViewModel();
    auxInput = std::make_unique<AuxInputUI>();
    ducking = std::make_unique<DuckingUI>([&s] { return s.getDuckingNode(); });
    footer = std::make_unique<FooterUI>();
    header = std::make_unique<HeaderUI>();
    mixLevel = std::make_unique<MixLevelUI>([&s] { return s.getMixerNode(); });
    noiseGate = std::make_unique<NoiseGateUI>([&s] { return s.getNoiseGateNode(); });
    output = std::make_unique<OutputUI>(
        [&s] { return s.getMixerNode(); }, [&s] { return s.getVoiceMuteNode(); },
        [&s] { return s.getOutputMeterNode(); }, [&s](bool muted) { s.setMuted(muted); },
        [&s] { return s.isMonitoring(); }, [&s](bool monitoring) { s.setMonitoring(monitoring); });
    reverb = std::make_unique<ReverbUI>([&s] { return s.getReverbNode(); });
    input = std::make_unique<VoiceInputUI>([&s] { return s.getInputMeterNode(); }, viewModel);
    model = std::make_unique<VoiceModelUI>([&s] { return s.getVocaformNode(); },
                                           [&s] { return s.getGainNode(); }, viewModel);
    signalFlow = std::make_unique<SignalFlowUI>();
    caution = std::make_unique<CautionUI>();

    // Both route through invokeCommand, so until setCommandManager is called their buttons do
    // nothing.
    header->onCommand = [this](int id) { invokeCommand(id); };
    caution->onCommand = [this](int id) { invokeCommand(id); };

    // Back to front.
    for (juce::Component* child : std::initializer_list<juce::Component*>{
             auxInput.get(), ducking.get(), mixLevel.get(), noiseGate.get(), output.get(), reverb.get(),
             input.get(), model.get(), header.get(), footer.get(), signalFlow.get()})
        addAndMakeVisible(child);

    // The overlay is added like the others but stays hidden until a message is shown.
    addChildComponent(caution.get());

    setBufferedToImage(false);

    // The panels listen already: loading tells them what the slots hold.
    if (viewModel != nullptr)
        viewModel->load();

    refresh();
}

OstrelUI::~OstrelUI()
{
    // settingsOverlay is declared first, so without this reset it would be destroyed after every
    // panel; here it goes before them.
    settingsOverlay.reset();
}

void OstrelUI::setCommandManager(juce::ApplicationCommandManager* manager)
{
    commandManager = manager;
}

void OstrelUI::invokeCommand(int commandId)
{
    if (commandManager != nullptr)
        commandManager->invokeDirectly(commandId, true);
}

void OstrelUI::setSettingsOverlay(std::unique_ptr<juce::Component> overlay)
{
    // It is removed as a child before the unique_ptr is reassigned, and that reassignment deletes
    // the previous overlay.
    if (settingsOverlay != nullptr)
        removeChildComponent(settingsOverlay.get());

    settingsOverlay = std::move(overlay);

    if (settingsOverlay != nullptr)
    {
        addAndMakeVisible(settingsOverlay.get());
        // Sizes the new overlay to the parent area at once.
        resized();
    }
}

void OstrelUI::refresh()
{
    model->updateModelPanel();

    juce::String inputDevice;
    bool auxConnected = false;
    {
        // Only these reads happen under the graph lock; the panel updates below run after it is
        // released.
        const juce::ScopedLock sl(audioService.getGraphLock());
        inputDevice = audioService.getDeviceManager().getAudioDeviceSetup().inputDeviceName;
        auxConnected = audioService.isBgmLeftConnected() || audioService.isBgmRightConnected();
    }

    auxInput->setStatus(inputDevice.isEmpty() ? TRANS("No Input Device") : inputDevice);

    reverb->updateReverbPanel();
    mixLevel->updateKnobPanel();
    noiseGate->updateKnobPanel();
    output->updateKnobPanel();
    ducking->updateDuckingPanel();

    // Only these three panels follow the connection: they are disabled when neither the left nor
    // the right AUX channel is connected, while reverb and noise gate stay enabled.
    for (juce::Component* panel :
         std::initializer_list<juce::Component*>{auxInput.get(), ducking.get(), mixLevel.get()})
        panel->setEnabled(auxConnected);

    // The update is asynchronous and coalesced, so several refreshes in one message-loop cycle
    // lead to a single message update.
    ErrorMessageManager::getInstance()->triggerAsyncUpdate();
}

void OstrelUI::changeListenerCallback(juce::ChangeBroadcaster*)
{
    refresh();
}

void OstrelUI::paint(juce::Graphics&) {}

void OstrelUI::resized()
{
    // The overlays and the layout use the parent's size when there is a parent, so they can cover
    // more than this component; without one, they use its own size.
    const auto parentSize = getParentComponent() != nullptr
                                ? juce::Point<int>(getParentWidth(), getParentHeight())
                                : juce::Point<int>(getWidth(), getHeight());

    caution->setBounds(0, 0, parentSize.x, parentSize.y);

    if (settingsOverlay != nullptr)
        settingsOverlay->setBounds(0, 0, parentSize.x, parentSize.y);

    layout = MainLayout::compute(parentSize, {getWidth(), getHeight()}, MainLayout::mainDisplayWidth());

    signalFlow->setBounds(roundedBounds(layout.content));
    header->setBounds(roundedBounds(layout.header));
    input->setBounds(roundedBounds(layout.input));
    model->setBounds(roundedBounds(layout.model));
    output->setBounds(roundedBounds(layout.output));
    footer->setBounds(roundedBounds(layout.footer));
    auxInput->setBounds(roundedBounds(layout.auxInput));
    ducking->setBounds(roundedBounds(layout.ducking));
    mixLevel->setBounds(roundedBounds(layout.mixLevel));
    reverb->setBounds(roundedBounds(layout.reverb));
    noiseGate->setBounds(roundedBounds(layout.noiseGate));

    // Given after the header has been placed, so the overlay gets the header's new bounds.
    caution->setHeaderBounds(header->getBounds());
}
} // namespace tessel
