/*
 * Drives exporting and importing of activities through the main form, with a dialog fake that
 * answers questions from a queue and supplies file names. The fixture builds a fresh model in
 * scratch folders with a fixed clock, one project of ten one-hour entries and its hour table, and
 * undoes it all in TearDown. Tests select grid rows, export, then import the file as a new project
 * or merged into the selected one, checking names, identifiers, fields and totals. Damaged files
 * are written byte by byte and must be refused whole, with one warning and before any question,
 * leaving the serialized model unchanged. Lower-level tests call the reader and import functions
 * directly for rounding, progress and cancelling.
 */
#include "app/Startup.h"
#include "app/mainwindow/HourTable.h"
#include "app/mainwindow/MainForm.h"
#include "app/projects/ExchangeFile.h"
#include "grid/FloatGrid.h"
#include "grid/GridDialogs.h"
#include "model/Activities.h"
#include "model/Projects.h"
#include "model/Zentavo.h"
#include "model/ZentavoFolders.h"
#include "storage/TreeFiler.h"

#include "RecordingUI.h"
#include "ScratchFolders.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>

#include <cstring>
#include <functional>

namespace {

// Stands in for every grid dialog: each call logs its text or file name and answers from the
// public fields. A test sets answers, saveAs and open before acting and reads the logs afterwards.
class FakeDialogs : public TGridDialogs
{
public:
    TAnswer AskYesNoCancel(QWidget*, const QString& Text) override
    {
        questions << Text;
        // Answers are used up in order; once the queue is empty, every further question is
        // cancelled.
        return answers.isEmpty() ? gaCancel : answers.takeFirst();
    }
    void ShowMessage(QWidget*, const QString& Text) override { messages << Text; }
    void ShowWarning(QWidget*, const QString& Text) override
    {
        warnings << Text;
        // The hook runs inside the warning call, while a real message box would still be open.
        if (whileWarning)
            whileWarning();
    }
    bool SaveFileName(QWidget*, const QString&, const QStringList& Filters, QString& FileName, int&) override
    {
        proposed << FileName;
        filters = Filters;
        // An empty saveAs acts as a cancelled save dialog. The proposed name is logged either way.
        if (saveAs.isEmpty())
            return false;
        FileName = saveAs;
        return true;
    }
    bool OpenFileName(QWidget*, const QString& Title, const QStringList& Filters, QString& FileName) override
    {
        titles << Title;
        filters = Filters;
        if (open.isEmpty())
            return false;
        FileName = open;
        return true;
    }

    QList<TAnswer> answers;
    std::function<void()> whileWarning;  // the message is on screen meanwhile
    QStringList questions, messages, warnings, proposed, titles, filters;
    QString saveAs, open;
};

class ExchangeFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Settings, model and folders are reset before the form is built, so the form loads only
        // from the scratch data folder.
        ZentavoStartupSettings();
        FreeZentavo();
        UseScratchFolders(Dir);
        // Every Now() returns this fixed moment, so suggested file names are predictable.
        SetNowFunction([] { return EncodeDateTime(2026, 3, 5, 14, 7, 30, 0); });
        // The previous dialogs are kept so TearDown can put them back.
        fPrevious = SetGridDialogs(&Dialogs);
        Form = std::make_unique<TZentavoMainForm>(Dir.filePath("data"), &UI);
        ASSERT_FALSE(Form->LoadFailTerminated());
        Root = GetZentavo();
        Project = Root->Projects()->Add();
        Project->SetName("Site/Redesign");
        for (int i = 0; i < 10; ++i)
            Project->Activities()->InsertActivity(QString("Entry %1").arg(i), EncodeDateTime(2026, 3, 1 + i % 4, 9, 0, 0, 0), 1.0 / 24);
        Form->FillProjects(Project);
        ASSERT_EQ(Form->SelectedProject(), Project);
        Table = Form->HourTable();
        Table->FillHourTable(Project, nullptr);
        ASSERT_EQ(Table->RowList().size(), 10u);
    }
    void TearDown() override
    {
        // The form goes first, while the dialogs, clock and model it may use still exist; the rest
        // is undone in reverse order of SetUp.
        Form.reset();
        SetGridDialogs(fPrevious);
        SetNowFunction(nullptr);
        FreeZentavo();
        ResetFolderEnvironment();
    }
    // The IDs of the file's top-level nodes, by node name.
    QStringList FileNodes(const QString& Name)
    {
        auto tree = TTreeFilerNode::Create();
        EXPECT_TRUE(tree->LoadFromXML(Name));
        QStringList nodes;
        for (int i = 0; i < tree->NodeCount(); ++i)
            nodes << tree->NodeByIndex(i)->Name() + "=" + tree->NodeByIndex(i)->ReadString("Description", "");
        return nodes;
    }

    QTemporaryDir Dir;
    TRecordingUI UI;
    FakeDialogs Dialogs;
    TGridDialogs* fPrevious = nullptr;
    std::unique_ptr<TZentavoMainForm> Form;
    TZentavo* Root = nullptr;
    TZentavoProject* Project = nullptr;
    THourTable* Table = nullptr;
};

