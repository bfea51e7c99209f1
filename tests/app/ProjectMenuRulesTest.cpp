/*
 * Checks the pure rule functions behind the project menu, the add-user dialog and the project
 * lists without building any widget. It covers entry captions, which cloud controls a right
 * unlocks, tag menu items, categories and taken names, validation texts, the address book file,
 * settings text and right indexes, task rows and attribute strings. Most tests feed a table of
 * cases through one function each. Only the category test uses the shared model, and it frees that
 * model before and after so no other test sees its projects.
 */
#include "app/projects/AddUserRules.h"
#include "app/projects/ProjectListsRules.h"
#include "app/projects/ProjectMenuRules.h"
#include "model/CloudSettings.h"
#include "model/Projects.h"
#include "model/Tasks.h"
#include "model/Zentavo.h"

#include <gtest/gtest.h>

#include <QFile>

#include <algorithm>
#include <QTemporaryDir>

namespace {

// Builds a project member whose options value is the given right, with optional cloud settings
// text; the caption rules read only these, the name and the address.
TZentavoProjectUser Member(const QString& Name, const QString& Email, int Right, const QString& Settings = {})
{
    TZentavoProjectUser u;
    u.SetName(Name);
    u.SetEmail(Email);
    u.SetOptions(Right);
    u.SetCloudSettings(Settings);
    return u;
}

}  // namespace

