/*
 * Drives the project picker dialog and its check-list helpers without a user. ScriptedDialogs
 * takes over the global dialog runner, so each modal Execute calls a lambda that works the
 * dialog's controls and returns Accepted or Rejected. The fixture builds a QListWidget whose row 0
 * is "[Select all]" and whose other rows hold project pointers, with only web checked. Execute is
 * given this list, and the tests read its check states afterwards. Other tests cover the
 * select-all rule, the TCheckComboBox command menu and popup clicks, and the cloud mode, which
 * edits a TZentavoProjectInfoList instead.
 */
#include "ReportFixture.h"

#include "controls/CheckComboBox.h"
#include "controls/CheckListRows.h"
#include "controls/paint/CheckStates.h"
#include "grid/GridDialogs.h"
#include "model/SmallRecords.h"
#include "reports/report/ZentavoReportSelectProjects.h"

#include <QAbstractItemView>
#include <QAction>
#include <QMouseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>

#include <functional>

namespace {

// Runs the dialog through a script instead of a user.
struct ScriptedDialogs : TGridDialogs
{
    // The script receives the dialog that is about to be shown. When no script is set, Execute
    // reports Rejected without showing anything.
    std::function<int(QDialog&)> Script;
    // The runner installs itself on construction and restores the previous one on destruction. The
    // override therefore lasts as long as the fixture member, which is one test.
    ScriptedDialogs() { fPrevious = SetGridDialogs(this); }
    ~ScriptedDialogs() override { SetGridDialogs(fPrevious); }
    int Execute(QDialog& Dialog) override { return Script ? Script(Dialog) : QDialog::Rejected; }

private:
    TGridDialogs* fPrevious = nullptr;
};

// Keeps the order of the items, so comparisons also check the order of the list.
QStringList Names(const std::vector<TProjectPickItem>& items)
{
    QStringList out;
    for (const auto& i : items)
        out << i.Name;
    return out;
}

class ProjectSelectTest : public ReportFixture
{
protected:
    void SetUp() override
    {
        ReportFixture::SetUp();
        // web gets two attributes and docs gets one. These drive the tag filter cases and the
        // attribute entries the dialog offers.
        web->SetAttributes(QStringLiteral("client;!urgent"));
        docs->SetAttributes(QStringLiteral("internal"));
        AddProject(QStringLiteral("Website relaunch"));  // no activity: never updated
        // Row 0 is the select-all row, which Checked() skips. Each project row keeps its pointer
        // as a quintptr in the item data.
        AddCheckRow(&clb, QStringLiteral("[Select all]"), false);
        for (TZentavoProject* p : *root->Projects())
            AddCheckRow(&clb, p->Name(), p == web, QVariant::fromValue(quintptr(p)));
        // Only web is checked, so row 0 starts partially checked.
        UpdateSelectAll(&clb);
    }

    QStringList Checked()
    {
        QStringList out;
        for (int i = 1; i < clb.count(); ++i)
            if (clb.item(i)->checkState() == Qt::Checked)
                out << clb.item(i)->text();
        return out;
    }

