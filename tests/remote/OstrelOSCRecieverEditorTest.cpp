/*
 * Tests the OSC receiver's settings panel by driving its port field and connect button, then
 * checking the receiver, the stored setting and the recorded errors. The fixture builds a receiver
 * on a fresh settings store, gives it an error presenter that collects each message, and makes an
 * editor over that receiver. Committing text through the port label stands in for the user
 * pressing Return, and a click is followed by a short run of the message loop so its handling has
 * finished before the checks. Test ports come from binding a probe socket to port 0 and reading
 * back the port the system chose.
 */
#include "remote/OstrelOSCRecieverEditor.h"
#include "tests/remote/RemoteTestSupport.h"

using tessel::OstrelOSCReciever;
using tessel::OstrelOSCRecieverEditor;

namespace
{

class OscPanel : public testing::Test
{
protected:
    void SetUp() override
    {
        receiver = std::make_unique<OstrelOSCReciever>(settings.getStore());
        receiver->setErrorPresenter([this](const juce::String&, const juce::String& message)
                                    { errors.add(message); });
        editor = std::make_unique<OstrelOSCRecieverEditor>(*receiver);
    }

    void TearDown() override
    {
        // The editor goes first, the reverse of construction order, since it was built over the
        // receiver.
        editor.reset();
        receiver.reset();
    }

    /** Commits a text in the port field, as Return or leaving the field does. */
    void commitPort(const juce::String& text)
    {
        // With synchronous notification the label's listeners run before setText returns, so the
        // checks that follow see the commit without running the message loop.
        editor->getPortLabel().setText(text, juce::sendNotificationSync);
    }

    void click()
    {
        editor->getConnectButton().triggerClick();
        // The short loop run lets anything the click posts be handled before the test looks at the
        // result.
        testing_support::runMessageLoop(20);
    }

    juce::String storedPort()
    {
        const auto* tree = settings.getStore().getXml(tessel::PropertiesFileManager::oscSetupKey);
        // A missing tree gives "(nothing)", which never equals a port number, so a setting that
        // was never written fails the comparisons.
        return tree != nullptr ? tree->getStringAttribute("PortNumber") : juce::String("(nothing)");
    }

    static int freePort()
    {
        juce::DatagramSocket probe;
        // With reuse off, the probe gets a port that no other socket already holds; it closes when
        // the function returns, which leaves that port free for the receiver.
        probe.setEnablePortReuse(false);
        probe.bindToPort(0);
        return probe.getBoundPort();
    }

    remote_test::EnglishTexts english;
    remote_test::SettingsFolder settings;
    std::unique_ptr<OstrelOSCReciever> receiver;
    std::unique_ptr<OstrelOSCRecieverEditor> editor;
    juce::StringArray errors;
};

} // namespace

TEST_F(OscPanel, ShowsTheTextsAndLaysOutTheRows)
{
    EXPECT_EQ(editor->getTitleLabel().getText(), "OSC Reciever Settings");
    EXPECT_EQ(editor->getCaptionLabel().getText(), "Listen Port:");
    EXPECT_EQ(editor->getPortLabel().getText(), "53800");
    EXPECT_EQ(editor->getConnectButton().getButtonText(), "Connect");
    EXPECT_TRUE(editor->getPortLabel().isEditableOnSingleClick());
    EXPECT_FALSE(editor->getPortLabel().isEditableOnDoubleClick());
    EXPECT_FALSE(editor->getPortLabel().doesLossOfFocusDiscardChanges());

    // The caption is 0.2 of the width, the port field 0.65, and the button starts after a 0.02 gap
    // and fills to the right edge. At 333 wide the caption is 66 and the gap 6, so the button sits
    // at 288 and is 45 wide. Fonts are 0.6, 0.5 and 0.4 of the row height: 24, 20 and 16 at 40,
    // and 18, 15 and 12 at 30. At zero size every bound is empty and the fonts stay at 0.1 rather
    // than 0.
    const struct
    {
        int width, height;
        juce::Rectangle<int> title, caption, port, button;
        float titleFont, captionFont, portFont;
    } table[] = {
        {500,
         100,
         {0, 0, 500, 40},
         {0, 40, 100, 40},
         {100, 40, 325, 40},
         {435, 40, 65, 40},
         24.0f,
         20.0f,
         16.0f},
        // Products are truncated: 0.4 x 77 = 30.8 gives 30, 0.65 x 333 = 216.45 gives 216.
        {333,
         77,
         {0, 0, 333, 30},
         {0, 30, 66, 30},
         {66, 30, 216, 30},
         {288, 30, 45, 30},
         18.0f,
         15.0f,
         12.0f},
        {0, 0, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, 0.1f, 0.1f, 0.1f},
    };
    for (const auto& entry : table)
    {
        SCOPED_TRACE(juce::String(entry.width) + " x " + juce::String(entry.height));
        editor->setSize(entry.width, entry.height);
        EXPECT_EQ(editor->getTitleLabel().getBounds(), entry.title);
        EXPECT_EQ(editor->getCaptionLabel().getBounds(), entry.caption);
        EXPECT_EQ(editor->getPortLabel().getBounds(), entry.port);
        EXPECT_EQ(editor->getConnectButton().getBounds(), entry.button);
        EXPECT_FLOAT_EQ(editor->getTitleLabel().getFont().getHeight(), entry.titleFont);
        EXPECT_FLOAT_EQ(editor->getCaptionLabel().getFont().getHeight(), entry.captionFont);
        EXPECT_FLOAT_EQ(editor->getPortLabel().getFont().getHeight(), entry.portFont);
    }
    EXPECT_EQ(editor->getTitleLabel().getJustificationType(), juce::Justification::centred);
    EXPECT_EQ(editor->getCaptionLabel().getJustificationType(), juce::Justification::centredRight);
    EXPECT_EQ(editor->getPortLabel().getJustificationType(), juce::Justification::centredLeft);
}