TEST_F(ExchangeFileTest, ExportWritesTheSelectedRowsOrEveryShownOne)
{
    const QString name = Dir.filePath("out.ztav");
    Dialogs.saveAs = Dir.filePath("out");  // the extension is added
    const QString first = Table->RowList()[2]->Description();
    const QString second = Table->RowList()[3]->Description();
    // Grid rows start at 1 below the header, so selected rows 3 and 4 are RowList entries 2 and 3.
    Table->pgHourTable->SetSelection({1, 3, 4, 4});
    ASSERT_TRUE(Form->ExportActivities());
    // Exported nodes are numbered from 0 in file order, whatever rows they came from.
    EXPECT_EQ(FileNodes(name), (QStringList{"Activity[0]=" + first, "Activity[1]=" + second}));
    // The data file's folder, the project's name made a file name and the time.
    EXPECT_EQ(Dialogs.proposed.value(0),
              QDir(QFileInfo(Form->ProjectFileName()).absolutePath()).filePath("Site_Redesign 05-03-2026 1407.ztav"));
    EXPECT_EQ(Dialogs.filters, QStringList{"Zentavo file (*.ztav)"});

    // A one-row selection counts as none, so every shown row is written: all ten.
    Table->pgHourTable->SetSelection({1, 5, 4, 5});
    ASSERT_TRUE(Form->ExportActivities());
    EXPECT_EQ(FileNodes(name).size(), 10);

    Dialogs.saveAs.clear();
    // With no file name chosen, export reports false.
    EXPECT_FALSE(Form->ExportActivities());

    // Slashes, backslashes, tabs and the DEL character each become an underscore. The folder and
    // the fixed time are joined exactly as in the dialog's proposal.
    const std::pair<const char*, const char*> names[] = {
        {"a/b\\c", "a_b_c 05-03-2026 1407.ztav"},
        {"tab\there\x7f", "tab_here_ 05-03-2026 1407.ztav"},
    };
    for (const auto& [project, file] : names)
        EXPECT_EQ(ExchangeFile::SuggestedName("/d", project, Now()), QString("/d/") + file);
}

TEST_F(ExchangeFileTest, ImportMergesOrMakesNewProjects)
{
    const QString name = Dir.filePath("two.ztav");
    Dialogs.saveAs = name;
    // Rows 1 and 2 are exported: two entries whose identifiers already exist in Project.
    Table->pgHourTable->SetSelection({1, 1, 4, 2});
    ASSERT_TRUE(Form->ExportActivities());
    const int projects = Root->Projects()->Count();

    // No: merged by identifier, twice, nothing doubles.
    Dialogs.open = name;
    // No merges into the selected project by identifier. Importing twice therefore leaves ten
    // entries and no new project.
    Dialogs.answers = {TGridDialogs::gaNo, TGridDialogs::gaNo};
    EXPECT_TRUE(Form->ImportActivities());
    EXPECT_TRUE(Form->ImportActivities());
    EXPECT_EQ(Project->Activities()->Count(), 10);
    EXPECT_EQ(Root->Projects()->Count(), projects);
    EXPECT_EQ(Dialogs.questions.value(0), "Import in new project?");
    EXPECT_EQ(Dialogs.titles.value(0), "Import Zentavo project");

    // Yes twice from the same project: the second name gets the unique-name counter.
    Dialogs.answers = {TGridDialogs::gaYes, TGridDialogs::gaYes};
    EXPECT_TRUE(Form->ImportActivities());
    // The first import selected its new project; selecting Project again makes it the source of
    // the second import, so both new names come from it and the clash adds the counter.
    Form->FillProjects(Project);
    EXPECT_TRUE(Form->ImportActivities());
    ASSERT_EQ(Root->Projects()->Count(), projects + 2);
    TZentavoProject* a = Root->Projects()->GetProject(projects);
    TZentavoProject* b = Root->Projects()->GetProject(projects + 1);
    EXPECT_EQ(a->Name(), "Site/Redesign (imported)");
    EXPECT_EQ(b->Name(), "Site/Redesign (imported) (1)");
    // The newest project holds the two entries, takes the source's colour and becomes the selected
    // project shown in the hour table.
    EXPECT_EQ(b->Activities()->Count(), 2);
    EXPECT_EQ(b->Color(), Project->Color());
    EXPECT_EQ(Form->SelectedProject(), b);
    EXPECT_EQ(Table->RowList().size(), 2u);

    // Cancel changes nothing.
    Dialogs.answers = {TGridDialogs::gaCancel};
    // Cancel returns false and creates nothing.
    EXPECT_FALSE(Form->ImportActivities());
    EXPECT_EQ(Root->Projects()->Count(), projects + 2);
}

TEST_F(ExchangeFileTest, ImportIgnoresRunningAndForeignServerIdsAndRefusesBrokenFiles)
{
    const QString name = Dir.filePath("foreign.ztav");
    {
        auto tree = TTreeFilerNode::Create();
        // The entry is written as another machine would leave it: running and with a server
        // identifier.
        TTreeFilerNode* node = tree->AddUnChecked("Activity", 0);
        node->WriteString("ID", "$0000000700000001");
        node->WriteString("Description", "Was running elsewhere");
        node->WriteDouble("StartTime", EncodeDateTime(2026, 3, 2, 8, 0, 0, 0));
        node->WriteInteger("dbID", 555);
        node->WriteBool("Running", true);
        ASSERT_TRUE(tree->SaveToXML(name, false));
    }
    Dialogs.open = name;
    // Checked as a new project and as a merge. Afterwards Project is reselected, so the next pass
    // merges into it.
    for (const TGridDialogs::TAnswer answer : {TGridDialogs::gaYes, TGridDialogs::gaNo}) {
        Dialogs.answers = {answer};
        ASSERT_TRUE(Form->ImportActivities());
        TZentavoProject* target = answer == TGridDialogs::gaYes ? Form->SelectedProject() : Project;
        TZentavoActivity* imported = target->Activities()->Last();
        EXPECT_EQ(imported->Description(), "Was running elsewhere");
        // The server identifier is dropped, and nothing starts running or sleeping on import.
        EXPECT_EQ(imported->dbID(), 0);
        EXPECT_EQ(Root->ActiveActivity(), nullptr);
        EXPECT_EQ(Root->SleepActivity(), nullptr);
        Form->FillProjects(Project);
    }

    // Not a tree-storage file: the reader's error, no question, nothing changed.
    const QString broken = Dir.filePath("broken.ztav");
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Bytes the tree reader cannot parse, so reading fails.
    f.write("PK\x03\x04 this is a zip, not XML");
    f.close();
    const int projects = Root->Projects()->Count();
    const int count = Project->Activities()->Count();
    Dialogs.open = broken;
    Dialogs.questions.clear();
    Dialogs.answers = {TGridDialogs::gaYes};
    // A read failure is reported in one warning naming the path, before the yes/no question is
    // asked.
    EXPECT_FALSE(Form->ImportActivities());
    EXPECT_TRUE(Dialogs.questions.isEmpty());
    ASSERT_EQ(Dialogs.warnings.size(), 1);
    EXPECT_TRUE(Dialogs.warnings[0].contains(broken)) << Dialogs.warnings[0].toStdString();
    EXPECT_EQ(Root->Projects()->Count(), projects);
    EXPECT_EQ(Project->Activities()->Count(), count);
}

