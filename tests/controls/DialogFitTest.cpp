/*
 * Tests FitDialog and the hook that applies it whenever a dialog is shown: a fitted dialog shrinks
 * to its layout's height unless a list takes the spare room, and widens to fit its title in bold.
 * A fixed size is left as set.
 */
#include "controls/DialogFit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QInputDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

namespace {

// A dialog of a prompt and its buttons, sized as a taller design would size it.
struct TPromptDialog : QDialog
{
    explicit TPromptDialog(bool WithList)
    {
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(new QLineEdit(this));
        if (WithList)
            layout->addWidget(new QListWidget(this));
        layout->addWidget(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this));
        // 400 is taller than the prompt's layout needs.
        resize(200, 400);
    }
};

TEST(DialogFit, NoStripBelowTheButtonsAndTheWholeTitle)
{
    struct Case {
        bool list;
        const char* title;
        bool shorter;  // the height shrinks to the layout's
    };
    for (const Case& c : {Case{false, "", true}, Case{true, "", false},
                          Case{false, "Reset Password of a user with a long name", true}}) {
        SCOPED_TRACE(c.title);
        TPromptDialog dialog(c.list);
        dialog.setWindowTitle(QString::fromLatin1(c.title));
        FitDialog(dialog);
        const int wanted = dialog.layout()->totalSizeHint().height();
        if (c.shorter)
            EXPECT_EQ(dialog.height(), std::max(wanted, dialog.minimumHeight()));
        else
            EXPECT_EQ(dialog.height(), 400);
        QFont bold = QApplication::font();
        bold.setBold(true);
        // The title is measured in the bold application font; the width must exceed it and never
        // drop below the designed 200.
        EXPECT_GT(dialog.width(), QFontMetrics(bold).horizontalAdvance(dialog.windowTitle()));
        EXPECT_GE(dialog.width(), 200);
    }
}

TEST(DialogFit, EveryDialogIsFittedWhenShown)
{
    // After installation, showing a dialog fits it without a FitDialog call.
    InstallDialogFitting();
    QInputDialog input;
    input.setWindowTitle(QStringLiteral("Reset Password"));
    input.setLabelText(QStringLiteral("Password"));
    input.setTextEchoMode(QLineEdit::Password);
    input.show();
    QFont bold = QApplication::font();
    bold.setBold(true);
    // The fitted width leaves more than 100 pixels beyond the title.
    EXPECT_GT(input.width(), QFontMetrics(bold).horizontalAdvance(input.windowTitle()) + 100);
    input.hide();

    TPromptDialog fixed(false);
    fixed.setFixedSize(180, 300);  // a fixed size is the design's choice
    fixed.show();
    // A fixed size passes through the fitting unchanged.
    EXPECT_EQ(fixed.size(), QSize(180, 300));
}

}  // namespace
