// The report page's set-ups, print preview and "Make invoice".
#include "PrintFixture.h"
#include "ReportFixture.h"

#include "controls/DTPEx.h"
#include "grid/GridDialogs.h"
#include "model/CloudSettings.h"
#include "model/Invoices.h"
#include "model/ReportConfig.h"
#include "platform/Registry.h"
#include "platform/ShellOpen.h"
#include "reports/invoices/ZentavoCreateInvoice.h"
#include "controls/TransparentButton.h"
#include "reports/printing/PreviewControl.h"
#include "reports/printing/ZentavoPrint.h"
#include "platform/core/CountingTimer.h"
#include "reports/report/ReportPageRules.h"
#include "reports/report/ZentavoReportFrame.h"
#include "storage/TreeFiler.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>

namespace {

// Builds a checklist state: All is the "[Select all]" flag, Rows the row texts and Checked one
// flag per row, in the same order.
TReportSettingList List(bool all, const QStringList& rows, const QList<bool>& checked)
{
    TReportSettingList l;
    l.All = all;
    l.Rows = rows;
    l.Checked = checked;
    return l;
}

// Rows shared by the set-up tests; "Test" is not one of the root's tasks and exists only in these
// lists.
const QStringList TaskRows = {QStringLiteral("Work"), QStringLiteral("Design"), QStringLiteral("Test")};

// StoreReportSetting first clears the node, then writes one key per stored value; unset optional
// values and empty names leave no key.
TEST(ReportSetupRules, StoreWritesEveryKey)
{
    TReportSetting s;
    // Types[2] is the timeline; only it is set, yet the overview key also reads true, so overviews
    // start switched on.
    s.Types[2] = true;
    // With All true only "AllProjects" is written, and no "ListProjects" node.
    s.Projects = List(true, {QStringLiteral("Web")}, {true});
    // With All false the checked rows go to "ListTasks" as Item0, Item1, and so on; Work and Test
    // are written, and Design is skipped.
    s.Tasks = List(false, TaskRows, {true, false, true});
    // A list with nothing checked still gets its node, with no items in it.
    s.Status = List(false, {QStringLiteral("Open")}, {false});
    s.PeriodType = 3;
    // FromDate is a day number; ToDate stays unset, so no "ToDate" key appears.
    s.FromDate = 45600.0;
    s.User = QStringLiteral("ann");
    s.Client = QStringLiteral("C-7");
    s.Options[3] = true;
    s.ShowBudgets = true;
    auto data = TTreeFilerNode::Create();
    // This key does not survive the store, which shows that the node is cleared first.
    data->WriteString(QStringLiteral("Stale"), QStringLiteral("x"));
    StoreReportSetting(s, data.get());

    EXPECT_FALSE(data->FindNode(QStringLiteral("Stale")));
    EXPECT_TRUE(data->ReadBool(QStringLiteral("ReportTypeOverviews"), false));
    EXPECT_TRUE(data->ReadBool(QStringLiteral("ReportTypeTimeline"), false));
    EXPECT_TRUE(data->ReadBool(QStringLiteral("AllProjects"), false));
    EXPECT_FALSE(data->FindNode(QStringLiteral("ListProjects")));
    EXPECT_FALSE(data->ReadBool(QStringLiteral("AllTasks"), true));
    const TTreeFilerNode* tasks = data->FindNode(QStringLiteral("ListTasks"));
    ASSERT_TRUE(tasks);
    EXPECT_EQ(tasks->NodeCount(), 2);
    EXPECT_EQ(tasks->ReadString(QStringLiteral("Item0"), QString()), QStringLiteral("Work"));
    EXPECT_EQ(tasks->ReadString(QStringLiteral("Item1"), QString()), QStringLiteral("Test"));
    ASSERT_TRUE(data->FindNode(QStringLiteral("ListStatus")));
    EXPECT_EQ(data->FindNode(QStringLiteral("ListStatus"))->NodeCount(), 0);
    EXPECT_EQ(data->ReadInteger(QStringLiteral("PeriodType"), 0), 3);
    EXPECT_EQ(data->ReadDouble(QStringLiteral("FromDate"), 0), 45600.0);
    EXPECT_FALSE(data->FindNode(QStringLiteral("ToDate")));
    EXPECT_EQ(data->ReadString(QStringLiteral("User"), QString()), QStringLiteral("ann"));
    EXPECT_EQ(data->ReadString(QStringLiteral("Client"), QString()), QStringLiteral("C-7"));
    EXPECT_TRUE(data->ReadBool(QStringLiteral("OptionTimeColumns"), false));
    EXPECT_TRUE(data->ReadBool(QStringLiteral("OptionDecimal"), false));
    // ShowUsers and ShowInvoiceable were never set, so no key exists for either.
    EXPECT_FALSE(data->FindNode(QStringLiteral("OptionShowUsers")));
    EXPECT_FALSE(data->FindNode(QStringLiteral("OptionShowInvoiceable")));
    EXPECT_TRUE(data->ReadBool(QStringLiteral("ShowBudgets"), false));

    // Round trip onto a fresh column; "(None)" user and client leave no key.
    TReportSetting loaded;
    // Each list starts in the opposite state from the stored one, so every check shows that the
    // load changed it.
    loaded.Projects = List(false, {QStringLiteral("Web")}, {false});
    loaded.Tasks = List(true, TaskRows, {true, true, true});
    loaded.Status = List(true, {QStringLiteral("Open")}, {true});
    LoadReportSetting(data.get(), loaded);
    EXPECT_TRUE(loaded.Types[2]);
    EXPECT_EQ(loaded.Projects.Checked, (QList<bool>{true}));
    EXPECT_EQ(loaded.Tasks.Checked, (QList<bool>{true, false, true}));
    EXPECT_EQ(loaded.Status.Checked, (QList<bool>{false}));
    EXPECT_EQ(loaded.PeriodType, 3);
    EXPECT_EQ(loaded.FromDate, std::optional<double>(45600.0));
    EXPECT_FALSE(loaded.ToDate);
    EXPECT_EQ(loaded.User, QStringLiteral("ann"));
    EXPECT_EQ(loaded.Client, QStringLiteral("C-7"));
    EXPECT_TRUE(loaded.Options[3]);

    // Clearing user and client and storing again removes both keys from the same node.
    s.User.clear();
    s.Client.clear();
    StoreReportSetting(s, data.get());
    EXPECT_FALSE(data->FindNode(QStringLiteral("User")));
    EXPECT_FALSE(data->FindNode(QStringLiteral("Client")));
}

// LoadReportSetting sets each row's check from the stored tasks in one of several forms, then
// works out "[Select all]" again from the rows.
TEST(ReportSetupRules, LoadRecomputesSelectAllAndKeepsAbsentOptions)
{
    struct Case
    {
        const char* Name;
        // Write puts one stored form of the tasks into the empty node.
        std::function<void(TTreeFilerNode*)> Write;
        QList<bool> Tasks;
        bool AllTasks;
    };
    // Each case starts from Work unchecked and Design and Test checked with All true, and lists
    // the rows and the All flag expected after the load.
    const Case cases[] = {
        {"AllTasks checks every row", [](TTreeFilerNode* d) { d->WriteBool(QStringLiteral("AllTasks"), true); },
         {true, true, true}, true},
        {"ListTasks checks the listed rows only",
         [](TTreeFilerNode* d) {
             d->WriteBool(QStringLiteral("AllTasks"), false);
             // "Gone" names no row and is ignored, so only Design is checked.
             d->GetNodeByName(QStringLiteral("ListTasks"))->WriteString(QStringLiteral("Item0"), QStringLiteral("Design"));
             d->GetNodeByName(QStringLiteral("ListTasks"))->WriteString(QStringLiteral("Item1"), QStringLiteral("Gone"));
         },
         {false, true, false}, false},
        {"a list naming every row is all",
         [](TTreeFilerNode* d) {
             // A list that names every row yields All true without any "AllTasks" key.
             TTreeFilerNode* l = d->GetNodeByName(QStringLiteral("ListTasks"));
             for (int i = 0; i < TaskRows.size(); ++i)
                 l->WriteString(QStringLiteral("Item%1").arg(i), TaskRows[i]);
         },
         {true, true, true}, true},
        {"the older form",
         [](TTreeFilerNode* d) {
             // The older form keeps one bool per task name under "Tasks"; Test has no key and ends
             // up unchecked.
             TTreeFilerNode* l = d->GetNodeByName(QStringLiteral("Tasks"));
             l->WriteBool(QStringLiteral("Work"), true);
             l->WriteBool(QStringLiteral("Design"), false);
         },
         {true, false, false}, false},
        {"no task key leaves the rows", [](TTreeFilerNode*) {}, {false, true, true}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Name);
        auto data = TTreeFilerNode::Create();
        c.Write(data.get());
        TReportSetting s;
        // All true with a row unchecked is inconsistent; after the load All follows the rows.
        s.Tasks = List(true, TaskRows, {false, true, true});  // a stale "[Select all]"
        // Neither ShowInvoiceable nor Options[1] is in the node, so the load must keep both values
        // as they are.
        s.ShowInvoiceable = true;
        s.Options[1] = false;
        LoadReportSetting(data.get(), s);
        EXPECT_EQ(s.Tasks.Checked, c.Tasks);
        EXPECT_EQ(s.Tasks.All, c.AllTasks);
        // Keys not stored leave the current state; an option stored but absent now stays absent.
        EXPECT_FALSE(s.Options[1]);
        EXPECT_EQ(s.ShowInvoiceable, std::optional<bool>(true));
        EXPECT_FALSE(s.ShowUsers);
    }
    // A stored "OptionShowUsers" true does not create ShowUsers when the setting starts without
    // it.
    auto data = TTreeFilerNode::Create();
    data->WriteBool(QStringLiteral("OptionShowUsers"), true);
    TReportSetting s;
    LoadReportSetting(data.get(), s);
    EXPECT_FALSE(s.ShowUsers);
}

// Answers questions from a script and records every text shown.
class ScriptedDialogs : public TGridDialogs
{
public:
    // Installs itself as the grid dialogs and puts the previous ones back when destroyed, so
    // nested instances must be destroyed in reverse order.
    ScriptedDialogs() { fPrevious = SetGridDialogs(this); }
    ~ScriptedDialogs() override { SetGridDialogs(fPrevious); }
    TAnswer AskYesNo(QWidget*, const QString& Text, TAnswer) override
    {
        questions << Text;
        // Answers are used up in order; once the list is empty, every further question gets No.
        return answers.isEmpty() ? gaNo : answers.takeFirst();
    }
    void ShowMessage(QWidget*, const QString& Text) override { messages << Text; }
    bool InputQuery(QWidget*, const QString& Caption, const QString& Prompt, QString& Value) override
    {
        // Records "Caption/Prompt", so a test can check which query came up, such as "Store
        // settings/Enter name".
        questions << Caption + QLatin1Char('/') + Prompt;
        // A null input cancels the query, while an empty but non-null string is accepted as the
        // value.
        if (input.isNull())
            return false;
        Value = input;
        return true;
    }