TEST(ProjectMenuRules, MemberEntriesShowRightAndInvoicer)
{
    struct Case
    {
        int Right;
        QString Settings;
        QString Text;
    };
    // Rights 1 to 5 and 10 each have a caption, while 0 and 7 have none and read "(Unknown)". The
    // Invoicer suffix comes from the settings text, and "Invoicer=0" adds nothing.
    const Case cases[] = {
        {1, {}, "Ann (ann@x.org) - (Owner)"},
        {2, "PriceOption=0;Invoicer=1", "Ann (ann@x.org) - (Read and write) - Invoicer"},
        {3, {}, "Ann (ann@x.org) - (Read only)"},
        {4, {}, "Ann (ann@x.org) - (Personal)"},
        {5, {}, "Ann (ann@x.org) - (Restricted)"},
        {10, "Invoicer=1", "Ann (ann@x.org) - (Moderator) - Invoicer"},
        {0, {}, "Ann (ann@x.org) - (Unknown)"},
        {7, "Invoicer=0", "Ann (ann@x.org) - (Unknown)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProjectMenu::MemberEntryText(Member("Ann", "ann@x.org", c.Right, c.Settings)), c.Text) << c.Right;
}

TEST(ProjectMenuRules, CloudControlsFollowListingAndRight)
{
    struct Case
    {
        int Result, Option;
        bool Prices, AddTag, AddUser, DeleteUser, DeleteProject, List;
    };
    // Each row holds the listing result, the signed-in right, then the expected switches. A
    // nonzero result locks member management, and result 3 also hides the member list while an
    // owner keeps prices and tags.
    const Case cases[] = {
        {0, 1, true, true, true, true, true, true},          // owner
        {0, 10, true, true, true, true, false, true},        // moderator
        {0, 2, false, true, false, false, false, true},      // read and write: tags only
        {0, 3, false, false, false, false, false, true},     // read only
        {-105, 0, false, false, false, false, false, true},  // refused listing: right unknown
        {3, 1, true, true, false, false, false, false},      // unavailable
    };
    for (const Case& c : cases) {
        const ProjectMenu::TCloudControls r = ProjectMenu::CloudControls(c.Result, c.Option);
        SCOPED_TRACE(testing::Message() << c.Result << "/" << c.Option);
        EXPECT_EQ(r.Prices, c.Prices);
        // Task editing and icon editing are expected to follow the same rule as prices, so they
        // are checked against the Prices column.
        EXPECT_EQ(r.EditTasks, c.Prices);
        EXPECT_EQ(r.EditIcon, c.Prices);
        EXPECT_EQ(r.AddTag, c.AddTag);
        EXPECT_EQ(r.AddUser, c.AddUser);
        EXPECT_EQ(r.DeleteUser, c.DeleteUser);
        EXPECT_EQ(r.DeleteProject, c.DeleteProject);
        EXPECT_EQ(r.MemberList, c.List);
    }
    // Selecting: never the owner's entry, and only for an owner or a moderator.
    EXPECT_TRUE(ProjectMenu::MemberButtonsEnabled(true, 3, 1));
    // Entry right 1 is locked even for an owner, a read-and-write user (2) may not manage others,
    // and a false first argument disables the buttons whatever the rights.
    EXPECT_TRUE(ProjectMenu::MemberButtonsEnabled(true, 2, 10));
    EXPECT_FALSE(ProjectMenu::MemberButtonsEnabled(true, 1, 1));
    EXPECT_FALSE(ProjectMenu::MemberButtonsEnabled(true, 3, 2));
    EXPECT_FALSE(ProjectMenu::MemberButtonsEnabled(false, 3, 1));
}

TEST(ProjectMenuRules, TagItemsCheckJoinAndAdd)
{
    // The second list marks which known tags are account-wide, the third argument holds the
    // project's own tags, and the last flag says whether the signed-in user may change project
    // tags.
    const QStringList known{"Billable", "done", "urgent"};
    const std::vector<bool> marked{true, false, false};
    auto items = ProjectMenu::TagItems(known, marked, {"URGENT"}, false);
    ASSERT_EQ(items.size(), 3u);
    // With the flag false only the account-wide tag is enabled; passing true enables the rest as
    // well.
    EXPECT_TRUE(items[0].Enabled);  // account-wide
    EXPECT_FALSE(items[1].Enabled);
    // Checking compares without regard to case, so the project's "URGENT" checks the known
    // "urgent".
    EXPECT_TRUE(items[2].Checked);  // case ignored
    EXPECT_FALSE(items[0].Checked);
    items = ProjectMenu::TagItems(known, marked, {"urgent"}, true);
    EXPECT_TRUE(items[1].Enabled);

    items[0].Checked = true;
    EXPECT_EQ(ProjectMenu::JoinCheckedTags(items), "Billable;urgent");  // menu order
    // A duplicate is judged on the exact caption. "done" and an empty caption are refused and
    // leave the items as they were, while "Done" is appended checked and is joined last.
    EXPECT_FALSE(ProjectMenu::AddTag(items, "done"));
    EXPECT_FALSE(ProjectMenu::AddTag(items, ""));
    EXPECT_EQ(items.size(), 3u);
    EXPECT_TRUE(ProjectMenu::AddTag(items, "Done"));  // exact caption only
    EXPECT_EQ(ProjectMenu::JoinCheckedTags(items), "Billable;urgent;Done");
}

TEST(ProjectMenuRules, CategoriesAndTakenNames)
{
    // The model is a process-wide singleton, so it is freed first to start from no projects and
    // freed again at the end.
    FreeZentavo();
    TZentavoProjectList* list = GetZentavo()->Projects();
    list->Clear();
    const QStringList names{"Alpha", "beta", "Gamma"};
    const QStringList categories{"work", "", "Home"};
    for (int i = 0; i < names.size(); ++i) {
        TZentavoProject* p = list->Add();
        p->SetName(names[i]);
        p->SetCategory(categories[i]);
    }
    // A fourth, unnamed project repeats "WORK" in other case. Categories come back once each in
    // sorted order with empty ones dropped, keeping the first spelling "work".
    list->Add()->SetCategory("WORK");
    EXPECT_EQ(ProjectMenu::Categories(*list), (QStringList{"Home", "work"}));

    TZentavoProject* self = list->GetProject(0);
    // Taken names merge the cloud names with the other local names but leave out the given
    // project's own. "BETA" from the cloud and the local "beta" count once, as the count below
    // checks.
    const QStringList taken = ProjectMenu::TakenProjectNames({"Cloud", "BETA"}, *list, self);
    EXPECT_TRUE(ProjectMenu::NameTaken(taken, "beta"));
    EXPECT_TRUE(ProjectMenu::NameTaken(taken, "cloud"));
    EXPECT_TRUE(ProjectMenu::NameTaken(taken, "gamma"));
    EXPECT_FALSE(ProjectMenu::NameTaken(taken, "Alpha"));  // the project itself
    EXPECT_EQ(std::count_if(taken.begin(), taken.end(), [](const QString& n) { return n.compare("beta", Qt::CaseInsensitive) == 0; }), 1);
    FreeZentavo();
}

TEST(AddUserRules, ValidationStatus)
{
    struct Case
    {
        int Code;
        QString Text;
        TColor Color;
        bool Ok;
    };
    // Of these codes only 0 enables OK and shows green. Codes 1 and 3 both read as already a
    // member, and -105 carries the service's refusal text.
    const Case cases[] = {
        {-3, "User is the project owner", clRed, false},
        {-2, "User is not available in the cloud...", clRed, false},
        {1, "User is already part of project", clRed, false},
        {3, "User is already part of project", clRed, false},
        {-105, "Access Denied", clRed, false},
        {0, "User exists and can be added to the project", clGreen, true},
    };
    for (const Case& c : cases) {
        const AddUser::TStatus s = AddUser::SingleValidation(c.Code);
        EXPECT_EQ(s.Text, c.Text) << c.Code;
        EXPECT_EQ(s.Color, c.Color) << c.Code;
        EXPECT_EQ(s.OkEnabled, c.Ok) << c.Code;
    }
    // GroupValidation takes the addable count and the skipped count; OK is enabled when one can be
    // added and disabled when none can.
    EXPECT_EQ(AddUser::GroupValidation(1, 1).Text, "1 user in group can be added to the project, 1 users skipped");
    EXPECT_TRUE(AddUser::GroupValidation(1, 1).OkEnabled);
    EXPECT_EQ(AddUser::GroupValidation(0, 2).Text, "No user can be added to the project, 2 users skipped...");
    EXPECT_FALSE(AddUser::GroupValidation(0, 2).OkEnabled);
    EXPECT_EQ(AddUser::PendingValidation().Text, "Please press validate...");
}

TEST(AddUserRules, AddressBookReadAndExpanded)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("users.ini");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The file mixes CRLF and LF endings, padded and blank lines, bracketed group headers, a line
    // that is no address and a non-ASCII address written as UTF-8 bytes, to show how each is read.
    f.write("\xEF\xBB\xBF  solo@x.org \r\n[Team]\r\na@x.org\n\n   \nnot an address\nb@x.org\r\n[Other]\nj\xC3\xB6rg@x.org\n");
    f.close();
    const QStringList book = AddUser::ReadAddressBook(file);
    // Lines are trimmed and blank ones dropped, while headers and the non-address line are kept in
    // file order.
    EXPECT_EQ(book, (QStringList{"solo@x.org", "[Team]", "a@x.org", "not an address", "b@x.org", "[Other]",
                                 QString::fromUtf8("j\xC3\xB6rg@x.org")}));
    // The combo lists group headers first, then the addresses, and leaves out the line that is no
    // address.
    EXPECT_EQ(AddUser::ComboItems(book), (QStringList{"[Team]", "[Other]", "solo@x.org", "a@x.org", "b@x.org",
                                                      QString::fromUtf8("j\xC3\xB6rg@x.org")}));
    // A group expands to the addresses under its header up to the next header. An unknown group or
    // an empty book gives nothing, an address passes through even when absent from the book, and a
    // plain word gives nothing.
    EXPECT_EQ(AddUser::ExpandAddresses("[Team]", book), (QStringList{"a@x.org", "b@x.org"}));
    EXPECT_EQ(AddUser::ExpandAddresses("[Nobody]", book), QStringList{});
    EXPECT_EQ(AddUser::ExpandAddresses("c@x.org", book), QStringList{"c@x.org"});
    EXPECT_EQ(AddUser::ExpandAddresses("[Team]", {}), QStringList{});
    EXPECT_EQ(AddUser::ExpandAddresses("nobody", book), QStringList{});

    // Larger than a megabyte: not read at all.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Opening with WriteOnly again truncates the file, so it now holds exactly one byte more than
    // the limit.
    f.write(QByteArray(AddUser::MaxBookBytes + 1, 'a'));
    f.close();
    EXPECT_TRUE(AddUser::ReadAddressBook(file).isEmpty());
    EXPECT_TRUE(AddUser::ReadAddressBook(dir.filePath("missing.ini")).isEmpty());
}

TEST(AddUserRules, SettingsTextAndRegistryIndexes)
{
    auto invoicer = [](int Right, bool Edit) {
        TZentavoCloudSettings s;
        // SettingsText builds the stored settings string; the price fields come out the same each
        // time, and only the Invoicer flag varies with the right and with whether a member is
        // edited.
        s.SetCloudSettings(AddUser::SettingsText(1, 1, true, Right, Edit));
        EXPECT_EQ(s.PriceOption(), poNone);
        EXPECT_EQ(s.PriceUsage(), puReadonly);
        return s.Invoicer();
    };
    // Invoicer survives for read and write (2), for a moderator (10) only when editing, and not
    // for read only (3).
    EXPECT_TRUE(invoicer(2, false));
    EXPECT_FALSE(invoicer(10, false));  // adding a moderator stores Invoicer off
    EXPECT_TRUE(invoicer(10, true));    // editing keeps it
    EXPECT_FALSE(invoicer(3, true));

    // Combo index to right: 0 read only (3), 1 read and write (2), 2 personal (4), 3 restricted
    // (5), 4 moderator (10). The owner's right 1 has no index, and index 5 maps to 0.
    const int values[] = {3, 2, 4, 5, 10};
    for (int i = 0; i < AddUser::RightCount; ++i) {
        EXPECT_EQ(AddUser::RightValue(i), values[i]);
        EXPECT_EQ(AddUser::RightIndex(values[i]), i);
    }
    EXPECT_EQ(AddUser::RightIndex(1), -1);
    EXPECT_EQ(AddUser::RightValue(5), 0);
    // ValidIndex keeps an index only from 0 to count minus one, so -1 and 5 of 5 both give -1.
    EXPECT_EQ(AddUser::ValidIndex(-1, 5), -1);
    EXPECT_EQ(AddUser::ValidIndex(5, 5), -1);
    EXPECT_EQ(AddUser::ValidIndex(4, 5), 4);
}

TEST(ProjectListsRules, TaskRowsStoredUniqueWithFractionVAT)
{
    // Each row gives name, price, default flag, task type and VAT in percent. Type 1 is stored as
    // fixed price and 2 as budget, and 21 percent is stored as 0.21.
    std::vector<ProjectLists::TTaskRow> rows{{"Design", 50, true, 0, 21}, {"Design", 60, false, 1, 9},
                                             {"Build", 70, false, 2, 0}};
    rows[2].Default = true;
    // Marking row 2 default and keeping it clears the earlier default on row 0.
    ProjectLists::KeepSingleDefault(rows, 2);
    EXPECT_FALSE(rows[0].Default);
    EXPECT_TRUE(rows[2].Default);

    TZentavoTaskList list(nullptr, true);
    list.Add("old");
    // The list's existing "old" task is replaced, not kept, and the second "Design" is stored as
    // "Design (1)".
    ProjectLists::StoreTaskRows(list, rows);
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list[0]->Name(), "Design");
    EXPECT_EQ(list[1]->Name(), "Design (1)");
    EXPECT_DOUBLE_EQ(list[0]->VAT(), 0.21);
    EXPECT_EQ(list[1]->TaskType(), ttFixPrice);
    EXPECT_EQ(list[2]->TaskType(), ttBudget);
    EXPECT_TRUE(list[2]->IsDefault());
    EXPECT_DOUBLE_EQ(list[1]->Price(), 60);

    list[0]->SetdbID(77);
    TZentavoTaskList copy(nullptr, true);
    // The copy drops the server id (77 becomes 0) but keeps names and VAT.
    ProjectLists::CopyTasks(list, copy);
    ASSERT_EQ(copy.Count(), 3);
    EXPECT_EQ(copy[0]->dbID(), 0);
    EXPECT_EQ(copy[1]->Name(), "Design (1)");
    EXPECT_DOUBLE_EQ(copy[0]->VAT(), 0.21);
}