TEST_F(ExchangeFileTest, ImportedTaskNamesAreReadAsUsersReadThem)
{
    Root->Tasks()->Clear();
    // Two tasks, with Work as the default.
    Root->Tasks()->Add("Work")->SetIsDefault(true);
    Root->Tasks()->Add("Travel");
    const QString name = Dir.filePath("names.ztav");
    // Task names with stray blanks and odd case, an all-blank one and one that matches no task.
    const char* given[] = {"travel ", " WORK", "   ", " Unknown  "};
    {
        auto tree = TTreeFilerNode::Create();
        int i = 0;
        for (const char* task : given) {
            TTreeFilerNode* node = tree->AddUnChecked("Activity", i);
            // i is used for the identifier and then incremented, so identifiers end in 00 to 03
            // and descriptions carry 1 to 4.
            node->WriteString("ID", QString("$00000007000001%1").arg(i++, 2, 10, QChar('0')));
            node->WriteDouble("StartTime", EncodeDateTime(2026, 3, 2, 8, 0, 0, 0));
            node->WriteString("TaskName", task);
            node->WriteString("Description", QString("Named %1").arg(i));
        }
        ASSERT_TRUE(tree->SaveToXML(name, false));
    }
    Dialogs.open = name;
    // Into a new project and merged: each entry takes the task it names, without the blanks.
    for (const TGridDialogs::TAnswer answer : {TGridDialogs::gaYes, TGridDialogs::gaNo}) {
        Form->FillProjects(Project);
        Dialogs.answers = {answer};
        ASSERT_TRUE(Form->ImportActivities());
        const TZentavoProject* target = answer == TGridDialogs::gaYes ? Form->SelectedProject() : Project;
        QStringList names(4);
        for (const TZentavoActivity* a : *target->Activities())
            if (a->Description().startsWith("Named "))
                names[a->Description().mid(6).toInt() - 1] = a->TaskName();
        // Matching ignores case and surrounding blanks, a blank name takes the default task, and
        // an unknown name is kept trimmed. In no case is a task added.
        EXPECT_EQ(names, (QStringList{"Travel", "Work", "Work", "Unknown"})) << int(answer);
    }
    EXPECT_EQ(Root->Tasks()->Count(), 2) << "an entry names a task, it adds none";
}

}  // namespace

TEST_F(ExchangeFileTest, AnEntryThatDoesNotReadLeavesTheModelAsItWas)
{
    // A good entry first, then one whose identifier is no number.
    const QString name = Dir.filePath("damaged.ztav");
    {
        auto tree = TTreeFilerNode::Create();
        // The first entry is well formed; the second has an identifier that does not read as a
        // number.
        TTreeFilerNode* good = tree->AddUnChecked("Activity", 0);
        good->WriteString("ID", "$0000000700000002");
        good->WriteString("Description", "Entry 3");
        good->WriteDouble("StartTime", EncodeDateTime(2026, 3, 2, 8, 0, 0, 0));
        TTreeFilerNode* bad = tree->AddUnChecked("Activity", 1);
        bad->WriteString("ID", "$12345678ZZ");
        bad->WriteDouble("StartTime", EncodeDateTime(2026, 3, 2, 9, 0, 0, 0));
        bad->WriteString("Description", "Damaged");
        ASSERT_TRUE(tree->SaveToXML(name, false));
    }
    auto descriptions = [this] {
        QStringList list;
        for (TZentavoActivity* a : *Project->Activities())
            list << a->Description();
        return list;
    };
    const QStringList before = descriptions();
    const int projects = Root->Projects()->Count();
    // The last handed-out identifier must not move, so the good first entry used none up.
    const quint32 lastID = Root->LastID();
    Dialogs.open = name;
    for (const TGridDialogs::TAnswer answer : {TGridDialogs::gaYes, TGridDialogs::gaNo}) {
        SCOPED_TRACE(answer == TGridDialogs::gaYes ? "new project" : "merge");
        Dialogs.warnings.clear();
        Dialogs.answers = {answer};
        // Either way the whole file is refused: one warning quoting the bad identifier and the
        // path. No project is added, and Project's entries and the selection stay as before.
        EXPECT_FALSE(Form->ImportActivities());
        ASSERT_EQ(Dialogs.warnings.size(), 1);
        EXPECT_TRUE(Dialogs.warnings[0].contains("$12345678ZZ")) << Dialogs.warnings[0].toStdString();
        EXPECT_TRUE(Dialogs.warnings[0].contains(name)) << Dialogs.warnings[0].toStdString();
        EXPECT_EQ(Root->Projects()->Count(), projects);
        EXPECT_EQ(descriptions(), before);
        EXPECT_EQ(Root->LastID(), lastID);
        EXPECT_EQ(Form->SelectedProject(), Project);
    }
}

