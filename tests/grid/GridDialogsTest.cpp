#include "grid/GridDialogs.h"
#include "platform/ShellOpen.h"
#include "tests/common/RecordingBrowser.h"
#include "tests/grid/FakeGridDialogs.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <iterator>
#include <vector>

// Every message and question of the interactive dialogs shows names and file names as written:
// "<" and "&" are no markup; the text can be selected and copied.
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
        Qt::TextInteractionFlags flags;
        QString shown;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
            ASSERT_NE(label, nullptr);
            format = label->textFormat();
            flags = label->textInteractionFlags();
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
        EXPECT_TRUE(flags.testFlag(Qt::TextSelectableByMouse));
        EXPECT_EQ(shown, text);
    }
}

namespace {

// A desktop without any web browser: no handler in the XDG folders and a shell that opens
// nothing. Everything is put back when it goes.
class TNoBrowser
{
public:
    TNoBrowser()
    {
        for (const char* name : Names) {
            fSaved.push_back(qgetenv(name));
            qputenv(name, QFile::encodeName(fDir.path()));
        }
        SetShellOpen([this](const QString& Target) {
            Tried << Target;
            return false;
        });
    }
    ~TNoBrowser()
    {
        SetShellOpen(nullptr);
        for (size_t i = 0; i < std::size(Names); ++i) {
            if (fSaved[i].isNull())
                qunsetenv(Names[i]);
            else
                qputenv(Names[i], fSaved[i]);
        }
    }
    QStringList Tried;

private:
    static constexpr const char* Names[] = {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_DIRS"};
    QTemporaryDir fDir;
    std::vector<QByteArray> fSaved;
};

}  // namespace

// With a browser the address opens and nothing is said; without one the user is told, with the
// address to copy (a file without the quotes it was handed over in, never a login).
TEST(GridDialogsTest, AnAddressNoBrowserOpensIsShownToTheUser)
{
    TFakeGridDialogs dialogs;
    {
        TRecordingBrowser browser;
        EXPECT_TRUE(BrowseURLOrTell(nullptr, "https://www.example.com/bugreport/", true));
        EXPECT_EQ(browser.Opened.size(), 1);
        EXPECT_TRUE(dialogs.Asked.empty());
    }
    TNoBrowser none;
    const struct
    {
        const char* url;
        const char* login;
        const char* shown;
    } cases[] = {
        {"https://www.example.com/", "", "https://www.example.com/"},
        {"https://intranet.example.com/wiki", "anna:s3cret#", "https://intranet.example.com/wiki"},
        {"\"/tmp/report 1.html\"", "", "/tmp/report 1.html"},
    };
    for (const auto& c : cases) {
        dialogs.Asked.clear();
        EXPECT_FALSE(BrowseURLOrTell(nullptr, c.url, false, c.login)) << c.url;
        ASSERT_EQ(dialogs.Asked.size(), 1u) << c.url;
        EXPECT_EQ(dialogs.Asked[0], QStringLiteral("No web browser could open this address:\r\n\r\n") + c.shown);
        EXPECT_FALSE(dialogs.Asked[0].contains("s3cret"));
    }
    EXPECT_EQ(none.Tried.size(), 3) << "the desktop's opener was asked before giving up";
}