TEST(ProjectListsRules, TaskRowsAreStoredWithoutBlanksAndNeverNameless)
{
    // Rows as a paste or an import may leave them: names read alike, blank names.
    std::vector<ProjectLists::TTaskRow> rows{{" Design ", 50}, {"design", 60}, {"   ", 70}, {"", 80}};
    // Row 2's name is blank, but it remembers the name it was filled with.
    rows[2].Original = "Build";
    // The first row whose name is blank is row 2, even though it has an earlier name.
    EXPECT_EQ(ProjectLists::UnnamedRow(rows), 2);
    // The typed name is compared trimmed and in any letter case against the other rows. The
    // refusal quotes the typed text and the stored row's name, while "Build" gives no refusal.
    EXPECT_EQ(ProjectLists::RowNameRefusal(rows, 3, "DESIGN ", ""),
              "No task was added: \"DESIGN \" is already the name of the task \"Design\" (task names are the same "
              "in any letter case and without the blanks around them).");
    EXPECT_EQ(ProjectLists::RowNameRefusal(rows, 3, "Build", ""), "");
    TZentavoTaskList list(nullptr, true);
    // A blank row keeps the name it was filled with; one never named is no task.
    EXPECT_EQ(ProjectLists::StoreTaskRows(list, rows), (QStringList{"Design", "design (1)", "Build", ""}));
    ASSERT_EQ(list.Count(), 3);
    EXPECT_DOUBLE_EQ(list[2]->Price(), 70);
}

TEST(ProjectListsRules, AttributesKeepPlainTags)
{
    struct Case
    {
        QString In, Out;
    };
    // Each string is parsed and joined again. Plain tags and pairs come back unchanged, a pair
    // splits at its first '=', an empty value drops the '=', and empty parts vanish.
    const Case cases[] = {
        {"urgent;done", "urgent;done"},
        {"a=1;b=2", "a=1;b=2"},
        {"a=1=2;x", "a=1=2;x"},
        {"", ""},
        {"a=;;b", "a;b"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProjectLists::JoinAttributes(ProjectLists::ParseAttributes(c.In)), c.Out) << c.In.toStdString();
    const auto rows = ProjectLists::ParseAttributes("a=1=2;x");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].Name, "a");
    EXPECT_EQ(rows[0].Value, "1=2");
    // Rows with an empty name are skipped when joining, so only "a=1" remains.
    EXPECT_EQ(ProjectLists::JoinAttributes({{"", ""}, {"a", "1"}, {"", ""}}), "a=1");
}
