/*
 * Tests how the main window wires the quick-help tour: the balloon help switch, the intro steps
 * loaded from and saved to the data file's IntroHints node, and when the tour timer is armed.
 * QuickHelpIntro() returns one instance shared by every form, so SetUp and TearDown cancel its
 * hints, stop its timer and reset it. Each test writes its own data file before building a form.
 * Tests drive the tour by calling TimerExpired or by checking the timer's interval and target
 * instead of waiting.
 */
#include "app/mainwindow/MainForm.h"

#include "app/Startup.h"
#include "app/mainwindow/HourTable.h"
#include "controls/QuickHelpBalloon.h"
#include "controls/QuickHelpIntro.h"
#include "model/Zentavo.h"
#include "storage/TreeFiler.h"

#include "RecordingUI.h"
#include "ScratchFolders.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTimer>

namespace {

class MainFormIntroTest : public ::testing::Test
{
protected:
    QTemporaryDir Dir;
    QString Data;
    TRecordingUI UI;

    void SetUp() override
    {
        ZentavoStartupSettings();
        FreeZentavo();
        Data = UseScratchFolders(Dir);
        // Clears hints, timer and state left by an earlier test before this one builds its own
        // form.
        QuickHelpIntro()->CancelHints();
        QuickHelpIntro()->Timer()->stop();
        QuickHelpIntro()->Reset();
    }
    void TearDown() override
    {
        QuickHelpIntro()->CancelHints();
        QuickHelpIntro()->Timer()->stop();
        FreeZentavo();
        ResetFolderEnvironment();
        // The switch is global as well, so it is turned off for the next test.
        SetBalloonHelpSwitch(false);
    }
    QString DataFile() const { return QDir(Data).filePath("ZentavoData.xml"); }
    // The fixture with the help button down and one seen tour step.
    void WriteFixture()
    {
        auto root = TTreeFilerNode::Create();
        ASSERT_TRUE(root->LoadFromXML(QStringLiteral(ZENTAVO_TEST_DATA) + "/app/ZentavoData.xml"));
        // Marks the five project panel steps as seen, so the tour goes on after them.
        TTreeFilerNode* handled = root->Node("IntroHints")->Node("Handled");
        for (const char* seen : {"Add new project", "Project name", "Project image", "Project color", "Activity table"})
            handled->WriteBool(seen, true);
        ASSERT_TRUE(root->SaveToXML(DataFile(), false));
    }
    // The fixture with no tour step seen.
    void WriteFreshFixture()
    {
        auto root = TTreeFilerNode::Create();
        ASSERT_TRUE(root->LoadFromXML(QStringLiteral(ZENTAVO_TEST_DATA) + "/app/ZentavoData.xml"));
        // Saved unchanged, so every step starts unseen.
        ASSERT_TRUE(root->SaveToXML(DataFile(), false));
    }
    // The live step of this window titled Title.
    static TQuickHelpIntroItem* Step(const QString& Title)
    {
        TQuickHelpIntro* intro = QuickHelpIntro();
        // Searched from the end, so among live steps with that title the one added last is
        // returned; nullptr when none matches.
        for (int i = intro->Count() - 1; i >= 0; --i)
            if (intro->Items(i)->Title == Title && intro->Items(i)->Available())
                return intro->Items(i);
        return nullptr;
    }
};

}  // namespace