TEST_F(OscPanel, TheButtonConnectsAndDisconnects)
{
    commitPort(juce::String(freePort()));
    click();
    EXPECT_TRUE(receiver->isConnected());
    EXPECT_EQ(editor->getConnectButton().getButtonText(), "Disconnect");

    click();
    EXPECT_FALSE(receiver->isConnected());
    EXPECT_EQ(editor->getConnectButton().getButtonText(), "Connect");

    // A port that cannot be bound (another program holds it) shows the error and the button stays
    // "Connect".
    juce::DatagramSocket holder;
    // Reuse is off so the receiver cannot share this port and its bind has to fail.
    holder.setEnablePortReuse(false);
    ASSERT_TRUE(holder.bindToPort(0));
    commitPort(juce::String(holder.getBoundPort()));
    click();
    EXPECT_FALSE(receiver->isConnected());
    EXPECT_EQ(editor->getConnectButton().getButtonText(), "Connect");
    // The presenter's title is dropped here, and the port number follows "port" with no space
    // between them.
    EXPECT_EQ(errors, juce::StringArray("Error: could not connect to UDP port" + juce::String(holder.getBoundPort())));
}

TEST_F(OscPanel, ANewPortIsStoredAndReconnectsOnlyWhileConnected)
{
    // Disconnected: the port is set and stored, nothing is bound.
    const int first = freePort();
    commitPort(juce::String(first));
    EXPECT_EQ(receiver->getPort(), first);
    EXPECT_EQ(storedPort(), juce::String(first));
    EXPECT_FALSE(receiver->isConnected());

    // The earlier commit, made while disconnected, bound nothing; only the click connects.
    click();
    ASSERT_TRUE(receiver->isConnected());
    // These are assertions because the rest of the test relies on being connected on the first
    // port.
    ASSERT_EQ(receiver->getBoundPort(), first);

    // Connected: the receiver moves to the new port and releases the old one.
    const int second = freePort();
    commitPort(juce::String(second));
    EXPECT_TRUE(receiver->isConnected());
    EXPECT_EQ(receiver->getBoundPort(), second);
    EXPECT_EQ(storedPort(), juce::String(second));
    EXPECT_EQ(editor->getPortLabel().getText(), juce::String(second));
    EXPECT_EQ(editor->getConnectButton().getButtonText(), "Disconnect");
    juce::DatagramSocket probe;
    probe.setEnablePortReuse(false);
    // An exclusive bind on the old port succeeds only if the receiver let go of it.
    EXPECT_TRUE(probe.bindToPort(first));

    // A port that another program holds: the error, disconnected, and the entered value is kept.
    juce::DatagramSocket holder;
    holder.setEnablePortReuse(false);
    ASSERT_TRUE(holder.bindToPort(0));
    const int held = holder.getBoundPort();
    // While connected, committing a held port makes the rebind fail. The receiver ends up
    // disconnected, but the setting and the label keep the entered value.
    commitPort(juce::String(held));
    EXPECT_FALSE(receiver->isConnected());
    EXPECT_EQ(storedPort(), juce::String(held));
    EXPECT_EQ(editor->getPortLabel().getText(), juce::String(held));
    EXPECT_EQ(editor->getConnectButton().getButtonText(), "Connect");
    // Exactly one error is expected, since none of the earlier commits raised any.
    EXPECT_EQ(errors.size(), 1);
}

// Text that is not a port number would bind a port the system chooses, which no sender knows: it
// is refused with a message, and the last good port stays, connected or not.
TEST_F(OscPanel, TextThatIsNotAPortNumberIsRefusedAndTheLastGoodPortStays)
{
    const int good = freePort();
    commitPort(juce::String(good));
    click();
    ASSERT_TRUE(receiver->isConnected());
    // Only the errors from the refused texts below are counted.
    errors.clear();

    // The cases are letters, empty, blanks only, zero, above 65535, negative, trailing letters,
    // exponent form and too many digits; each one must leave the connection on the good port.
    for (const char* text : {"abc", "", "  ", "0", "70000", "-5", "12ab", "1e3", "123456"})
    {
        SCOPED_TRACE(text);
        errors.clear();
        commitPort(text);
        EXPECT_EQ(receiver->getPort(), good);
        // The field is put back to the last good port rather than showing the refused text.
        EXPECT_EQ(editor->getPortLabel().getText(), juce::String(good));
        EXPECT_EQ(storedPort(), juce::String(good));
        EXPECT_TRUE(receiver->isConnected());
        EXPECT_EQ(receiver->getBoundPort(), good);
        ASSERT_EQ(errors.size(), 1);
        EXPECT_TRUE(errors[0].contains("is not a port number")) << errors[0];
    }

    // Blanks around a number are no reason to refuse it.
    const int other = freePort();
    // The blanks are trimmed, and because the receiver is still connected it rebinds to the new
    // port.
    commitPort(" " + juce::String(other) + " ");
    EXPECT_EQ(receiver->getBoundPort(), other);
}
