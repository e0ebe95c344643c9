/*
 * Builds the About dialog and runs it modally. AboutComponent holds an icon and three labels in a
 * content component inside a viewport; stackItems places them top to bottom, asking rowsNeeded how
 * many 18-pixel rows each label needs, and rowsNeeded may rewrite a label's text with line breaks
 * between sentences. show() creates a dialog only while openDialog is null, records it there for
 * the length of the modal loop, and the destructor clears it again.
 */
#include "ui/AboutDialog.h"

#include "ui/InterfaceImages.h"

#include <algorithm>
#include <cmath>

#ifndef TAVILO_VERSION_STRING
#error "TAVILO_VERSION_STRING must be defined by the build"
#endif

namespace tessel
{
// The build must define the version macro; the #error above stops compilation otherwise.
const char* const AboutDialog::applicationVersion = TAVILO_VERSION_STRING;
const char* const AboutDialog::distributionLabel = "Open Source Edition";
// Set by show() while a dialog runs and cleared by that dialog's destructor; this is what makes
// show() refuse a second dialog.
AboutDialog* AboutDialog::openDialog = nullptr;

namespace
{
constexpr int componentWidth = 352;
constexpr int componentHeight = 198;
constexpr int imageBand = 64;
constexpr int imageGap = 32;
constexpr int labelRow = 18;
constexpr int maxLabelRows = 3;
constexpr int itemGap = 4;

/** The sentences of a text, each with its full stop ("。", or ". " whose blank is dropped). */
juce::StringArray splitIntoSentences(const juce::String& text)
{
    juce::StringArray sentences;
    juce::String sentence;
    // Each character is appended before the test, so the stop stays in its sentence; the blank
    // after ". " starts the next sentence and is trimmed off. "One. Two" gives "One." and "Two",
    // while "1.5" is not split because no blank follows the dot.
    for (auto p = text.getCharPointer(); !p.isEmpty(); ++p)
    {
        const auto c = *p;
        sentence += c;
        // At the last character this reads the terminator, which is not a blank, so a final "."
        // closes no sentence here and is taken up by the check after the loop.
        const auto next = *(p + 1);
        if (c == 0x3002 || (c == '.' && next == ' '))
        {
            sentences.add(sentence.trim());
            sentence.clear();
        }
    }
    // Text after the last stop becomes a sentence of its own; a blank-only tail is dropped.
    if (sentence.trim().isNotEmpty())
        sentences.add(sentence.trim());
    return sentences;
}
} // namespace

AboutDialog::AboutComponent::AboutComponent()
{
    setSize(componentWidth, componentHeight);
    icon.setImage(getInterfaceImage("icon_tavilo_master_20190328_1024x1024-64.png"));
    nameLabel.setText(juce::translate("General_AppName"), juce::dontSendNotification);
    versionLabel.setText(versionText(), juce::dontSendNotification);
    noticeLabel.setText(juce::translate("General_Copyright"), juce::dontSendNotification);
    for (auto* label : {&nameLabel, &versionLabel, &noticeLabel})
        label->setJustificationType(juce::Justification::centred);

    items = {&icon, &nameLabel, &versionLabel, &noticeLabel};
    for (auto* item : items)
        content.addAndMakeVisible(item);

    // The content is 10 pixels narrower than the viewport and as tall as the stack, so the
    // viewport scrolls when the stack exceeds its height.
    content.setBounds(0, 0, componentWidth - 10, stackItems(componentWidth - 10));
    viewport.setBounds(0, 0, componentWidth, componentHeight);
    // False: the viewport does not delete the content, which is a member of this component.
    viewport.setViewedComponent(&content, false);
    addAndMakeVisible(viewport);
}

juce::String AboutDialog::AboutComponent::versionText()
{
    return juce::String("Version ") + applicationVersion + " " + distributionLabel;
}

int AboutDialog::AboutComponent::rowsNeeded(juce::Component& item, int width)
{
    // Anything but a label takes one row; stackItems sends images elsewhere, so this only guards
    // other components.
    auto* label = dynamic_cast<juce::Label*>(&item);
    if (label == nullptr)
        return 1;

    // A text wider than its row (a long translation) is wrapped onto further rows rather than
    // squeezed: a squeezed line of Japanese is hard to read. A tenth more than the text's width
    // leaves room for uneven line breaks.
    label->setMinimumHorizontalScale(1.0f);
    const auto font = label->getFont();
    const auto available =
        static_cast<float>(juce::jmax(1, width - label->getBorderSize().getLeftAndRight()));
    const auto text = label->getText();
    if (font.getStringWidthFloat(text) <= available)
        return 1;

    // Whole sentences on their own lines when each fits.
    const auto sentences = splitIntoSentences(text);
    // Between 2 and 3 sentences, each fitting on its own line.
    if (sentences.size() > 1 && sentences.size() <= maxLabelRows &&
        std::all_of(sentences.begin(), sentences.end(),
                    [&](const juce::String& line) { return font.getStringWidthFloat(line) <= available; }))
    {
        label->setText(sentences.joinIntoString("\n"), juce::dontSendNotification);
        return sentences.size();
    }
    // Otherwise an estimate with a tenth added: a 500-pixel text in 300 pixels gives ceil(1.83) =
    // 2 rows, clamped to 2..3; the text is left as it is.
    return juce::jlimit(2, maxLabelRows,
                        static_cast<int>(std::ceil(1.1f * font.getStringWidthFloat(text) / available)));
}

int AboutDialog::AboutComponent::stackItems(int width)
{
    int offset = 0;
    for (auto* item : items)
    {
        if (auto* image = dynamic_cast<juce::DrawableImage*>(item))
        {
            // The 32-pixel gap comes before an image only when something is already above it.
            if (offset > 0)
                offset += imageGap;
            const auto picture = image->getImage();
            if (picture.isValid())
            {
                // The scale fits the image into both the width and the 64-pixel band without
                // distortion; a 1024×1024 image at width 342 gets min(0.334, 0.0625), so 64×64,
                // centred in the band.
                const float scale =
                    juce::jmin(static_cast<float>(width) / static_cast<float>(picture.getWidth()),
                               static_cast<float>(imageBand) / static_cast<float>(picture.getHeight()));
                const auto band =
                    juce::Rectangle<float>(0.0f, static_cast<float>(offset), static_cast<float>(width),
                                           static_cast<float>(imageBand));
                const auto size = juce::Rectangle<float>(static_cast<float>(picture.getWidth()) * scale,
                                                         static_cast<float>(picture.getHeight()) * scale);
                image->setTransformToFit(size.withCentre(band.getCentre()),
                                         juce::RectanglePlacement::centred);
            }
            // The band is reserved even when the image is invalid, so the labels keep their
            // places.
            offset += imageBand;
        }
        else
        {
            const int rows = rowsNeeded(*item, width);
            item->setBounds(0, offset, width, labelRow * rows);
            offset += labelRow * rows;
        }
        offset += itemGap;
    }
    return offset;
}

AboutDialog::AboutDialog()
    : juce::AlertWindow(juce::translate("AboutDlg_Title"), juce::String(), juce::MessageBoxIconType::NoIcon)
{
    addCustomComponent(&aboutComponent);
    // Result 1 and the Return key both close the dialog through this button.
    addButton(juce::translate("General_Close"), 1, juce::KeyPress(juce::KeyPress::returnKey));
}

AboutDialog::~AboutDialog()
{
    // Cleared only when this dialog is the recorded one.
    if (openDialog == this)
        openDialog = nullptr;
}

void AboutDialog::show()
{
    if (openDialog != nullptr)
        return;

    auto dialog = std::make_unique<AboutDialog>();
    openDialog = dialog.get();
    // Blocks until the dialog is closed; reset then destroys it, and its destructor clears
    // openDialog before show() returns.
    dialog->runModalLoop();
    dialog.reset();
}
} // namespace tessel