TEST_F(MainFormIntroTest, HelpButtonAndHelpEnabledReachTheSwitch)
{
    WriteFixture();
    TZentavoMainForm form(Data, &UI);
    ASSERT_FALSE(form.LoadFailTerminated());
    EXPECT_TRUE(BalloonHelpSwitch()) << "\"HelpEnabled\" True";
    // The form's balloon hint serves as the application hint, with the header Zentavo and a custom
    // icon.
    ASSERT_NE(form.ApplicationBalloonHint(), nullptr);
    EXPECT_TRUE(form.ApplicationBalloonHint()->UseBalloonAsApplicationHint());
    EXPECT_EQ(form.ApplicationBalloonHint()->DefaultHeader(), "Zentavo");
    EXPECT_EQ(form.ApplicationBalloonHint()->DefaultIcon(), ikCustom);
    // The "Help" icon of the large list (none here: the tests run without the icon library).
    EXPECT_EQ(form.ApplicationBalloonHint()->DefaultImageIndex(), QuickHelpIntro()->DefaultImageIndex());

    // The Help hints step points at the help button that the clicks below press.
    auto* step = static_cast<TQuickHelpIntroControlItem*>(Step("Help hints"));
    ASSERT_NE(step, nullptr);
    QWidget* help = step->Control.data();
    ASSERT_NE(help, nullptr);
    auto click = [help] {
        const QPointF pos(help->width() / 2, help->height() / 2);
        QMouseEvent press(QEvent::MouseButtonPress, pos, help->mapToGlobal(pos), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(help, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, pos, help->mapToGlobal(pos), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(help, &release);
    };
    // Each click flips the switch: off, on, then off again, and the save then writes HelpEnabled
    // false.
    click();
    EXPECT_FALSE(BalloonHelpSwitch());
    click();
    EXPECT_TRUE(BalloonHelpSwitch());
    click();
    form.Save(pmsMessageOnError);
    auto saved = TTreeFilerNode::Create();
    ASSERT_TRUE(saved->LoadFromXML(DataFile()));
    EXPECT_FALSE(saved->ReadBool("HelpEnabled", true));
}

TEST_F(MainFormIntroTest, IntroHintsLoadIntoStepsAndSaveBackLast)
{
    WriteFixture();
    TZentavoMainForm form(Data, &UI);
    ASSERT_FALSE(form.LoadFailTerminated());
    // Steps seen in the fixture load as qsActivated and the others as qsNone, each in its own
    // group.
    ASSERT_NE(Step("Activity table"), nullptr);
    EXPECT_EQ(Step("Activity table")->Status, qsActivated);
    EXPECT_EQ(Step("Add and delete activity")->Status, qsNone);
    EXPECT_EQ(Step("Projects")->Group, "Report");
    ASSERT_NE(Step("Duration"), nullptr);
    EXPECT_EQ(Step("Status")->Group, "ProjectGrid");

    // The first show runs the project page's group after a second: the first unseen step.
    form.show();
    TQuickHelpIntro* intro = QuickHelpIntro();
    ASSERT_TRUE(intro->Timer()->isActive());
    // The first show arms a one-second timer for the first unseen step. TimerExpired is called
    // directly to show its balloon and mark it activated without waiting.
    EXPECT_EQ(intro->Timer()->interval(), 1000);
    EXPECT_EQ(intro->ItemToActivate(), Step("Add and delete activity"));
    intro->TimerExpired();
    ASSERT_NE(intro->Balloon(), nullptr);
    EXPECT_TRUE(intro->Balloon()->Active());
    EXPECT_EQ(Step("Add and delete activity")->Status, qsActivated);

    ASSERT_TRUE(form.Save(pmsMessageOnError));
    auto saved = TTreeFilerNode::Create();
    ASSERT_TRUE(saved->LoadFromXML(DataFile()));
    // IntroHints is the last node saved. Handled lists the seen steps plus the one just shown, but
    // not Help hints, which was never shown.
    const TTreeFilerNode* hints = saved->NodeByIndex(saved->NodeCount() - 1);
    EXPECT_EQ(hints->Name(), "IntroHints");
    EXPECT_TRUE(hints->ReadBool("Enabled", false));
    EXPECT_TRUE(hints->FindNode("Handled")->ReadBool("Activity table", false));
    EXPECT_TRUE(hints->FindNode("Handled")->ReadBool("Add and delete activity", false));
    EXPECT_EQ(hints->FindNode("Handled")->FindNode("Help hints"), nullptr);

    // Ending takes the balloon down.
    form.EndProgram(true);
    EXPECT_EQ(intro->Balloon(), nullptr);
}

TEST_F(MainFormIntroTest, HourTableClickAsksForTheColumnsAfter100ms)
{
    WriteFixture();
    TZentavoMainForm form(Data, &UI);
    ASSERT_FALSE(form.LoadFailTerminated());
    form.show();
    TQuickHelpIntro* intro = QuickHelpIntro();
    // Stops the first-show timer so that the 100 ms one armed by the click is the one checked.
    intro->Timer()->stop();
    THourTable* table = form.HourTable();
    // Two added activities give at least three rows, so there is a row other than the current one.
    table->AddActivity();
    table->AddActivity();
    TFloatGrid* grid = table->pgHourTable;
    ASSERT_GE(grid->RowCount(), 3);
    // The Description cell of row 2 when row 1 is current, else of row 1.
    const QPoint pos = grid->CellRect(grid->GetSafeValueIndex("Description"), grid->Row() == 1 ? 2 : 1).center();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(pos), QPointF(grid->viewport()->mapToGlobal(pos)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(grid->viewport(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(pos), QPointF(grid->viewport()->mapToGlobal(pos)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(grid->viewport(), &release);
    // The click arms a 100 ms timer aimed at the Duration step of the ProjectGrid group.
    ASSERT_TRUE(intro->Timer()->isActive());
    EXPECT_EQ(intro->Timer()->interval(), 100);
    ASSERT_NE(intro->ItemToActivate(), nullptr);
    EXPECT_EQ(intro->ItemToActivate()->Group, "ProjectGrid");
    EXPECT_EQ(intro->ItemToActivate()->Title, "Duration");
}

TEST_F(MainFormIntroTest, ProjectPanelStepsComeFirst)
{
    WriteFreshFixture();
    TZentavoMainForm form(Data, &UI);
    ASSERT_FALSE(form.LoadFailTerminated());
    QStringList titles;
    TQuickHelpIntro* intro = QuickHelpIntro();
    // Live steps of the Project group in list order: the first five are the project panel steps,
    // and the first show aims at the first of them.
    for (int i = 0; i < intro->Count(); ++i)
        if (intro->Items(i)->Available() && intro->Items(i)->Group == "Project")
            titles << intro->Items(i)->Title;
    ASSERT_GE(titles.size(), 5);
    EXPECT_EQ(titles.mid(0, 5), QStringList({"Add new project", "Project name", "Project image", "Project color",
                                             "Activity table"}));
    form.show();
    EXPECT_EQ(intro->ItemToActivate(), Step("Add new project"));
}