    QListWidget clb;
    ScriptedDialogs dialogs;
};

TEST(SelectAll, StateFromTheOtherRows)
{
    // All checked gives Checked, all unchecked gives Unchecked, and a mix gives PartiallyChecked.
    // An empty list also gives PartiallyChecked.
    EXPECT_EQ(SelectAllState({true, true}), Qt::Checked);
    EXPECT_EQ(SelectAllState({false, false}), Qt::Unchecked);
    EXPECT_EQ(SelectAllState({true, false}), Qt::PartiallyChecked);
    EXPECT_EQ(SelectAllState({}), Qt::PartiallyChecked);

    QListWidget list;
    AddCheckRow(&list, "[Select all]", false);
    AddCheckRow(&list, "a", true);
    AddCheckRow(&list, "b", false);
    // Called with a project row, it recomputes row 0 from the project rows. Called with row 0, it
    // copies the state of row 0 onto every other row.
    HandleSelectAllChange(&list, list.item(1));
    EXPECT_EQ(list.item(0)->checkState(), Qt::PartiallyChecked);
    list.item(0)->setCheckState(Qt::Checked);
    HandleSelectAllChange(&list, list.item(0));
    EXPECT_EQ(list.item(2)->checkState(), Qt::Checked);
    list.item(2)->setCheckState(Qt::Unchecked);
    list.item(1)->setCheckState(Qt::Unchecked);
    HandleSelectAllChange(&list, list.item(1));
    EXPECT_EQ(list.item(0)->checkState(), Qt::Unchecked);
}

TEST(CheckComboBox, CommandsAndText)
{
    TCheckComboBox box;
    int changes = 0;
    box.OnChange = [&](QObject*) { ++changes; };
    box.SetItems({"a", "b", "c"});
    box.SetChecked(1, true);
    EXPECT_EQ(box.Text(), "b");
    // Commands are found by the action's objectName, not by its translated caption.
    const auto run = [&](const char* name) {
        for (QAction* a : box.CommandMenu()->actions())
            if (a->objectName() == QLatin1String(name))
                a->trigger();
    };
    // Counting restarts here, so only the menu commands are counted. Each command fires OnChange
    // once: 1 after InvertAll and 3 after all three commands.
    changes = 0;
    // Inverting flips every item, so "b" alone becomes "a" and "c", and Text joins the checked
    // items with ';'.
    run("InvertAll");
    EXPECT_EQ(box.Text(), "a;c");
    EXPECT_EQ(changes, 1);
    run("SelectAll");
    EXPECT_EQ(box.CheckedItems(), (QStringList{"a", "b", "c"}));
    run("DeselectAll");
    EXPECT_EQ(box.Text(), "");
    EXPECT_EQ(changes, 3);
    QStringList captions;
    for (QAction* a : box.CommandMenu()->actions())
        captions << a->text();
    EXPECT_EQ(captions, (QStringList{"&Select all", "&Deselect all", "&Invert all"}));
}

TEST(CheckComboBox, ClickInThePopupChecksAndStaysOpen)
{
    TCheckComboBox box;
    box.SetItems({"a", "b"});
    box.show();
    box.showPopup();
    QAbstractItemView* view = box.view();
    ASSERT_TRUE(view->isVisible());
    // Press and release go straight to the viewport at the centre of row 1 ("b"). The box must
    // tick the item and keep the popup open, where a plain QComboBox would close it.
    const QPoint at = view->visualRect(view->model()->index(1, 0)).center();
    QMouseEvent press(QEvent::MouseButtonPress, at, view->viewport()->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, view->viewport()->mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view->viewport(), &press);
    QCoreApplication::sendEvent(view->viewport(), &release);
    EXPECT_EQ(box.Text(), "b");
    EXPECT_TRUE(view->isVisible());
    box.hidePopup();
}

TEST_F(ProjectSelectTest, FilterTextDateAndTags)
{
    // The item has a project and no info, so the filter takes the name, date and attributes from
    // the project.
    const auto item = [&](TZentavoProject* p) { return TProjectPickItem{p->Name(), p, nullptr}; };
    // This project has no activity, so it has no update date.
    TZentavoProject* relaunch = root->Projects()->GetProject(3);
    // web is last updated on 2 December, Docs on 7 November.
    const struct
    {
        const char* Text;
        QStringList Tags;
        bool Web, Docs, Relaunch;
    } cases[] = {
        {"web", {}, true, false, true},
        {"WEB from:01-12-2024", {}, true, false, false},
        {"web from:03-12-2024", {}, false, false, false},
        {"web from:no date", {}, true, false, true},
        {"from:01-11-2024", {}, true, true, false},  // no name part left
        {"", {"internal"}, false, true, false},
        {"from:01-12-2024", {"internal"}, false, true, false},  // tags win over the date
        {"", {"!urgent"}, true, false, false},
        {"", {"client", "internal"}, true, true, false},
    };
    // From these cases: name matching ignores case. "from:" keeps projects updated on or after the
    // date, and drops projects with no date. An unreadable date leaves only the name test. Any one
    // matching tag is enough, and once tags are given the date is not applied.
    for (const auto& c : cases)
    {
        const TProjectPickFilter f = TProjectPickFilter::Parse(QString::fromUtf8(c.Text), c.Tags);
        EXPECT_EQ(f.Matches(item(web)), c.Web) << c.Text;
        EXPECT_EQ(f.Matches(item(docs)), c.Docs) << c.Text;
        EXPECT_EQ(f.Matches(item(relaunch)), c.Relaunch) << c.Text;
    }
    // The project pointer is null here, so the date comes from the info's last field, a Unix time
    // for 10 December. 9 December passes and 11 December fails.
    TZentavoProjectInfo info{QStringLiteral("Server web"), 5, 0, 0, 0, int(DateTimeToUnix(EncodeDate(2024, 12, 10)))};
    EXPECT_TRUE(TProjectPickFilter::Parse("from:09-12-2024", {}).Matches({info.Name, nullptr, &info}));
    EXPECT_FALSE(TProjectPickFilter::Parse("from:11-12-2024", {}).Matches({info.Name, nullptr, &info}));
    // The leading '!' is dropped, and the attributes are joined with ", ".
    EXPECT_EQ(ProjectAttributeText(web), "client, urgent");
}

TEST_F(ProjectSelectTest, MovesAndOk)
{
    // The script runs inside Execute, after the dialog has filled both lists from the checked
    // rows.
    dialogs.Script = [&](QDialog& d) {
        auto& picker = static_cast<TZentavoProjectSelect&>(d);
        EXPECT_TRUE(picker.ccbAttributes->isVisibleTo(&picker));
        EXPECT_EQ(picker.ccbAttributes->Items(), (QStringList{"!urgent", "client", "internal"}));
        EXPECT_EQ(Names(picker.SelectedProjects()), QStringList{"Web"});
        EXPECT_EQ(Names(picker.AvailableShown()), (QStringList{"App", "Docs", "Website relaunch"}));
        // Changing the locate text only enables Timer1. The test ticks the timer by hand to show
        // the delay before the filter is applied.
        picker.edLocate->setText("web");
        EXPECT_TRUE(picker.Timer1->Enabled());
        picker.Timer1->Tick();
        picker.Timer1->Tick();
        EXPECT_EQ(picker.AvailableShown().size(), 3u);  // acts on the third tick
        picker.Timer1->Tick();
        EXPECT_EQ(Names(picker.AvailableShown()), QStringList{"Website relaunch"});
        picker.btnAddAllClick();  // only the shown row moves
        EXPECT_EQ(Names(picker.SelectedProjects()), (QStringList{"Web", "Website relaunch"}));
        picker.edLocate->clear();
        // Calling FilterAvailable directly applies the cleared text at once, without waiting for
        // the timer.
        picker.FilterAvailable();
        EXPECT_EQ(Names(picker.AvailableShown()), (QStringList{"App", "Docs"}));
        // After filtering, row 1 of the available list is Docs.
        picker.lbAvailableProject->item(1)->setSelected(true);
        picker.btnAddCurrentClick();
        EXPECT_EQ(Names(picker.AvailableShown()), QStringList{"App"});
        picker.lbSelectedProjects->item(0)->setSelected(true);  // Web back
        picker.btnDeleteCurrentClick();
        EXPECT_EQ(Names(picker.AvailableShown()), (QStringList{"App", "Web"}));
        // A picture of the dialog for a look by eye.
        if (qEnvironmentVariableIsSet("ZENTAVO_PICKER_PICTURE"))
        {
            // The dialog has to be shown, and events processed for three seconds, before grab()
            // gets a painted picture.
            picker.show();
            QElapsedTimer shown;
            shown.start();
            while (shown.elapsed() < 3000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            picker.grab().save(qEnvironmentVariable("ZENTAVO_PICKER_PICTURE"));
        }
        return int(QDialog::Accepted);
    };
    TZentavoProjectSelect picker;
    // On Accept the selected side is written back into clb: Web is unchecked and Docs and Website
    // relaunch are checked. App stays unchecked, so row 0 ends partially checked.
    ASSERT_TRUE(picker.Execute(&clb));
    EXPECT_EQ(Checked(), (QStringList{"Docs", "Website relaunch"}));
    EXPECT_EQ(clb.item(0)->checkState(), Qt::PartiallyChecked);
}

TEST_F(ProjectSelectTest, SelectAllStatesAndCancel)
{
    dialogs.Script = [](QDialog& d) {
        static_cast<TZentavoProjectSelect&>(d).btnAddAllClick();
        return int(QDialog::Accepted);
    };
    {
        TZentavoProjectSelect picker;
        ASSERT_TRUE(picker.Execute(&clb));
    }
    EXPECT_EQ(clb.item(0)->checkState(), Qt::Checked);
    dialogs.Script = [](QDialog& d) {
        static_cast<TZentavoProjectSelect&>(d).btnDeleteAllClick();
        return int(QDialog::Accepted);
    };
    {
        TZentavoProjectSelect picker;
        ASSERT_TRUE(picker.Execute(&clb));
    }
    EXPECT_EQ(clb.item(0)->checkState(), Qt::Unchecked);
    EXPECT_TRUE(Checked().isEmpty());
    dialogs.Script = [](QDialog& d) {
        static_cast<TZentavoProjectSelect&>(d).btnAddAllClick();
        // Rejecting makes Execute return false and leaves every row as it was, even though the
        // script moved all projects.
        return int(QDialog::Rejected);
    };
    TZentavoProjectSelect picker;
    EXPECT_FALSE(picker.Execute(&clb));
    EXPECT_TRUE(Checked().isEmpty());
}

TEST_F(ProjectSelectTest, CloudListKeepsTheChosen)
{
    // web is given dbID 11, and the dialog is expected to open with P11 on the selected side.
    web->SetdbID(11);
    TZentavoProjectInfoList list;
    for (int id : {10, 11, 12})
        list.Add(std::make_unique<TZentavoProjectInfo>(
            TZentavoProjectInfo{QStringLiteral("P%1").arg(id), id, 0, 7, 0, 0}));
    dialogs.Script = [](QDialog& d) {
        auto& picker = static_cast<TZentavoProjectSelect&>(d);
        EXPECT_EQ(picker.windowTitle(), "Select cloud projects...");
        // In cloud mode the title changes and the attribute box is hidden.
        EXPECT_FALSE(picker.ccbAttributes->isVisibleTo(&picker));
        EXPECT_EQ(Names(picker.SelectedProjects()), QStringList{"P11"});
        // P11 has been moved to the selected side, so row 1 of the available list is P12.
        picker.lbAvailableProject->item(1)->setSelected(true);  // P12
        picker.btnAddCurrentClick();
        return int(QDialog::Rejected);
    };
    {
        TZentavoProjectSelect picker;
        // After a Reject the list keeps all three entries, although P12 was moved.
        EXPECT_FALSE(picker.ExecuteList(&list));
        EXPECT_EQ(list.Count(), 3);
    }
    dialogs.Script = [](QDialog& d) {
        auto& picker = static_cast<TZentavoProjectSelect&>(d);
        picker.lbAvailableProject->item(1)->setSelected(true);
        picker.btnAddCurrentClick();
        return int(QDialog::Accepted);
    };
    TZentavoProjectSelect picker;
    // Accepting removes the unselected P10 from the list itself and leaves P11 followed by P12.
    ASSERT_TRUE(picker.ExecuteList(&list));
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Items(0)->Name, "P11");
    EXPECT_EQ(list.Items(1)->Name, "P12");
    EXPECT_EQ(list.Items(0)->Data, 1);
}

}  // namespace
