/*
 * Shows and changes the folder where an OstrelAudioService stores recordings. The constructor sets
 * up the labels and the Browse button, installs the system folder chooser as the default and fills
 * the texts once. Browse hands a callback to whichever chooser is installed; a chosen folder is
 * made legal, stored in the service, and the panel is refreshed from the service. refresh reads
 * both the folder and the next file name back from the service, so the panel only shows what the
 * service holds.
 */
#include "ui/AudioRecorderEditor.h"

#include "audio/OstrelAudioService.h"

namespace tessel
{
AudioRecorderEditor::AudioRecorderEditor(OstrelAudioService& service) : audioService(service)
{
    titleLabel.setText(juce::translate("SettingUI_Recorder"), juce::dontSendNotification);
    titleLabel.setJustificationType(juce::Justification::centred);
    captionLabel.setText(juce::translate("Recording_SaveDirectory"), juce::dontSendNotification);
    captionLabel.setJustificationType(juce::Justification::centredRight);
    directoryLabel.setJustificationType(juce::Justification::centredLeft);
    directoryLabel.setEditable(false, false, false);
    browseButton.setButtonText(juce::translate("Recording_Browse"));
    browseButton.onClick = [this] { browse(); };
    outputLabel.setJustificationType(juce::Justification::centred);

    addAndMakeVisible(titleLabel);
    addAndMakeVisible(captionLabel);
    addAndMakeVisible(directoryLabel);
    addAndMakeVisible(browseButton);
    addAndMakeVisible(outputLabel);

    directoryChooser = [this](std::function<void(const juce::File&)> chosen)
    { launchSystemChooser(std::move(chosen)); };

    // Fills the directory and output texts at construction, so the panel has content before it is
    // first put into a parent.
    refresh();
}

AudioRecorderEditor::~AudioRecorderEditor() = default;

void AudioRecorderEditor::setDirectoryChooser(DirectoryChooser chooser)
{
    directoryChooser = std::move(chooser);
}

juce::String AudioRecorderEditor::makeLegalDirectoryPath(const juce::String& path)
{
    juce::String prefix;
    juce::String rest = path;
    // A drive prefix is a drive letter and a colon ("C:"); "/:x" has none.
    const auto first = path[0];
    const bool driveLetter = (first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z');
    if (path.length() >= 2 && path[1] == ':' && driveLetter)
    {
        prefix = path.substring(0, 2);
        rest = path.substring(2);
    }
    // Only the part after the prefix is cut, so a kept prefix can make the result up to 1026
    // characters long.
    return prefix + rest.removeCharacters("\"#@,;:<>*^|?").substring(0, 1024);
}

void AudioRecorderEditor::refresh()
{
    directoryLabel.setText(audioService.getRecordingDirectory().getFullPathName(),
                           juce::dontSendNotification);
    // The name the service will really use: a second recording of the day gets a sibling's name.
    const auto name = audioService.getNextRecordingFile().getFileName();
    outputLabel.setText(juce::translate("Recording_OutputFileName") + "\"" + name + "\"",
                        juce::dontSendNotification);
    repaint();
}

void AudioRecorderEditor::parentHierarchyChanged()
{
    // The panel outlives the settings overlay that shows it; what it said at the last opening may
    // be stale (a recording has taken the name since, or the date has changed).
    if (getParentComponent() != nullptr)
        refresh();
}

void AudioRecorderEditor::browse()
{
    if (!directoryChooser)
        return;

    // The answer may come after the panel is gone.
    juce::Component::SafePointer<AudioRecorderEditor> panel(this);
    directoryChooser(
        [panel](const juce::File& directory)
        {
            // A cancelled choice arrives as the default File, and it leaves the stored folder
            // unchanged.
            if (panel == nullptr || directory == juce::File())
                return;
            // The service stores the cleaned path, not the chosen one, and refresh then shows the
            // folder as the service holds it.
            panel->audioService.setRecordingDirectory(
                juce::File(makeLegalDirectoryPath(directory.getFullPathName())));
            panel->refresh();
        });
}

void AudioRecorderEditor::launchSystemChooser(std::function<void(const juce::File&)> chosen)
{
    // The chooser is kept as a member because an asynchronous JUCE FileChooser must stay alive
    // until its callback runs; a second Browse replaces the first one.
    fileChooser = std::make_unique<juce::FileChooser>(
        juce::translate("Recording_DlgTitle_SettingSaveDirectory"), juce::File(), juce::String());
    fileChooser->launchAsync(
        juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
        [chosen = std::move(chosen)](const juce::FileChooser& chooser) { chosen(chooser.getResult()); });
}

void AudioRecorderEditor::setFontHeight(juce::Label& label, float height)
{
    // The clamp keeps a zero or negative size, as in an empty layout, from giving a zero font
    // height. The comparison skips setFont when the height is unchanged.
    const float limited = juce::jlimit(0.1f, 10000.0f, height);
    if (label.getFont().getHeight() != limited)
        label.setFont(label.getFont().withHeight(limited));
}

void AudioRecorderEditor::resized()
{
    const int width = getWidth();
    const int height = getHeight();

    // Each piece is clamped to the space still left. For example, at 500 x 100 the title is 40
    // high with a font of 24; the row is 40 high; the caption is 100 wide and the directory 325
    // wide; the gap is 10, so the button starts at 435 and is 65 wide; the output row is 20 high
    // with a font of min(16, 16) = 16.
    const int titleHeight = juce::jmin(height, static_cast<int>(0.4 * height));
    titleLabel.setBounds(0, 0, width, titleHeight);
    setFontHeight(titleLabel, 0.6f * static_cast<float>(titleHeight));

    const int rowHeight = juce::jmin(height - titleHeight, static_cast<int>(0.4 * height));
    const int captionWidth = juce::jmin(width, static_cast<int>(0.2 * width));
    captionLabel.setBounds(0, titleHeight, captionWidth, rowHeight);
    setFontHeight(captionLabel, 0.5f * static_cast<float>(rowHeight));

    const int directoryWidth = juce::jmin(width - captionWidth, static_cast<int>(0.65 * width));
    directoryLabel.setBounds(captionWidth, titleHeight, directoryWidth, rowHeight);
    setFontHeight(directoryLabel, 0.4f * static_cast<float>(rowHeight));

    const int gap = juce::jmin(width - captionWidth - directoryWidth, static_cast<int>(0.02 * width));
    const int buttonX = captionWidth + directoryWidth + gap;
    browseButton.setBounds(buttonX, titleHeight, width - buttonX, rowHeight);

    const int outputHeight = height - titleHeight - rowHeight;
    outputLabel.setBounds(0, titleHeight + rowHeight, width, outputHeight);
    // The output line has no size of its own in the layout: as large as the directory text, and
    // small enough for its row.
    setFontHeight(outputLabel,
                  juce::jmin(0.4f * static_cast<float>(rowHeight), 0.8f * static_cast<float>(outputHeight)));
}
} // namespace tessel