// Damaged copies of a file merged once before: every one is refused before anything is asked,
// with a warning naming the file and its first fault, and the model writes the very same tree.
TEST_F(ExchangeFileTest, DamagedFilesAreRefusedWholeAndChangeNothing)
{
    const QString name = Dir.filePath("five.ztav");
    Dialogs.saveAs = name;
    Table->pgHourTable->SetSelection({1, 1, 4, 5});
    // Five rows are exported and merged back once. A later good merge then changes nothing, so any
    // model change shows as a difference in written().
    ASSERT_TRUE(Form->ExportActivities());
    Dialogs.open = name;
    Dialogs.answers = {TGridDialogs::gaNo};
    ASSERT_TRUE(Form->ImportActivities());
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray good = f.readAll();
    f.close();
    // One StartTime element per exported entry; the offsets below rely on this.
    ASSERT_EQ(good.count("<StartTime>"), 5);

    // The whole model serialized as XML text, for exact before-and-after comparison.
    const auto written = [this] {
        auto tree = TTreeFilerNode::Create();
        Root->WriteToFiler(tree.get());
        QStringList lines;
        EXPECT_TRUE(tree->SaveToXML(lines));
        return lines.join("\n");
    };
    // The bytes after the n-th occurrence of Tag's value start.
    const auto at = [&](const char* Tag, int n) {
        qsizetype i = -1;
        for (int k = 0; k <= n; ++k)
            i = good.indexOf(Tag, i + 1);
        // k runs from 0 to n, each search starting one past the previous hit. Adding the tag's
        // length lands on the value's first byte, e.g. 11 bytes past "<StartTime>".
        return i + qsizetype(std::strlen(Tag));
    };
    // The file with the value of the n-th Tag element replaced.
    const auto value = [&](const char* Tag, int n, const QByteArray& Text) {
        const qsizetype from = at(Tag, n);
        // The value runs up to the next '<', so only the element's text is replaced, whatever its
        // length.
        return QByteArray(good).replace(from, good.indexOf('<', from) - from, Text);
    };
    QByteArray reported = good;
    // Two bytes of the third start are overwritten and a later closing tag is misspelt. The
    // warning must name the encoding fault, the first fault in the file.
    reported.replace(at("<StartTime>", 2) + 1, 2, "\xFF\xFE");
    reported.replace(good.indexOf("</Description>", at("<StartTime>", 3)), 14, "</XYZcription>");
    QByteArray mismatched = good;
    // 11 is the length of the closing TaskName tag, so the misspelt tag replaces it exactly.
    mismatched.replace(good.indexOf("</TaskName>"), 11, "</TaskNime>");
    // The offset just past the line break before the fifth start, i.e. the start of that line; the
    // file ends lines with CRLF.
    const qsizetype startLine = good.lastIndexOf("\r\n", at("<StartTime>", 4)) + 2;
    // The second entry again, nested at the end of the first one.
    const qsizetype second = good.indexOf("  <NODE Name=\"Activity[1]\">");
    // Adding the 11 bytes of the indented closing line makes the copy take the whole node.
    const qsizetype secondEnd = good.indexOf("  </NODE>\r\n", second) + 11;
    QByteArray nested = good;
    // The first entry's closing line is 11 bytes long and directly precedes the second entry.
    // Inserting there puts the renamed copy inside the first entry.
    nested.insert(second - 11, QByteArray(good.mid(second, secondEnd - second)).replace("Activity[1]", "Activity[7]"));
    QByteArray otherRoot = good;
    // Both ends of the root are renamed, so the file stays well-formed XML but has another root.
    otherRoot.replace(otherRoot.indexOf("<NODE>"), 6, "<Backup>");
    otherRoot.replace(otherRoot.lastIndexOf("</NODE>"), 7, "</Backup>");
    // The second entry's start as a day count, used below to build an end beyond the calendar.
    const double start = QByteArray(good.mid(at("<StartTime>", 1), 20)).split('<')[0].toDouble();
    // Each case pairs damaged bytes with a fragment its warning must contain. The cases cover
    // encoding, XML structure, root and entry names, unreadable or out-of-range values, duplicates
    // and size limits. Entries are counted from 1 in messages, so the third entry renamed shows as
    // entry 3.
    const struct
    {
        const char* What;
        QByteArray Bytes;
        const char* Fault;
    } cases[] = {
        {"the reported file", reported, "Bytes that are not UTF-8"},
        {"a mismatched tag", mismatched, "does not match"},
        {"invalid UTF-8 in a description", value("<Description>", 1, "Caf\xC3\x28"), "Bytes that are not UTF-8"},
        {"a start that does not read", value("<StartTime>", 0, "4601x"), "StartTime"},
        {"a start out of range", value("<StartTime>", 0, "-9E99"), "StartTime"},
        {"an empty start", value("<StartTime>", 0, ""), "StartTime"},
        {"an entry without a start", QByteArray(good).remove(startLine, good.indexOf("\r\n", startLine) + 2 - startLine), "no start time"},
        {"a price that does not read", value("<Price>", 1, "1,5"), "Price"},
        {"a flag that does not read", value("<Deleted>", 2, "maybe"), "Deleted"},
        {"a truncated file", good.left(good.size() * 2 / 3), "on line"},
        {"an entry nested in another", nested, "Activity[0] holds \"Activity[7]\""},
        {"a root of another element", otherRoot, "no exchange file (its root element is \"Backup\")"},
        {"a named root", QByteArray(good).replace("<NODE>", "<NODE Name=\"Projects\">"), "its root element is \"Projects\""},
        {"an entry that is no activity", QByteArray(good).replace("Activity[2]", "Project[2]"), "entry 3 (\"Project[2]\") is no activity"},
        {"an entry twice", QByteArray(good).replace("Activity[2]", "Activity[1]"), "Activity[1] comes twice"},
        {"a field with two values", value("<TaskName>", 0, "<VALUE>Work</VALUE><VALUE>Play</VALUE>"), "TaskName holds more than one value"},
        {"a field given twice", QByteArray(good).insert(at("<TaskName>", 1) - 10, "<TaskName>Play</TaskName>"),
         "Activity[1]: TaskName is given twice"},
        {"an end past the calendar", value("<EndTime>", 1, QByteArray::number(start + 3e6, 'f', 6)), "Activity[1]: the value of EndTime"},
        {"a total too large", value("<Price>", 2, "1E300"), "the total of this activity would be too large"},
        {"a description longer than an activity holds", value("<Description>", 3, QByteArray(5 * 1024 * 1024, 'x')),
         "the description has 5242880 characters, more than the 4096 an activity holds"},
    };
    const QString before = written();
    const quint32 lastID = Root->LastID();
    const int projects = Root->Projects()->Count();
    const QString file = Dir.filePath("damaged.ztav");
    Dialogs.open = file;
    for (const auto& c : cases)
        for (const TGridDialogs::TAnswer answer : {TGridDialogs::gaYes, TGridDialogs::gaNo}) {
            SCOPED_TRACE(std::string(c.What) + (answer == TGridDialogs::gaYes ? ", new project" : ", merge"));
            QFile out(file);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(c.Bytes);
            out.close();
            Dialogs.warnings.clear();
            Dialogs.questions.clear();
            Dialogs.answers = {answer};
            EXPECT_FALSE(Form->ImportActivities());
            ASSERT_EQ(Dialogs.warnings.size(), 1);
            // The path appears in quotes in the warning.
            EXPECT_TRUE(Dialogs.warnings[0].contains("\"" + file + "\"")) << Dialogs.warnings[0].toStdString();
            EXPECT_TRUE(Dialogs.warnings[0].contains(c.Fault)) << Dialogs.warnings[0].toStdString();
            EXPECT_TRUE(Dialogs.questions.isEmpty()) << "refused before the question";
            EXPECT_EQ(written(), before);
            EXPECT_EQ(Root->LastID(), lastID);
            EXPECT_EQ(Root->Projects()->Count(), projects);
        }

    // The good file still merges; an entry that lacks a field keeps what the activity has.
    QByteArray partial = good;
    const qsizetype description = partial.lastIndexOf("\r\n", at("<Description>", 0)) + 2;
    const QString kept = Table->RowList()[0]->Description();
    // The first entry's Description line is cut out whole, so merging must keep the description
    // the activity already has.
    partial.remove(description, partial.indexOf("\r\n", description) + 2 - description);
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(partial);
    out.close();
    Dialogs.answers = {TGridDialogs::gaNo};
    ASSERT_TRUE(Form->ImportActivities());
    // The model equals the earlier snapshot, since every other field matched what was already
    // there.
    EXPECT_EQ(written(), before);
    EXPECT_EQ(Project->Activities()->Count(), 10);
    QStringList descriptions;
    for (TZentavoActivity* a : *Project->Activities())
        descriptions << a->Description();
    EXPECT_TRUE(descriptions.contains(kept));

    // Whatever the program writes, it reads again: texts with markup, blanks, a pasted
    // control character and letters beyond ASCII.
    Project->Activities()->Items(0)->SetDescription(" Tab\there & <b> \x01 \u00e9\u20ac ");
    Table->FillHourTable(Project, nullptr);
    Dialogs.saveAs = file;
    Table->pgHourTable->SetSelection({1, 1, 4, 1});
    ASSERT_TRUE(Form->ExportActivities());
    // The export is taken as a snapshot of the model; merging the file back must reproduce it
    // exactly and raise no warning.
    const QString exported = written();
    Dialogs.answers = {TGridDialogs::gaNo};
    Dialogs.warnings.clear();
    EXPECT_TRUE(Form->ImportActivities());
    EXPECT_TRUE(Dialogs.warnings.isEmpty()) << Dialogs.warnings.value(0).toStdString();
    EXPECT_EQ(written(), exported);
}

