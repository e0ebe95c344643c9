/*
 * Lays out the model settings: a title with a button at its right, the model tables, and a drop
 * area that installs dropped ".ppc" files through the library. Before each install, the drop area
 * has the view model release its slots, and it asks for resynchronisation when the install fails.
 * The editor listens to the view model and refreshes the tables on each selection change. It
 * registers after its children are set up and unregisters when destroyed.
 */
#include "ui/PupackSelectorEditor.h"

#include "library/PupackManager.h"

namespace tessel
{
PupackSelectorEditor::DragAndDropArea::DragAndDropArea(PupackSelectorViewModel& model, PupackManager& manager)
    : viewModel(model), library(manager)
{
}

bool PupackSelectorEditor::DragAndDropArea::isPupackFile(const juce::String& path)
{
    // The path is not validated; only its extension is compared, and the comparison ignores letter
    // case.
    return juce::File::createFileWithoutCheckingPath(path).hasFileExtension("ppc");
}

bool PupackSelectorEditor::DragAndDropArea::isInterestedInFileDrag(const juce::StringArray& files)
{
    // A single ".ppc" file is enough to make the whole drag interesting.
    for (const auto& file : files)
        if (isPupackFile(file))
            return true;
    return false;
}

void PupackSelectorEditor::DragAndDropArea::fileDragEnter(const juce::StringArray& files, int, int)
{
    // An uninteresting drag leaves dragHover at 0, so the area keeps its invitation.
    if (!isInterestedInFileDrag(files))
        return;
    dragHover = 1;
    repaint();
}

void PupackSelectorEditor::DragAndDropArea::fileDragExit(const juce::StringArray&)
{
    dragHover = 0;
    repaint();
}

void PupackSelectorEditor::DragAndDropArea::filesDropped(const juce::StringArray& files, int, int)
{
    if (isInterestedInFileDrag(files))
    {
        for (const auto& path : files)
        {
            // Non-".ppc" files in a mixed drop are skipped, and the remaining files are still
            // installed in order.
            if (!isPupackFile(path))
                continue;
            // The converter lets go of the package it uses before the library's files change.
            viewModel.releaseSlotsForLibraryChange();
            const auto result = library.install(juce::File(path));
            // A successful install hands the new list to the view model itself; otherwise the slots
            // still have to go back to the models they held.
            if (result != PupackManager::InstallResult::installed)
                viewModel.synchroniseWithLibrary();
        }
    }
    // The hover ends with the drop, whether or not anything was installed.
    dragHover = 0;
    repaint();
}

void PupackSelectorEditor::DragAndDropArea::paint(juce::Graphics& g)
{
    const auto area = getLocalBounds();
    // The font is 30 % of the height, capped at 24: a 60-pixel area gets 18, a 100-pixel area gets
    // 24.
    g.setFont(juce::jmin(0.3f * static_cast<float>(getHeight()), 24.0f));
    g.setColour(dragHover == 1 ? juce::Colour(0xff008000) : juce::Colours::white);
    g.drawText(juce::translate(dragHover == 1 ? "Pupack_Install" : "Pupack_DropArea"), area,
               juce::Justification::centred, true);
    g.setColour(juce::Colours::white);
    // The border is drawn in white in both hover states.
    g.drawRoundedRectangle(area.toFloat(), 5.0f, 3.0f);
}

//======================================================================================================
PupackSelectorEditor::PupackSelectorEditor(PupackSelectorViewModel& model, PupackManager& library)
    : viewModel(model), tableView(model), dropArea(model, library)
{
    titleLabel.setText(juce::translate("SettingUI_Pupack"), juce::dontSendNotification);
    titleLabel.setJustificationType(juce::Justification::centred);
    addAndMakeVisible(titleLabel);
    myVoiceButton.setButtonText(juce::translate("MyVoice_Button"));
    myVoiceButton.onClick = [this]
    {
        if (onMakeModelOfYourVoice)
            onMakeModelOfYourVoice();
    };
    addAndMakeVisible(myVoiceButton);
    addAndMakeVisible(tableView);
    addAndMakeVisible(dropArea);
    // Registering last means a change notification cannot reach a half-built editor.
    viewModel.addListener(this);
}

PupackSelectorEditor::~PupackSelectorEditor()
{
    // Unregistering first means no notification arrives while members are being destroyed.
    viewModel.removeListener(this);
}

void PupackSelectorEditor::pupackSelectionChanged()
{
    tableView.refreshTables();
    repaint();
}

void PupackSelectorEditor::resized()
{
    const int width = getWidth();
    const int height = getHeight();

    const int titleHeight = juce::jmin(height, 48);
    titleLabel.setBounds(0, 0, width, titleHeight);
    const int buttonWidth = juce::jmin(width / 3, 240);
    // The button is a third of the width, at most 240, and sits 8 pixels from the right edge. It
    // is vertically centred at 28 pixels high: with a 48-pixel title, y = 10.
    myVoiceButton.setBounds(width - buttonWidth - 8, juce::jmax(0, (titleHeight - 28) / 2), buttonWidth,
                            juce::jmin(28, titleHeight));
    // The font is set only when the height differs, which avoids restyling the label on every
    // resize.
    const float fontHeight = juce::jlimit(0.1f, 10000.0f, 0.6f * static_cast<float>(titleHeight));
    if (titleLabel.getFont().getHeight() != fontHeight)
        titleLabel.setFont(titleLabel.getFont().withHeight(fontHeight));

    const int rest = height - titleHeight;
    // The tables get 85 % of the space below the title. With H = 448: rest = 400, d = 340, the
    // tables sit at y 56 with height 324, and the drop area at y 396 with height 44.
    const int d = juce::jmin(rest, static_cast<int>(0.85 * rest));
    tableView.setBounds(8, titleHeight + 8, juce::jmax(width - 16, 0), juce::jmax(d - 16, 0));
    dropArea.setBounds(8, titleHeight + d + 8, juce::jmax(width - 16, 0), juce::jmax(rest - d - 16, 0));
}
} // namespace tessel