    bool SaveFileName(QWidget*, const QString&, const QStringList&, QString& Name, int&) override
    {
        Name = saveAs;
        // An empty saveAs cancels the save dialog.
        return !saveAs.isEmpty();
    }
    // Without a script every dialog run returns Rejected.
    int Execute(QDialog& Dialog) override { return script ? script(Dialog) : int(QDialog::Rejected); }

    QList<TAnswer> answers;
    QStringList questions;
    QStringList messages;
    QString input;
    QString saveAs;
    std::function<int(QDialog&)> script;

private:
    // The dialogs that were in place before this object; the destructor restores them.
    TGridDialogs* fPrevious = nullptr;
};

// Returns the first row whose text matches exactly, or null; tests assert on the result wherever
// the row may be missing.
QListWidgetItem* Row(QListWidget* list, const QString& text)
{
    const auto found = list->findItems(text, Qt::MatchExactly);
    return found.isEmpty() ? nullptr : found.first();
}

QStringList MenuSettings(const TReportFrame& frame)
{
    QStringList names;
    const QList<QAction*> actions = frame.PopupMenu1->actions();
    // The first three actions are fixed entries (action 0 stores the settings); each later action
    // is a stored set-up whose data holds its name.
    for (int i = 3; i < actions.size(); ++i)
        names << actions[i]->data().toString();
    return names;
}

// Adds Work and Design to the root's tasks, so the tasks checklist has rows after "[Select all]";
// item 2 is Design.
class ReportSetupTest : public ReportFixture
{
protected:
    void SetUp() override
    {
        ReportFixture::SetUp();
        root->Tasks()->Add(QStringLiteral("Work"));
        root->Tasks()->Add(QStringLiteral("Design"));
    }
    // A member, so the scripted dialogs are installed before SetUp and stay for the whole test.
    ScriptedDialogs dialogs;
};

TEST_F(ReportSetupTest, OneProjectsFiltersComeBackWithIt)
{
    TReportFrame frame;
    frame.Initialize(web);
    // Item 0 of each checklist is "[Select all]"; turning off Design leaves the task filter at
    // Work alone.
    frame.clbTasks->item(2)->setCheckState(Qt::Unchecked);  // "Design" off
    frame.cbPeriodType->setCurrentIndex(2);
    frame.cbClient->setCurrentIndex(1);
    frame.BuildReports();
    // A report on a single project stores its filters under "PROJ:[" plus the project name plus
    // "]".
    const TZentavoReportConfig* stored = root->ReportConfigs()->GetByName(QStringLiteral("PROJ:[Web]"));
    ASSERT_TRUE(stored);
    EXPECT_FALSE(stored->Data()->ReadBool(QStringLiteral("AllTasks"), true));
    // The client is stored as its number, not the text shown in the combo box.
    EXPECT_EQ(stored->Data()->ReadString(QStringLiteral("Client"), QString()), web->ClientNumber());
    EXPECT_EQ(root->ReportConfigs()->Count(), 1);
    // Set-ups of single projects are never listed in the menu, so this list stays empty.
    EXPECT_TRUE(MenuSettings(frame).isEmpty());  // never in the menu

    // Shown again for the project: its filters return, "[Select all]" follows the rows, and the
    // next build stores the same restriction back.
    frame.Finalize();
    frame.Initialize(web);
    // Stopped, so the checks see the loaded filters and no timed rebuild runs between them.
    frame.tmUpdate->Stop();
    EXPECT_EQ(Row(frame.clbTasks, QStringLiteral("Design"))->checkState(), Qt::Unchecked);
    // With Design off and Work on, "[Select all]" shows a partial check.
    EXPECT_EQ(frame.clbTasks->item(0)->checkState(), Qt::PartiallyChecked);
    EXPECT_EQ(frame.cbPeriodType->currentIndex(), 2);
    EXPECT_EQ(frame.cbClient->currentIndex(), 1);
    EXPECT_TRUE(frame.ActiveSetting.isEmpty());
    frame.BuildReports();
    // The task filter is a list of the checked tasks with "|" on both sides of each name.
    EXPECT_EQ(frame.Options.Filter.Tasks(), QStringLiteral("|Work|"));
    EXPECT_FALSE(stored->Data()->ReadBool(QStringLiteral("AllTasks"), true));

    // Another project starts from the defaults; two projects store nothing.
    frame.Initialize(app);
    frame.tmUpdate->Stop();
    EXPECT_EQ(frame.cbPeriodType->currentIndex(), 2);  // the list keeps its choice
    EXPECT_EQ(frame.clbTasks->item(0)->checkState(), Qt::Checked);
    frame.BuildReports();
    EXPECT_TRUE(root->ReportConfigs()->GetByName(QStringLiteral("PROJ:[App]")));
    // With Docs also checked the report spans two projects, and a report on two projects stores no
    // set-up.
    Row(frame.clbProjects, QStringLiteral("Docs"))->setCheckState(Qt::Checked);
    frame.BuildReports();
    EXPECT_FALSE(root->ReportConfigs()->GetByName(QStringLiteral("PROJ:[Docs]")));
    // Only Web and App were stored as single-project set-ups.
    EXPECT_EQ(root->ReportConfigs()->Count(), 2);
}

TEST_F(ReportSetupTest, StoreAskLoadAndDeleteThroughTheMenu)
{
    TReportFrame frame;
    frame.Initialize(nullptr);
    frame.tmUpdate->Stop();
    // A name with "&" and one differing only by case are separate set-ups.
    dialogs.input = QStringLiteral("R&D");
    // The client index is what the "R&D" set-up keeps, so that loading it later can show it was
    // restored.
    frame.cbClient->setCurrentIndex(1);
    // Action 0 stores the current settings under the name that the input query returns.
    frame.PopupMenu1->actions().at(0)->trigger();
    EXPECT_EQ(dialogs.questions.value(0), QStringLiteral("Store settings/Enter name"));
    dialogs.input = QStringLiteral("r&d");
    frame.cbClient->setCurrentIndex(0);
    frame.PopupMenu1->actions().at(0)->trigger();
    EXPECT_EQ(MenuSettings(frame), (QStringList{QStringLiteral("R&D"), QStringLiteral("r&d")}));
    // The menu text doubles "&" so that Qt does not read it as a shortcut marker; the action's
    // data keeps the real name.
    EXPECT_EQ(frame.PopupMenu1->actions().at(3)->text(), QStringLiteral("R&&D"));

    // Overwriting asks: No keeps the stored set-up, Yes replaces it.
    frame.cbPeriodType->setCurrentIndex(4);
    frame.cbClient->setCurrentIndex(1);
    dialogs.input = QStringLiteral("R&D");
    // The overwrite question gets No, so the stored period stays 0 although the combo box now
    // shows 4.
    dialogs.answers = {TGridDialogs::gaNo};
    frame.Storecurrentsettings1Click();
    EXPECT_EQ(dialogs.questions.last(), QStringLiteral("This setting already exist, update?"));
    const TTreeFilerNode* data = root->ReportConfigs()->Items(0)->Data();
    // Items(0) is "R&D", which was stored first.
    EXPECT_EQ(data->ReadInteger(QStringLiteral("PeriodType"), -1), 0);
    dialogs.answers = {TGridDialogs::gaYes};
    frame.Storecurrentsettings1Click();
    EXPECT_EQ(root->ReportConfigs()->Items(0)->Data()->ReadInteger(QStringLiteral("PeriodType"), -1), 4);
    EXPECT_EQ(root->ReportConfigs()->Count(), 2);

    // Deleting needs a set-up chosen from the menu.
    frame.Deletesetting1Click();
    // With no active set-up, delete only shows this message and asks nothing.
    EXPECT_EQ(dialogs.messages, QStringList{QStringLiteral("Please activate the setting before deleting it")});
    // Choosing a set-up from the menu loads it, makes it active and starts the update timer, so
    // the report rebuilds.
    frame.PopupMenu1->actions().at(3)->trigger();  // "R&D": client restored by its number
    EXPECT_EQ(frame.ActiveSetting, QStringLiteral("R&D"));
    EXPECT_EQ(frame.cbClient->currentIndex(), 1);
    EXPECT_TRUE(frame.tmUpdate->Enabled());
    dialogs.answers = {TGridDialogs::gaNo};
    // Answering No keeps the set-up, but the active name is cleared all the same.
    frame.Deletesetting1Click();
    EXPECT_EQ(dialogs.questions.last(), QStringLiteral("Delete setting \"R&D\"?"));
    EXPECT_TRUE(frame.ActiveSetting.isEmpty());
    EXPECT_EQ(root->ReportConfigs()->Count(), 2);
    // Choosing by name does the same as the menu action: the set-up is active again.
    frame.SettingMenuClick(QStringLiteral("R&D"));
    dialogs.answers = {TGridDialogs::gaYes};
    frame.Deletesetting1Click();
    EXPECT_EQ(MenuSettings(frame), QStringList{QStringLiteral("r&d")});
    EXPECT_FALSE(frame.LoadSetting(QStringLiteral("R&D")));
    // Names are compared exactly, so neither the deleted "R&D" nor the variant "R&d" loads.
    EXPECT_FALSE(frame.LoadSetting(QStringLiteral("R&d")));  // names compare exactly
}

TEST_F(ReportSetupTest, DatesUserAndOptionsRoundTrip)
{
    TReportFrame frame;
    frame.Initialize(nullptr);
    frame.tmUpdate->Stop();
    frame.dtFrom->SetDateTime(EncodeDate(2024, 11, 1));
    frame.dtFrom->SetChecked(true);
    frame.clbOptions->item(1)->setCheckState(Qt::Unchecked);  // prices off
    frame.clbReportTypes->item(2)->setCheckState(Qt::Checked);
    // The set-up keeps the checked start date, prices switched off and the timeline switched on.
    frame.StoreSetting(QStringLiteral("Nov"), false);

    // Initializing again resets the date pickers, so the start date is unchecked before the load.
    frame.Initialize(nullptr);
    frame.tmUpdate->Stop();
    EXPECT_FALSE(frame.dtFrom->Checked());
    // LoadSetting returns false for a name that is not stored.
    ASSERT_TRUE(frame.LoadSetting(QStringLiteral("Nov")));
    EXPECT_TRUE(frame.dtFrom->Checked());
    EXPECT_EQ(frame.dtFrom->DateTime(), EncodeDate(2024, 11, 1));
    EXPECT_FALSE(frame.dtToDate->Checked());
    EXPECT_EQ(frame.clbOptions->item(1)->checkState(), Qt::Unchecked);
    EXPECT_EQ(frame.clbReportTypes->item(2)->checkState(), Qt::Checked);
    EXPECT_FALSE(frame.tmUpdate->Enabled());  // loading alone does not rebuild
}

// A stored set-up whose content changed is told to the model's listeners (the data file's owner
// saves on it); storing the same content again, as every rebuild of one project does, is not.
TEST_F(ReportSetupTest, ChangedSetupIsToldForTheSaveOnlyWhenItChanged)
{
    // Counts layout changes only, the notices that a stored set-up was written.
    int told = 0;
    auto subscription = ModelNotifier().Subscribe([&](const TZentavoModelChange& c) {
        if (c.Subject == csLayout)
            ++told;
    });
    TReportFrame frame;
    frame.Initialize(web);
    frame.tmUpdate->Stop();
    frame.BuildReports();
    // The first build of a single-project report writes its set-up and gives one notice.
    EXPECT_EQ(told, 1);  // PROJ:[Web] written
    frame.BuildReports();
    EXPECT_EQ(told, 1);
    frame.cbPeriodType->setCurrentIndex(3);
    frame.BuildReports();
    EXPECT_EQ(told, 2);
    // A new named set-up gives a notice; storing it unchanged below gives none.
    frame.StoreSetting(QStringLiteral("Monthly"), false);
    EXPECT_EQ(told, 3);
    frame.StoreSetting(QStringLiteral("Monthly"), false);
    EXPECT_EQ(told, 3);
}

// A set-up that shows archived projects lists and checks them the first time it is chosen, so
// its report is the one it saved; one that hides them takes them out of the list again.
TEST_F(ReportSetupTest, SetupWithArchivedProjectShowsItsReportWhenFirstLoaded)
{
    // An archived project is listed only while option 2 of the options list is checked.
    web->SetArchived(true);
    // Collects the texts of the checked project rows, skipping row 0, "[Select all]".
    auto checkedRows = [](const TReportFrame& frame) {
        QStringList rows;
        for (int i = 1; i < frame.clbProjects->count(); ++i)
            if (frame.clbProjects->item(i)->checkState() == Qt::Checked)
                rows << frame.clbProjects->item(i)->text();
        return rows;
    };
    size_t savedObjects = 0;
    {
        TReportFrame frame;
        frame.Initialize(nullptr);
        frame.tmUpdate->Stop();
        // Option 2 on brings the archived Web into the list.
        frame.clbOptions->item(2)->setCheckState(Qt::Checked);
        ASSERT_TRUE(Row(frame.clbProjects, QStringLiteral("Web")));
        frame.clbProjects->item(0)->setCheckState(Qt::Unchecked);
        Row(frame.clbProjects, QStringLiteral("Web"))->setCheckState(Qt::Checked);
        // "Archive" keeps Web as the only project and archived projects shown.
        frame.StoreSetting(QStringLiteral("Archive"), false);
        frame.clbProjects->item(0)->setCheckState(Qt::Checked);
        frame.clbOptions->item(2)->setCheckState(Qt::Unchecked);
        // "Current" keeps all projects and archived projects hidden.
        frame.StoreSetting(QStringLiteral("Current"), false);
        frame.clbOptions->item(2)->setCheckState(Qt::Checked);
        // Set-ups live in the root, so they outlast this frame, which is destroyed at the end of
        // the block.
        frame.SettingMenuClick(QStringLiteral("Archive"));
        frame.BuildReports();
        ASSERT_EQ(frame.Options.Projects, std::vector<TZentavoProject*>{web});
        savedObjects = frame.Objects().size();
        ASSERT_GT(savedObjects, 0u);
    }
    TReportFrame frame;
    frame.Initialize(nullptr);
    frame.tmUpdate->Stop();
    // A new frame starts with archived projects hidden, so Web is not listed.
    EXPECT_FALSE(Row(frame.clbProjects, QStringLiteral("Web")));
    ASSERT_EQ(MenuSettings(frame), (QStringList{QStringLiteral("Archive"), QStringLiteral("Current")}));
    // Action 3 is "Archive": it shows archived projects again and checks only Web.
    frame.PopupMenu1->actions().at(3)->trigger();
    EXPECT_EQ(frame.clbOptions->item(2)->checkState(), Qt::Checked);
    EXPECT_EQ(checkedRows(frame), QStringList{QStringLiteral("Web")});
    EXPECT_EQ(frame.clbProjects->item(0)->checkState(), Qt::PartiallyChecked);
    frame.BuildReports();
    EXPECT_EQ(frame.Options.Projects, std::vector<TZentavoProject*>{web});
    // The rebuilt report has as many objects as the one built from this set-up before.
    EXPECT_EQ(frame.Objects().size(), savedObjects);

    // Back to the set-up without archived projects: every listed project, Web no longer among them.
    frame.PopupMenu1->actions().at(4)->trigger();
    // Action 4, "Current", hides archived projects again, so only App and Docs are listed and both
    // are checked.
    EXPECT_EQ(frame.clbOptions->item(2)->checkState(), Qt::Unchecked);
    EXPECT_FALSE(Row(frame.clbProjects, QStringLiteral("Web")));
    EXPECT_EQ(checkedRows(frame), (QStringList{QStringLiteral("App"), QStringLiteral("Docs")}));
    frame.BuildReports();
    EXPECT_EQ(frame.Options.Projects, (std::vector<TZentavoProject*>{app, docs}));
}

// The report reaches a report template through the print preview, and a PDF comes out.
class ReportPrintTest : public ReportSetupTest
{
protected:
    // Gives each test a registry file and a templates folder inside a temporary folder holding one
    // report template library, and records shell opens.
    void SetUp() override
    {
        ReportSetupTest::SetUp();
        ASSERT_TRUE(fDir.isValid());
        // The registry file is placed in the temporary folder for this test.
        TRegistry::SetFileName(fDir.filePath(QStringLiteral("Registry.ini")));
        const QString templates = fDir.filePath(QStringLiteral("Templates"));
        ASSERT_TRUE(QDir().mkpath(templates));
        // The template library from the test data is copied into the new Templates folder.
        ASSERT_TRUE(QFile::copy(QStringLiteral(ZENTAVO_TEST_TEMPLATES "/print/ReportItems.so"),
                                templates + QStringLiteral("/ReportItems.so")));
        TreeFilerUTF8Mode = true;
        // The library is unloaded first, then the folder is set and scanned, so no library from an
        // earlier test is used.
        TZentavoTemplate::UnloadLibrary();
        TZentavoTemplate::SetTemplatesFolder(templates);
        TZentavoTemplate::RefreshDLLList();
        // Shell opens are recorded and answered true; nothing is opened.
        SetShellOpen([this](const QString& Target) {
            opened << Target;
            return true;
        });
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse order before the base TearDown restores the fixture's globals.
        SetShellOpen({});
        TZentavoTemplate::UnloadLibrary();
        TZentavoTemplate::SetTemplatesFolder(QString());
        TRegistry::SetFileName(QString());
        ReportSetupTest::TearDown();
    }
    QTemporaryDir fDir;
    QStringList opened;
};

TEST_F(ReportPrintTest, PrintTogglesThePreviewAndWritesAPDF)
{
    TReportFrame frame;
    frame.resize(1200, 800);
    frame.Initialize(web);
    frame.BuildReports();
    // There is no preview until the print button is first clicked.
    EXPECT_FALSE(frame.PrintPreview());
    // The print button shows the preview and hides the report's scroll box.
    frame.JvTransparentButton1->click();
    TPrintPreviewFrame* preview = frame.PrintPreview();
    ASSERT_TRUE(preview);
    EXPECT_FALSE(preview->isHidden());
    EXPECT_TRUE(frame.ScrollBox1->isHidden());
    EXPECT_EQ(preview->RendererType(), rtReport);
    ASSERT_EQ(preview->cbTemplates->count(), 1);
    ASSERT_TRUE(preview->Renderer());
    EXPECT_EQ(preview->Preview->PageCount(), 1);
    // The tree holds the report's headings.
    EXPECT_EQ(preview->RenderData()->GetNodes(QStringLiteral("Items"), 0)->ReadString(QStringLiteral("Label"), QString()),
              QStringLiteral("Overview"));

    // The name has no extension; the PDF is expected under the same name with ".pdf" added.
    dialogs.saveAs = fDir.filePath(QStringLiteral("report"));
    preview->btnPDFClick();
    const QString pdf = fDir.filePath(QStringLiteral("report.pdf"));
    ASSERT_TRUE(QFile::exists(pdf));
    // The PDF's text, read with pdftotext, must contain the project name.
    EXPECT_TRUE(PrintFixture::Tool(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")}).contains(QStringLiteral("Web")));

    // A rebuild while the preview shows refills it; the button hides it and shows it again.
    const int items = preview->RenderData()->NodesMax(QStringLiteral("Items"));
    frame.clbReportTypes->item(2)->setCheckState(Qt::Checked);  // the timeline as well
    frame.BuildReports();
    EXPECT_GT(preview->RenderData()->NodesMax(QStringLiteral("Items")), items);
    frame.JvTransparentButton1->click();
    EXPECT_TRUE(preview->isHidden());
    EXPECT_FALSE(frame.ScrollBox1->isHidden());
    frame.JvTransparentButton1->click();
    EXPECT_EQ(frame.PrintPreview(), preview);
    EXPECT_FALSE(preview->isHidden());
    // The preview's own close button brings the report back.
    preview->JvTransparentButton1->OnClick(preview->JvTransparentButton1);
    // Calling the preview's close handler directly hides the preview and shows the report again.
    EXPECT_TRUE(preview->isHidden());
    EXPECT_FALSE(frame.ScrollBox1->isHidden());
}

// Without a report template, or with one that does not load, the preview says so and "Print..."
// and "PDF..." cannot be clicked; a template put in place shows at the next "Print".
TEST_F(ReportPrintTest, WithoutAReportTemplateThePreviewSaysSo)
{
    // TemplatesFolder() is joined directly to the file name, so it ends with a separator.
    const QString installed = TZentavoTemplate::TemplatesFolder() + QStringLiteral("ReportItems.so");
    const QString away = fDir.filePath(QStringLiteral("ReportItems.so"));
    // Moving the library away leaves the templates folder without any template.
    ASSERT_TRUE(QFile::rename(installed, away));
    TReportFrame frame;
    frame.resize(1200, 800);
    frame.Initialize(web);
    frame.BuildReports();
    frame.JvTransparentButton1->click();
    TPrintPreviewFrame* preview = frame.PrintPreview();
    ASSERT_TRUE(preview);
    EXPECT_FALSE(preview->isHidden());
    EXPECT_TRUE(preview->Preview->Notice().startsWith(QStringLiteral("No report template is installed.")))
        << preview->Preview->Notice().toStdString();
    EXPECT_TRUE(preview->Preview->Notice().contains(QDir::toNativeSeparators(TZentavoTemplate::TemplatesFolder())));
    EXPECT_EQ(preview->Preview->PageCount(), 0);
    for (QWidget* w : std::initializer_list<QWidget*>{preview->btnPrint, preview->btnPDF, preview->cbTemplates})
        EXPECT_FALSE(w->isEnabled()) << w->metaObject()->className();

    // One that does not load is named; nothing can be printed either.
    const QString broken = TZentavoTemplate::TemplatesFolder() + QStringLiteral("ReportBroken.so");
    // A file with a library's name pattern whose content is not a library.
    QFile garbage(broken);
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write("not a library");
    garbage.close();
    // Hiding and showing the preview again scans the folder anew and finds the new file.
    frame.JvTransparentButton1->click();
    frame.JvTransparentButton1->click();
    // The template is named from its file name "ReportBroken.so" as "Broken".
    EXPECT_EQ(preview->Preview->Notice(), QStringLiteral("The template \"Broken\" could not be loaded."));
    EXPECT_FALSE(preview->btnPrint->isEnabled());
    EXPECT_FALSE(preview->btnPDF->isEnabled());
    // The template list stays enabled while printing and PDF are not.
    EXPECT_TRUE(preview->cbTemplates->isEnabled());

    ASSERT_TRUE(QFile::remove(broken));
    ASSERT_TRUE(QFile::rename(away, installed));
    frame.JvTransparentButton1->click();
    frame.JvTransparentButton1->click();
    // With the library back and scanned again, the notice is empty and one page renders.
    EXPECT_TRUE(preview->Preview->Notice().isEmpty());
    EXPECT_EQ(preview->Preview->PageCount(), 1);
    for (QWidget* w : std::initializer_list<QWidget*>{preview->btnPrint, preview->btnPDF, preview->cbTemplates})
        EXPECT_TRUE(w->isEnabled()) << w->metaObject()->className();
}

class MakeInvoiceTest : public ReportSetupTest
{
protected:
    void SetUp() override
    {
        ReportSetupTest::SetUp();
        // Invoicing is switched on, so the "Make invoice" button is shown.
        root->Invoices()->SetUse(true);
    }
    // Checks exactly these projects.
    void Check(TReportFrame& frame, std::initializer_list<TZentavoProject*> projects)
    {
        // Unchecking "[Select all]" clears all project rows, so only the rows checked after it
        // stay on.
        frame.clbProjects->item(0)->setCheckState(Qt::Unchecked);
        for (TZentavoProject* p : projects)
            Row(frame.clbProjects, p->Name())->setCheckState(Qt::Checked);
    }
};

TEST_F(MakeInvoiceTest, RefusedEmptyAndAlreadyInvoicedStopBeforeTheDialog)
{
    // A shared project the user may not invoice.
    docs->SetdbID(7);
    // A database id and read-write cloud options make Docs a shared project that this user may not
    // invoice.
    docs->SetCloudOptions(coReadWrite);
    TReportFrame frame;
    frame.Initialize(nullptr);
    frame.tmUpdate->Stop();
    EXPECT_FALSE(frame.btnAddToInvoice->isHidden());
    int runs = 0;
    // Counts dialog runs; none of the refused cases may reach the dialog.
    dialogs.script = [&](QDialog&) {
        ++runs;
        return int(QDialog::Rejected);
    };
    struct Case
    {
        const char* Name;
        std::function<void()> Arrange;
        QString Message;
    };
    // The cases run in order on one frame, each one starting from the state the one before left
    // behind.
    const Case cases[] = {
        {"refused projects", [&] { Check(frame, {web, docs, app}); },
         QStringLiteral("The following projects cannot be invoiced:\rDocs. \rPlease use the \"Only Invoiceable\" option to "
                        "exclude them in the report")},
        {"no activities", [&] { Check(frame, {}); },
         QStringLiteral("There are no activities in the report. Cannot make an invoice.")},
        {"no task checked takes nothing", [&] {
             Check(frame, {web});
             // With "[Select all]" off no task is checked, so the report has no activities.
             frame.clbTasks->item(0)->setCheckState(Qt::Unchecked);
         },
         QStringLiteral("There are no activities in the report. Cannot make an invoice.")},
        {"already invoiced", [&] {
             frame.clbTasks->item(0)->setCheckState(Qt::Checked);
             // Items 0 and 1 are Web's work on 4 and 5 November, both still in the report.
             web->Activities()->Items(0)->SetInvoiceNumber(QStringLiteral("2024-001"));
             web->Activities()->Items(1)->SetInvoiceNumber(QStringLiteral("2024-001"));
         },
         QStringLiteral("The report contains 2 activities that have already been invoiced.\rPlease use the \"Only "
                        "Invoiceable\" option to exclude them in the report")},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Name);
        dialogs.messages.clear();
        c.Arrange();
        EXPECT_FALSE(frame.btnAddToInvoiceClick());
        EXPECT_EQ(dialogs.messages, QStringList{c.Message});
    }
    EXPECT_EQ(runs, 0);

    // The "only invoiceable" option leaves both the refused project and the invoiced activities out.
    Check(frame, {web, docs});
    // "Only invoiceable" drops both Docs and the two stamped activities, so no message comes and
    // the dialog runs once.
    frame.clbOptions->item(frame.idxShowInvoiceable)->setCheckState(Qt::Checked);
    dialogs.messages.clear();
    frame.btnAddToInvoiceClick();
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(runs, 1);
}

TEST_F(MakeInvoiceTest, AcceptedDialogStampsTheReportsActivities)
{
    TReportFrame frame;
    frame.Initialize(web);
    frame.tmUpdate->Stop();
    // From 2 November the budget entry of 1 November is left out.
    frame.dtFrom->SetDateTime(EncodeDate(2024, 11, 2));
    frame.dtFrom->SetChecked(true);
    frame.dtToDate->SetDateTime(EncodeDate(2024, 11, 30));
    frame.dtToDate->SetChecked(true);  // November's hours, not its budget
    QStringList created;
    frame.OnInvoiceCreated = [&](const QString& Number) { created << Number; };
    int listed = -1;
    // Records how many activities the invoice dialog lists, then accepts it.
    dialogs.script = [&](QDialog& d) {
        listed = static_cast<TProjectInvoicesDialog&>(d).fActivities.Count();
        return int(QDialog::Accepted);
    };
    frame.tmUpdate->Stop();
    ASSERT_TRUE(frame.btnAddToInvoiceClick()) << dialogs.messages.join(QLatin1Char('|')).toStdString();
    // Only the work of 4 and 5 November lies in the range; the December entry ends after 30
    // November.
    EXPECT_EQ(listed, 2);
    ASSERT_EQ(created.size(), 1);
    const TZentavoActivityListOwner* acts = web->Activities();
    for (int i = 0; i < acts->Count(); ++i)
    {
        const TDateTime start = acts->Items(i)->StartTime();
        // An activity is expected to carry the new number exactly when it starts between 2
        // November and the start of December.
        const bool november = start >= EncodeDate(2024, 11, 2) && start < EncodeDate(2024, 12, 1);
        EXPECT_EQ(acts->Items(i)->InvoiceNumber(), november ? created[0] : QString()) << i;
    }
    // After the invoice is made, the update timer runs so that the report follows the change.
    EXPECT_TRUE(frame.tmUpdate->Enabled());  // the report follows
    // Invoicing off: the button goes at the next showing.
    root->Invoices()->SetUse(false);
    // With invoicing switched off, the next Initialize hides the button.
    frame.Initialize(web);
    EXPECT_TRUE(frame.btnAddToInvoice->isHidden());
}

}  // namespace