// A merged entry whose start moves past the end it keeps is taken as the hour table holds it.
TEST_F(ExchangeFileTest, AMergedEntryWhoseStartMovesPastItsEndIsTakenAsTheTableHoldsIt)
{
    TZentavoActivity* target = Project->Activities()->Items(0);
    const QString name = Dir.filePath("later.ztav");
    // 31 days after the stored end, so the merged start moves past the end the activity keeps.
    const TDateTime later = target->StoredEndTime() + 31;
    {
        auto tree = TTreeFilerNode::Create();
        TTreeFilerNode* node = tree->AddUnChecked("Activity", 0);
        // A plain decimal identifier matches the existing entry, so the import merges into it.
        node->WriteString("ID", QString::number(target->ID()));
        node->WriteDouble("StartTime", later);
        ASSERT_TRUE(tree->SaveToXML(name, false));
    }
    const TDateTime end = target->StoredEndTime();
    Dialogs.open = name;
    Dialogs.answers = {TGridDialogs::gaNo};
    EXPECT_TRUE(Form->ImportActivities());
    EXPECT_TRUE(Dialogs.warnings.isEmpty()) << Dialogs.warnings.value(0).toStdString();
    EXPECT_NEAR(target->StartTime(), later, 1e-9);  // as the file's 15 digits carry it
    // The stored end stays as it was, although it now lies before the start.
    EXPECT_EQ(target->StoredEndTime(), end);
}

