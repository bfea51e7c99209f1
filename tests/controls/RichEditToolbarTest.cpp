/*
 * Tests a TRichEditToolbar attached to a TRichEdit through SetEditor. It checks the toolbar's
 * hints and actions, which object is reported as the sender of OnChange, and how the toolbar
 * controls follow the format at the caret. It also checks the compressed-string storage: an
 * unedited string is kept as it was loaded, and a document that holds only formatting is stored as
 * an empty string.
 */
#include "controls/RichEditToolbar.h"
#include "controls/paint/RichTextCodec.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QSpinBox>
#include <QTextBlock>
#include <QTextList>
#include <QToolBar>
#include <QToolButton>

namespace {

// senders records every OnChange sender in order, so a test can tell whether a change was reported
// from the toolbar (formatting) or from the edit (text).
struct TToolbarFixture : ::testing::Test {
    TRichEdit edit;
    TRichEditToolbar bar;
    QList<QObject*> senders;

    void SetUp() override
    {
        bar.SetEditor(&edit);
        edit.OnChange = [this](QObject* sender) { senders << sender; };
    }
    // Places the anchor at from and the caret at to; with from equal to to this gives a bare
    // caret, which makes the toolbar show the format at that spot.
    void Select(int from, int to)
    {
        QTextCursor c = edit.textCursor();
        c.setPosition(from);
        c.setPosition(to, QTextCursor::KeepAnchor);
        edit.setTextCursor(c);
    }
};

} // namespace

TEST_F(TToolbarFixture, ControlsHintsAndActions)
{
    const struct {
        QToolButton* button;
        const char* hint;
    } buttons[] = {{bar.CutButton, "Delete selected item"},      {bar.CopyButton, "Copy selected item to clipboard"},
                   {bar.PasteButton, "Paste contents of clipboard"}, {bar.UndoButton, "Undo the last action"},
                   {bar.BoldButton, "Bold"},                      {bar.ItalicButton, "Italic"},
                   {bar.UnderlineButton, "Underline"},            {bar.LeftAlign, "Align Left"},
                   {bar.CenterAlign, "Center"},                   {bar.RightAlign, "Align Right"},
                   {bar.BulletsButton, "Bullets"}};
    for (const auto& b : buttons)
        EXPECT_EQ(b.button->toolTip(), QString::fromUtf8(b.hint));
    EXPECT_EQ(bar.FontName->toolTip(), QStringLiteral("Font Name"));
    EXPECT_EQ(bar.FontSize->toolTip(), QStringLiteral("Font Size"));
    // A toolbar with no editor still shows its default size; bar's spin box may already reflect
    // the edit's own format.
    TRichEditToolbar fresh;
    EXPECT_EQ(fresh.FontSize->value(), 10);
    EXPECT_GT(bar.FontName->count(), 0);
    EXPECT_EQ(bar.EditCutCmd->text(), QStringLiteral("Cu&t"));
    EXPECT_EQ(bar.EditFontCmd->text(), QStringLiteral("&Font..."));
    EXPECT_EQ(bar.CenterAlign->property("Tag").toInt(), 2);
    EXPECT_EQ(bar.RightAlign->property("Tag").toInt(), 1);
    EXPECT_EQ(bar.objectName(), QString());
}

TEST_F(TToolbarFixture, BoldOnASelectionFiresOnChangeWithTheToolbar)
{
    edit.setPlainText(QStringLiteral("hello world"));
    // setPlainText has already fired OnChange, so the list is cleared before the click to count
    // only what the toolbar causes.
    ASSERT_FALSE(senders.isEmpty());
    EXPECT_EQ(senders.last(), &edit); // the text itself changed
    senders.clear();
    Select(0, 5);
    bar.BoldButton->click();
    ASSERT_EQ(senders.size(), 1);
    EXPECT_EQ(senders.front(), &bar);
    // A cursor's charFormat is the format of the character before its position, so position 3
    // reads inside the bolded "hello" (0..5) and position 8 reads inside "world".
    QTextCursor c(edit.document());
    c.setPosition(3);
    EXPECT_GE(c.charFormat().fontWeight(), QFont::Bold);
    c.setPosition(8);
    EXPECT_LT(c.charFormat().fontWeight(), QFont::DemiBold);
    // typing fires it with the edit
    senders.clear();
    edit.textCursor().insertText(QStringLiteral("!"));
    ASSERT_FALSE(senders.isEmpty());
    EXPECT_EQ(senders.last(), &edit);
}

TEST_F(TToolbarFixture, ControlsFollowTheCursor)
{
    edit.setPlainText(QStringLiteral("plain bold"));
    Select(6, 10);
    bar.BoldButton->click();
    bar.FontSize->setValue(18);
    // setCurrentIndex does not emit activated, so the test emits it by hand, as a user's choice
    // would.
    bar.FontName->setCurrentIndex(bar.FontName->count() - 1);
    emit bar.FontName->activated(bar.FontName->count() - 1);
    const QString face = bar.FontName->currentText();
    Select(2, 2);
    EXPECT_FALSE(bar.BoldButton->isChecked());
    EXPECT_NE(bar.FontSize->value(), 18);
    // Position 8 lies inside "bold" (6..10), so bold, size 18 and the chosen face come back on the
    // controls.
    Select(8, 8);
    EXPECT_TRUE(bar.BoldButton->isChecked());
    EXPECT_EQ(bar.FontSize->value(), 18);
    EXPECT_EQ(bar.FontName->currentText(), face);
}

