#include "grid/GridDialogs.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>

#include <functional>

// Every message and question of the interactive dialogs shows names and file names as written:
// "<" and "&" are no markup.
TEST(GridDialogsTest, MessagesShowNamesAsWritten)
{
    TGridDialogs dialogs;
    const QString text = QStringLiteral("Delete project \"Small <b>&Co</b>\"? The file \"<i>bad & co.ztav\" stays.");
    const std::pair<const char*, std::function<void()>> asks[] = {
        {"message", [&] { dialogs.ShowMessage(nullptr, text); }},
        {"warning", [&] { dialogs.ShowWarning(nullptr, text); }},
        {"yes, no or cancel", [&] { EXPECT_EQ(dialogs.AskYesNoCancel(nullptr, text), TGridDialogs::gaNo); }},
        {"yes or no", [&] { EXPECT_EQ(dialogs.AskYesNo(nullptr, text), TGridDialogs::gaNo); }},
        {"ok or cancel", [&] { EXPECT_EQ(dialogs.AskOkCancel(nullptr, text), TGridDialogs::gaCancel); }},
    };
    for (const auto& [what, ask] : asks) {
        SCOPED_TRACE(what);
        Qt::TextFormat format = Qt::AutoText;
        QString shown;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
            ASSERT_NE(label, nullptr);
            format = label->textFormat();
            shown = label->text();
            // No, else Cancel, else the only button.
            QAbstractButton* answer = box->button(QMessageBox::No);
            if (!answer)
                answer = box->button(QMessageBox::Cancel);
            if (!answer)
                answer = box->buttons().value(0);
            answer->click();
        });
        ask();
        EXPECT_EQ(format, Qt::PlainText);
        EXPECT_EQ(shown, text);
    }
}