// Every entry the data file can hold goes out and comes back as it was, as a new project and
// merged into a project that lacks it. Running and the server identifier belong to the machine
// that wrote the file and are not carried.
TEST_F(ExchangeFileTest, EveryEntryTheDataFileHoldsComesBackAsItWas)
{
    // Repeated markup and CRLF pairs, cut to exactly MaxActivityDescription characters.
    QString longest;
    while (longest.size() < MaxActivityDescription)
        longest += "Line & <b>break</b>\r\n";
    longest = longest.left(MaxActivityDescription);
    const TDateTime day = EncodeDate(2026, 3, 2);
    // The cases cover ends before or equal to starts, descriptions at the length limit and with
    // every kind of line break, and a cut inside a CRLF pair. They also cover very old times, both
    // ends of the calendar, and one entry with every optional field set.
    const struct
    {
        const char* What;
        TDateTime Start, End;
        QString Description;
    } cases[] = {
        {"an end a month before its start", day + 31 + 9 * OneHour, day + 10 * OneHour, "Moved a month on"},
        {"an end equal to its start", day + 9 * OneHour, day + 9 * OneHour, "No time"},
        {"the longest description", day + 11 * OneHour, day + 12 * OneHour, longest},
        {"line breaks", day + 13 * OneHour, day + 14 * OneHour, "First\r\nSecond\r\n\r\nFourth"},
        {"a lone line feed and a lone return", day + 14 * OneHour, day + 15 * OneHour, "a\nb\rc"},
        {"a description cut inside a line break", day + 16 * OneHour, day + 17 * OneHour,
         QString(MaxActivityDescription - 1, QChar('x')) + "\r\nafter"},
        {"an hour across midnight before 1900", EncodeDateTime(1850, 1, 1, 23, 30, 0, 0),
         EncodeDateTime(1850, 1, 2, 0, 30, 0, 0), "Old"},
        {"the night the day count starts", EncodeDateTime(1899, 12, 29, 23, 0, 0, 0),
         EncodeDateTime(1899, 12, 30, 1, 0, 0, 0), "Midnight"},
        {"every field set", day + 15 * OneHour, day + 17.5 * OneHour, "Everything"},
        {"the first day of the calendar", EncodeDate(1, 1, 1), EncodeDate(1, 1, 1) + OneHour, "Early"},
        {"the last minute of the calendar", EncodeDateTime(9999, 12, 31, 23, 0, 0, 0),
         EncodeDateTime(9999, 12, 31, 23, 59, 0, 0), "Late"},
    };
    TZentavoProject* source = Root->Projects()->Add();
    source->SetName("Source");
    for (const auto& c : cases) {
        TZentavoActivity* a = source->Activities()->InsertActivity(c.Description, c.Start, 0);
        // The entry is inserted with zero duration and then given its end, so an end before the
        // start is stored as given.
        a->SetEndTime(c.End);
        if (QString(c.What) == "every field set") {
            a->SetTaskName("Design");
            a->SetPrice(87.5);
            a->SetKey("K-7");
            a->SetUserName("ann@example.com");
            a->SetInvoiceNumber("2026-001");
            a->TrySetStatus("Closed");
        }
    }
    // Closed entries are exported while they are shown.
    Form->FillProjects(source);
    // Closed entries are hidden unless this toggle is on. It is clicked only when off, so it ends
    // up on rather than flipped.
    if (!Table->btnShowInactive->isChecked())
        Table->btnShowInactive->click();
    ASSERT_EQ(Table->RowList().size(), std::size(cases));
    const auto fields = [](TZentavoActivity* a) {
        auto node = TTreeFilerNode::Create();
        a->WriteToFiler(node.get());
        // dbID is removed before comparing, because the server identifier is not carried.
        node->DeleteNode("dbID");
        QStringList lines;
        EXPECT_TRUE(node->SaveToXML(lines));
        return lines.join("\n");
    };
    // Keyed by identifier, so each imported entry is compared with the source entry of the same
    // identifier.
    QMap<qint64, QString> before;
    for (TZentavoActivity* a : *source->Activities())
        before.insert(a->ID(), fields(a));
    const QString name = Dir.filePath("all.ztav");
    Dialogs.saveAs = name;
    // The export holds every shown row, closed ones included.
    ASSERT_TRUE(Form->ExportActivities());

    Dialogs.open = name;
    for (const TGridDialogs::TAnswer answer : {TGridDialogs::gaYes, TGridDialogs::gaNo}) {
        SCOPED_TRACE(answer == TGridDialogs::gaYes ? "new project" : "merged");
        TZentavoProject* target = Project;
        // For the merge, a fresh project is made and selected, so it lacks every entry. For Yes,
        // the source is selected so the new project is built from it.
        if (answer == TGridDialogs::gaNo) {
            target = Root->Projects()->Add();
            target->SetName("Other machine");
            Form->FillProjects(target);
        } else
            Form->FillProjects(source);
        Dialogs.warnings.clear();
        Dialogs.answers = {answer};
        ASSERT_TRUE(Form->ImportActivities());
        EXPECT_TRUE(Dialogs.warnings.isEmpty()) << Dialogs.warnings.value(0).toStdString();
        if (answer == TGridDialogs::gaYes)
            target = Form->SelectedProject();
        ASSERT_NE(target, source);
        ASSERT_EQ(target->Activities()->Count(), int(std::size(cases)));
        for (TZentavoActivity* a : *target->Activities()) {
            SCOPED_TRACE(a->Description().left(20).toStdString());
            // The imported entry must serialize exactly as the source did, identifier included.
            EXPECT_EQ(fields(a), before.value(a->ID()));
        }
    }
}