TEST_F(TToolbarFixture, AlignmentByTagAndBullets)
{
    // Two blocks: positions 0..3 are "one" and 4..7 are "two", so 5 is in the second block.
    edit.setPlainText(QStringLiteral("one\ntwo"));
    Select(0, 0);
    bar.CenterAlign->click();
    EXPECT_TRUE(edit.document()->begin().blockFormat().alignment() & Qt::AlignHCenter);
    bar.RightAlign->click();
    EXPECT_TRUE(edit.document()->begin().blockFormat().alignment() & Qt::AlignRight);
    EXPECT_FALSE(edit.document()->begin().next().blockFormat().alignment() & Qt::AlignRight);
    Select(5, 5);
    EXPECT_TRUE(bar.LeftAlign->isChecked());
    Select(1, 1);
    EXPECT_TRUE(bar.RightAlign->isChecked());
    // The bullet button toggles a list on the caret's block only; a second click removes it again.
    bar.BulletsButton->click();
    EXPECT_NE(edit.document()->begin().textList(), nullptr);
    Select(5, 5);
    EXPECT_FALSE(bar.BulletsButton->isChecked());
    Select(1, 1);
    EXPECT_TRUE(bar.BulletsButton->isChecked());
    bar.BulletsButton->click();
    EXPECT_EQ(edit.document()->begin().textList(), nullptr);
}

TEST_F(TToolbarFixture, CutAndCopyNeedASelection)
{
    edit.textCursor().insertText(QStringLiteral("text"));
    Select(1, 1);
    EXPECT_FALSE(bar.EditCutCmd->isEnabled());
    EXPECT_FALSE(bar.EditCopyCmd->isEnabled());
    Select(1, 3);
    EXPECT_TRUE(bar.EditCutCmd->isEnabled());
    EXPECT_TRUE(bar.EditCopyCmd->isEnabled());
    EXPECT_TRUE(bar.EditUndoCmd->isEnabled());
    // Loading an empty string also clears the undo history.
    bar.SetCompressedString(QString());
    EXPECT_FALSE(bar.EditUndoCmd->isEnabled());
}

TEST_F(TToolbarFixture, CompressedStringRoundTripAndUneditedTextKept)
{
    EXPECT_EQ(bar.CompressedString(), QString());
    edit.setPlainText(QStringLiteral("Client notes"));
    Select(0, 6);
    bar.BoldButton->click();
    const QString stored = bar.CompressedString();
    ASSERT_FALSE(stored.isEmpty());
    // DecompressString yields only the plain text of the stored RTF.
    EXPECT_EQ(TRichEditToolbar::DecompressString(stored), QStringLiteral("Client notes"));

    TRichEdit other;
    TRichEditToolbar otherBar;
    otherBar.SetEditor(&other);
    otherBar.SetCompressedString(stored);
    EXPECT_EQ(other.toPlainText(), QStringLiteral("Client notes"));
    // When nothing is edited, reading back gives exactly the loaded string.
    EXPECT_EQ(otherBar.CompressedString(), stored);

    // what the reader skips stays while the text is not edited
    QFile f(QStringLiteral(ZENTAVO_TEST_DATA "/rtf/unknown.rtf"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString foreign = RichTextCodec::CompressRtf(f.readAll());
    otherBar.SetCompressedString(foreign);
    // The loaded string comes back unchanged until an edit; after that it is rebuilt from the
    // document and differs from the fixture's.
    EXPECT_EQ(otherBar.CompressedString(), foreign);
    other.textCursor().insertText(QStringLiteral("x"));
    EXPECT_NE(otherBar.CompressedString(), foreign);

    // a string that does not decode: empty editor, the string stays until an edit
    otherBar.SetCompressedString(QStringLiteral("not base64 zlib"));
    // An undecodable string leaves the editor empty, yet it is still what CompressedString
    // returns.
    EXPECT_TRUE(other.toPlainText().isEmpty());
    EXPECT_EQ(otherBar.CompressedString(), QStringLiteral("not base64 zlib"));
    EXPECT_EQ(TRichEditToolbar::DecompressString(QStringLiteral("not base64 zlib")), QString());
    other.textCursor().insertText(QStringLiteral("new"));
    EXPECT_EQ(TRichEditToolbar::DecompressString(otherBar.CompressedString()), QStringLiteral("new"));

    // formatting alone stores nothing
    otherBar.SetCompressedString(QString());
    other.selectAll();
    otherBar.BoldButton->click();
    // A document with no text stores an empty string, even after a bold click.
    EXPECT_EQ(otherBar.CompressedString(), QString());
}