// Entries with a moment at half a second last the same whole seconds after an export and an
// import, as a new project and merged into another.
TEST_F(ExchangeFileTest, HalfSecondMomentsKeepTheirDurations)
{
    TZentavoProject* source = Root->Projects()->Add();
    source->SetName("Half seconds");
    std::vector<TZentavoActivity*> entries;
    QHash<qint64, qint64> lasts;
    for (int i = 0; i < 3000; ++i) {
        // Starts at .500 over years of days, ends at .000 or .500 up to ten hours on; a few
        // before 1900.
        const int year = i % 10 == 0 ? 1850 : 2020 + i % 10;
        // Milliseconds 500 put every start on a half second.
        const TDateTime start = EncodeDateTime(year, 1 + i % 12, 1 + i % 28, i % 24, i * 7 % 60, i * 13 % 60, 500);
        // Durations run from 1 to 36000 seconds. For example, i = 1 gives 1+7919 = 7920; being
        // odd, it gets half a second more, so its end falls on a whole second and it is expected
        // to last 7920 seconds.
        const qint64 seconds = 1 + qint64(i) * 7919 % 36000;
        TZentavoActivity* a = source->Activities()->InsertActivity("Half", start, 0);
        a->SetEndTime(IncDateTime(start, (double(seconds) + (i % 2 ? 0.5 : 0)) / SecsPerDay));
        // Halves round away from 1970: before it a start at .500 counts down, an end at .000 not.
        lasts.insert(a->ID(), seconds + (i % 2 && year < 1970 ? 1 : 0));
        entries.push_back(a);
    }
    for (TZentavoActivity* a : entries)
        ASSERT_EQ(DurationSeconds(a->Duration()), lasts.value(a->ID())) << a->ID();
    const QString name = Dir.filePath("half.ztav");
    // Written straight through the exchange-file functions, without the form or dialogs.
    ExchangeFile::Write(name, entries);
    const auto wrongIn = [&](const TZentavoProject* target) {
        int wrong = 0;
        for (const TZentavoActivity* a : *target->Activities())
            if (DurationSeconds(a->Duration()) != lasts.value(a->ID(), -1))
                ++wrong;
        return wrong;
    };
    std::unique_ptr<TTreeFilerNode> tree = ExchangeFile::Read(name);
    ASSERT_TRUE(tree);
    // Imported first as a new project named after source, then merged into a fresh project that
    // lacks every entry.
    TZentavoProject* imported = ExchangeFile::ImportAsNewProject(*Root, source, tree.get());
    ASSERT_EQ(imported->Activities()->Count(), int(entries.size()));
    EXPECT_EQ(wrongIn(imported), 0) << "of " << entries.size() << " in a new project";
    TZentavoProject* other = Root->Projects()->Add();
    other->SetName("Other machine");
    ExchangeFile::ImportMerge(other, ExchangeFile::Read(name).get());
    ASSERT_EQ(other->Activities()->Count(), int(entries.size()));
    EXPECT_EQ(wrongIn(other), 0) << "of " << entries.size() << " merged";
}

// A large file tells its progress and can be cancelled; a description of the most an activity
// holds, with line breaks, reads exactly.
TEST_F(ExchangeFileTest, ALargeFileShowsProgressCancelsAndReadsExactly)
{
    QString description;
    while (description.size() < MaxActivityDescription - 10)
        description += "<b>A & B</b>\r\n";
    // Built from markup and CRLF pairs, then cut to at most MaxActivityDescription characters.
    description = description.left(MaxActivityDescription);
    const QString name = Dir.filePath("large.ztav");
    {
        auto tree = TTreeFilerNode::Create();
        TTreeFilerNode* node = tree->AddUnChecked("Activity", 0);
        node->WriteString("ID", "$0000000700000042");
        node->WriteDouble("StartTime", EncodeDateTime(2026, 3, 2, 8, 0, 0, 0));
        node->WriteDouble("EndTime", EncodeDateTime(2026, 3, 2, 9, 0, 0, 0));
        node->WriteString("Description", description);
        // A field of a later version, passed over, makes the file large.
        node->WriteString("Notes", QString(3 * 1024 * 1024, QChar('n')));
        ASSERT_TRUE(tree->SaveToXML(name, false));
    }
    // Progress is reported in bytes against this size.
    const qint64 size = QFileInfo(name).size();
    QList<std::pair<qint64, qint64>> calls;
    std::unique_ptr<TTreeFilerNode> tree = ExchangeFile::Read(name, [&](qint64 Done, qint64 Total) {
        calls.append({Done, Total});
        return true;
    });
    ASSERT_TRUE(tree);
    // At least two reports with strictly rising counts, the last one reporting the whole file
    // done.
    ASSERT_GE(calls.size(), 2);
    EXPECT_EQ(calls.last(), std::make_pair(size, size));
    for (int i = 1; i < calls.size(); ++i)
        EXPECT_GT(calls[i].first, calls[i - 1].first);

    int asked = 0;
    // The callback answers false on its second call. Reading stops there and returns no tree, so
    // exactly two calls are made.
    EXPECT_EQ(ExchangeFile::Read(name, [&](qint64, qint64) { return ++asked < 2; }), nullptr);
    EXPECT_EQ(asked, 2);

    Dialogs.open = name;
    Dialogs.answers = {TGridDialogs::gaNo};
    ASSERT_TRUE(Form->ImportActivities());
    // The unknown Notes field is passed over, and the description comes back character for
    // character.
    EXPECT_EQ(Project->Activities()->Last()->Description(), description);
}

// Twenty thousand entries of 7.2 minutes, as stored times give them a hair under, imported as a
// new project from a project whose current row is one of them: the new project shows its last
// row, and the label and the totals grid read the total alike.
TEST_F(ExchangeFileTest, ManyImportedEntriesShowTheLastRowAndOneTotal)
{
    const int count = 20000;
    const QString name = Dir.filePath("many.ztav");
    {
        auto tree = TTreeFilerNode::Create();
        const TDateTime first = EncodeDate(2026, 1, 1);
        for (int i = 0; i < count; ++i) {
            TTreeFilerNode* node = tree->AddUnChecked("Activity", i);
            node->WriteString("ID", QString::number(0x0000000700000000LL + i));
            // Starts lie 0.01 day, 14.4 minutes, apart. Each end lies a hair under 0.005 day, 7.2
            // minutes, after its start.
            node->WriteDouble("StartTime", first + i * 0.01);
            node->WriteDouble("EndTime", first + i * 0.01 + 0.0049999999);
            node->WriteString("Description", QString("Entry %1").arg(i));
        }
        ASSERT_TRUE(tree->SaveToXML(name, false));
    }
    Dialogs.open = name;
    // Both imports below answer Yes.
    Dialogs.answers = {TGridDialogs::gaYes, TGridDialogs::gaYes};
    // Shown at a real size so the grid has visible rows and the click lands on a cell.
    Form->resize(1200, 900);
    Form->show();
    ASSERT_TRUE(Form->ImportActivities());
    TFloatGrid* g = Table->pgHourTable;
    ASSERT_EQ(int(Table->RowList().size()), count);
    // A row in the middle made current with the mouse, then the same file again.
    g->SetTopRow(count / 2);
    // Grid row r shows RowList entry r-1, so row count/2+1 holds the middle entry.
    const QPoint middle = g->CellRect(1, count / 2 + 1).center();
    QMouseEvent press(QEvent::MouseButtonPress, middle, g->viewport()->mapToGlobal(middle), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    // A press and a release at the cell centre make the row current as a user's click would.
    QApplication::sendEvent(g->viewport(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, middle, g->viewport()->mapToGlobal(middle), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(g->viewport(), &release);
    ASSERT_EQ(g->Row(), count / 2 + 1);
    TZentavoProject* first = Form->SelectedProject();
    // The second import starts from a project whose current row is in the middle; the new project
    // must still open on its last row.
    ASSERT_TRUE(Form->ImportActivities());
    ASSERT_NE(Form->SelectedProject(), first);
    // Row count is the last data row, since row 0 is the header, and it must be scrolled into
    // view.
    EXPECT_EQ(g->Row(), count);
    EXPECT_GE(g->TopRow() + g->VisibleRowCount(), count);

    // 20000 entries of 7.2 minutes make 144000 minutes, i.e. 2400 hours. The hair missing from
    // each must not pull the label and the totals grid to different values.
    EXPECT_EQ(Table->lblProjectTime->text(), "2400 hours 0 min");
    EXPECT_EQ(Table->fgTotals->GetCellDisplay(1, 2), "2400:00");
}

namespace {

// A file refused for any kind of damage: its message alone, and once it is closed nothing of the
// import is left on screen, however long the message stood.
TEST_F(ExchangeFileTest, ARefusedImportLeavesOnlyItsMessage)
{
    const QString good = Dir.filePath("good.ztav");
    Dialogs.saveAs = good;
    Table->pgHourTable->SetSelection({1, 1, 4, 10});
    ASSERT_TRUE(Form->ExportActivities());
    QFile in(good);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray whole = in.readAll();
    // A data file of the program itself: valid XML, but with another root.
    QFile data(QStringLiteral(ZENTAVO_TEST_DATA) + "/app/ZentavoData.xml");
    ASSERT_TRUE(data.open(QIODevice::ReadOnly));
    // Three files refused for different reasons: a cut-off export, a data file and an HTML page.
    const std::pair<const char*, QByteArray> files[] = {
        {"truncated.ztav", whole.left(whole.size() * 2 / 3)},
        {"data-file.ztav", data.readAll()},
        {"page.ztav", "<!DOCTYPE html><html><head><title>x</title></head><body><p>Not here</p></body></html>"},
    };
    // Counts visible top-level windows that carry the import dialog's title.
    auto importWindows = [] {
        int shown = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            shown += w->isVisible() && w->windowTitle() == "Import Zentavo project";
        return shown;
    };
    int duringMessage = -1;
    // Runs while the warning stands. The event loop is spun for 900 ms so any delayed window could
    // appear, then the import windows on screen are counted.
    Dialogs.whileWarning = [&] {
        // Longer than any delayed show of the progress window.
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 900)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        duringMessage = importWindows();
    };
    const int count = Project->Activities()->Count();
    for (const auto& [name, bytes] : files) {
        const QString file = Dir.filePath(name);
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        out.close();
        Dialogs.open = file;
        Dialogs.warnings.clear();
        Dialogs.questions.clear();
        duringMessage = -1;
        EXPECT_FALSE(Form->ImportActivities()) << name;
        ASSERT_EQ(Dialogs.warnings.size(), 1) << name;
        EXPECT_TRUE(Dialogs.warnings[0].contains(file)) << Dialogs.warnings[0].toStdString();
        EXPECT_TRUE(Dialogs.questions.isEmpty()) << name;
        EXPECT_EQ(duringMessage, 0) << name << ": the progress window came up over the message";
        // Queued events are handled before counting again, so only windows still visible
        // afterwards count.
        QApplication::processEvents();
        EXPECT_EQ(importWindows(), 0) << name;
        EXPECT_EQ(Project->Activities()->Count(), count) << name;
    }
}

}  // namespace
