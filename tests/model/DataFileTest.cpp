/*
 * Tests how the data model is read from and written to the tree filer. A golden XML file is loaded
 * and checked value by value, then saved and compared byte for byte in XML and binary. Generated
 * data is round-tripped through temporary files, and entries are written later on a worker thread.
 * Other tests cover number texts, legacy, damaged and hostile values, and the stored-password
 * cipher. The DataFile fixture forces UTF-8 and installs the default cipher around each test;
 * tests that need a fresh model call TearDown then SetUp midway. Load turns XML into a tree and
 * reads it into root, and Saved writes root into a new tree.
 */
#include "RootFixture.h"

#include "tests/common/AllocationProbe.h"
#include "tests/common/TreeBytes.h"

#include "model/Activities.h"
#include "model/FilerHelpers.h"
#include "model/Projects.h"
#include "model/Invoices.h"
#include "model/StoredPassword.h"
#include "model/ZentavoFolders.h"
#include "platform/core/Exception.h"
#include "platform/core/NumberText.h"
#include "storage/TreeFiler.h"
#include "tools/data-generator/DataGenerator.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>

#include <limits>
#include <thread>
#include <functional>
#include <memory>
#include <random>
#include <string>

namespace {

// The folder comes from the build as a string macro; every golden file name is appended to it.
const QString kDataDir = QStringLiteral(ZENTAVO_TEST_DATA "/model/");

// If the open fails, a non-fatal failure naming the file is recorded, the test goes on, and the
// bytes returned are empty, so the comparison that follows fails as well.
QByteArray FileBytes(const QString& name)
{
    QFile f(kDataDir + name);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
    return f.readAll();
}

// Where two long texts first part: the line that differs with a few lines before it, not megabytes.
std::string FirstDifference(const QByteArray& a, const QByteArray& b)
{
    // Walks the common prefix. The loop stops at the first differing byte or at the shorter
    // length, so one text ending early also counts as a difference there.
    const qsizetype n = qMin(a.size(), b.size());
    qsizetype at = 0;
    while (at < n && a[at] == b[at])
        ++at;
    // Steps back from the difference until the fourth newline before it, leaving three whole lines
    // of context plus the start of the differing line. Since both texts agree before that point,
    // one start serves both. Example: a = "x\ny\nz", b = "x\ny\nq" gives at = 4 and from = 0.
    qsizetype from = at;
    for (int lines = 0; from > 0; --from)
        if (a[from - 1] == '\n' && ++lines > 3)
            break;
    // Each side is cut at its own next newline after the difference, so each shows its own version
    // of the line. In the example, both reach the text end, giving "x\ny\nz" and "x\ny\nq".
    const auto upToLineEnd = [&](const QByteArray& text) {
        const qsizetype end = text.indexOf('\n', at);
        return text.mid(from, (end < 0 ? text.size() : end) - from).toStdString();
    };
    return "first difference at byte " + std::to_string(at) + ", line " + std::to_string(a.left(at).count('\n') + 1)
           + "\n--- expected:\n" + upToLineEnd(a) + "\n--- actual:\n" + upToLineEnd(b);
}

}  // namespace

// The data file as the program reads and writes it: UTF-8 XML, the built-in cipher.
class DataFile : public RootTest
{
protected:
    // The global UTF-8 flag is saved before it is forced on, so TearDown can restore it. The
    // default cipher makes stored passwords match the golden files.
    void SetUp() override
    {
        RootTest::SetUp();
        fOldUTF8 = TreeFilerUTF8Mode;
        TreeFilerUTF8Mode = true;
        SetStoredPasswordCipher(TStoredPasswordCipher::Defaults());
    }

    // Undoes SetUp in reverse order: cipher, then the filer flag, then the base fixture last.
    void TearDown() override
    {
        ResetStoredPasswordCipher();
        TreeFilerUTF8Mode = fOldUTF8;
        RootTest::TearDown();
    }

    // The root's tree after reading Tree into a fresh model.
    std::unique_ptr<TTreeFilerNode> Saved()
    {
        // A new tree on every call, so nothing from an earlier save is mixed in. The caller owns
        // the result.
        auto out = TTreeFilerNode::Create();
        root->WriteToFiler(out.get());
        return out;
    }

    // The parsed tree lives only for this call; the model keeps the values, not the nodes.
    void Load(const QByteArray& xml)
    {
        auto tree = TreeOfXML(xml);
        root->ReadFromFiler(tree.get());
    }

    // Wraps a fragment of root values in the XML declaration and the root NODE element, so a test
    // needs to give only the values it cares about.
    void LoadValues(const QString& valuesXML) { Load("<?xml version=\"1.0\"?><NODE>" + valuesXML.toUtf8() + "</NODE>"); }

    // Chains the getters without checks, so tests assert the counts before reaching into a project
    // or entry.
    TZentavoActivity* Entry(int project, int index) const
    {
        return root->Projects()->GetProject(project)->Activities()->Items(index);
    }

private:
    // Holds the filer's UTF-8 flag as it was before SetUp.
    bool fOldUTF8 = false;
};

// ---- the golden data file ------------------------------------------------------------------

TEST_F(DataFile, GoldenFileLoadsWithEveryLegacyRule)
{
    // Each trailing comment below names the legacy form in the file that produced the checked
    // value.
    Load(FileBytes("DataFile.xml"));

    EXPECT_EQ(root->UserText(), "$12345678");
    ASSERT_EQ(root->Tasks()->Count(), 3);
    EXPECT_EQ(root->Tasks()->GetTask(1)->TaskType(), ttFixPrice);  // "FixPrice"
    EXPECT_DOUBLE_EQ(root->Tasks()->GetTask(0)->VAT(), 0.21);
    ASSERT_EQ(root->Statuses()->Count(), 3);
    EXPECT_EQ(root->Statuses()->GetDefaultStatusName(ptsClosed), "Invoiced");

    ASSERT_EQ(root->Projects()->Count(), 3);
    TZentavoProject* web = root->Projects()->GetProject(0);
    EXPECT_EQ(web->Name(), "Website & Shop");
    EXPECT_EQ(web->ProjectTasks()->Count(), 2);
    ASSERT_EQ(web->Activities()->Count(), 4);
    // No "Price": the project's own task price, since its tasks are read first.
    EXPECT_DOUBLE_EQ(Entry(0, 1)->Price(), 80);
    EXPECT_EQ(Entry(0, 1)->Modified(), msModified);                // "IsModified"
    EXPECT_EQ(Entry(0, 1)->StatusType(), ptsClosed);               // integer "Status"
    EXPECT_EQ(Entry(0, 1)->Status(), "Invoiced");
    EXPECT_EQ(Entry(0, 2)->ID(), 4660);                            // decimal, node named "Entry"
    EXPECT_DOUBLE_EQ(Entry(0, 2)->Price(), 45.5);                  // "ExPrice" over a zero price
    EXPECT_EQ(Entry(0, 2)->TaskType(), ttFixPrice);
    EXPECT_EQ(Entry(0, 2)->Status(), "Invoiced");                  // empty name: the type's default
    EXPECT_EQ(root->SleepActivity(), Entry(0, 3));                 // running in a local project

    TZentavoProject* old = root->Projects()->GetProject(1);
    EXPECT_EQ(old->Color(), clNone);
    ASSERT_EQ(old->Activities()->Count(), 1);
    TZentavoActivity* budget = Entry(1, 0);
    EXPECT_EQ(budget->TaskType(), ttBudget);
    EXPECT_EQ(budget->TaskName(), "Budget");
    EXPECT_EQ(budget->Description(), "Project budget (auto created)");
    EXPECT_DOUBLE_EQ(budget->StartTime(), EncodeDate(2024, 1, 1));
    // Durations are derived from fractional-day times, so ten hours is checked within a tolerance
    // rather than exactly.
    EXPECT_NEAR(budget->DurationHours(), 10, 1e-9);
    EXPECT_DOUBLE_EQ(budget->Price(), 50);
    EXPECT_EQ(budget->Modified(), msModified);

    EXPECT_EQ(root->ActiveActivity(), Entry(2, 1));                // running in a cloud project
    EXPECT_EQ(root->Projects()->GetProject(2)->CloudSettings()->Invoicer(), true);

    ASSERT_EQ(root->Clients()->Count(), 3);
    EXPECT_EQ(root->Clients()->GetClient(1)->Number(), "000002");
    // Compared as raw text, including the CRLF inside it; the value is carried, not interpreted.
    EXPECT_EQ(root->Clients()->GetClient(0)->Information(),
              "eJwNxzEOgCAMAMCv9AFq0NXR0S90KUiTJlgMoAkh/F22u4ap8IqkWfDyzKYhRy3FhgEDBwWxSfbe\r\n"
              "x5DzZuD0Fci5+GqZQPSL4nwGW8HPN0mAqKEu+FDqPzctIcw=");
    EXPECT_EQ(root->Clients()->DisplayMode(), cdmNameContact);
    ASSERT_EQ(root->ReportConfigs()->Count(), 1);
    EXPECT_EQ(root->ReportConfigs()->Items(0)->Data()->ReadInteger("Period", 0), 3);

    TZentavoInvoiceList* invoices = root->Invoices();
    ASSERT_EQ(invoices->Count(), 3);
    EXPECT_EQ(invoices->DefaultDuePeriod(), 30);
    EXPECT_EQ(invoices->GetInvoice(0)->Items()->GetItem(0)->Project(), web);
    EXPECT_EQ(invoices->GetInvoice(0)->PersistentClient()->Name(), "Shop Ltd (then)");
    TZentavoInvoice* legacy = invoices->GetInvoice(1);
    EXPECT_EQ(legacy->UID(), 4096);
    // For a paid invoice with no final date, the invoice date is taken.
    EXPECT_DOUBLE_EQ(legacy->FinalDate(), legacy->Date());          // paid without a final date
    EXPECT_EQ(legacy->InvoiceKind(), ptikNoActivities);              // "IncludeActivityPrices" False
    EXPECT_EQ(legacy->ClientNumber(), "000003");                     // "ClientName" made a client
    EXPECT_EQ(root->Clients()->GetClientByNumber("000003")->Address(), "Dam 1");
    EXPECT_EQ(legacy->Items()->GetItem(0)->TaskType(), ttBudget);
    EXPECT_DOUBLE_EQ(legacy->Items()->GetItem(0)->OriginalPrice(), 1000);
    TZentavoInvoice* unnumbered = invoices->GetInvoice(2);
    // An invoice read without a UID is given one, so the value is only required to be non-zero.
    EXPECT_NE(unnumbered->UID(), 0);
    EXPECT_EQ(unnumbered->Status(), isDraft);                        // out of range
    EXPECT_EQ(unnumbered->PersistentClient()->TaxNumber(), "NL001234567B01");  // live client copied

    EXPECT_TRUE(root->KeepDuration());  // "KeepOutTime" False
    EXPECT_EQ(root->PopupPosition(), dapCustom);
    EXPECT_EQ(root->PopupLeft(), 1200);
    EXPECT_EQ(root->TimePopupTop(), 200);
    EXPECT_EQ(root->CloudPassword(), "Secret pass 1");  // plain "CloudPassword"
    EXPECT_EQ(root->CloudConnectionMode(), cmDisconnectedByError);
}

TEST_F(DataFile, GoldenFileSavesAsExpectedInBothForms)
{
    Load(FileBytes("DataFile.xml"));
    // The saved tree must match DataFileSaved.xml exactly, so any change to names, order or number
    // formats shows up here.
    const std::unique_ptr<TTreeFilerNode> saved = Saved();
    const QByteArray expected = FileBytes("DataFileSaved.xml");
    EXPECT_EQ(XMLOf(*saved).toStdString(), expected.toStdString());

    // Binary: read back into a fresh model, which saves the same XML and the same binary bytes.
    const QByteArray binary = BinaryOf(*saved);
    // Resets the fixture so the binary form is read by a model that holds nothing of the first
    // load.
    TearDown();
    SetUp();
    root->ReadFromFiler(TreeOfBinary(binary).get());
    const std::unique_ptr<TTreeFilerNode> again = Saved();
    EXPECT_EQ(XMLOf(*again).toStdString(), expected.toStdString());
    // The second binary must equal the first, so binary output depends only on the model's values.
    EXPECT_EQ(BinaryOf(*again), binary);
}

// Loading the expected saved form and saving it again must give back the same bytes.
TEST_F(DataFile, SavedFileIsAFixedPoint)
{
    const QByteArray expected = FileBytes("DataFileSaved.xml");
    Load(expected);
    EXPECT_EQ(XMLOf(*Saved()).toStdString(), expected.toStdString());
}

TEST_F(DataFile, SavingOverAnEarlierTreeGivesTheSameFile)
{
    Load(FileBytes("DataFile.xml"));
    const std::unique_ptr<TTreeFilerNode> saved = Saved();
    // Kept as text because the tree itself is written into again below.
    const QByteArray once = XMLOf(*saved);
    // The program's save starts from a root that already holds values; a second save over the
    // first replaces every value in place instead of adding to it.
    root->WriteToFiler(saved.get());
    EXPECT_EQ(XMLOf(*saved).toStdString(), once.toStdString());

    // A tree that already holds values, one with a comment, stands in for a save that does not
    // start empty.
    auto started = TTreeFilerNode::Create();
    started->WriteString("ZTAVVersion", "1.0");
    started->WriteString("Currency", "old", "a comment");
    root->WriteToFiler(started.get());
    // Values already present keep their positions, and the rewritten value loses its comment.
    EXPECT_EQ(started->NodeByIndex(0)->Name(), "ZTAVVersion");
    EXPECT_EQ(started->NodeByIndex(1)->Name(), "Currency");
    EXPECT_EQ(started->ReadComment("Currency"), "");
    started->DeleteNode(0);
    EXPECT_EQ(started->ReadString("Currency", QString()), root->Currency());
    // Apart from the place of the value given beforehand, the same tree.
    started->FindNode("Currency")->Extract();
    saved->FindNode("Currency")->Extract();
    EXPECT_EQ(XMLOf(*started).toStdString(), XMLOf(*saved).toStdString());
}

// ---- the generated data file --------------------------------------------------------------------

TEST_F(DataFile, GeneratedFileRoundTripsThroughBothForms)
{
    // Years of use in small: every kind of value the generator writes, over several of the XML
    // reader's windows, quick enough under ASan.
    constexpr int ProjectCount = 20;
    // Twenty projects with 3000 entries in total.
    constexpr int ActivityCount = 3000;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString xmlFile = dir.filePath("ZentavoData.xml");
    const QString binaryFile = dir.filePath("ZentavoData.bin");
    const QString xmlAgainFile = dir.filePath("ZentavoDataAgain.xml");
    // The hash is set before GenerateZentavoData adds the entries to this root.
    root->SetUserHash(0x12345678);
    GenerateZentavoData(root, ProjectCount, ActivityCount);
    ASSERT_TRUE(Saved()->SaveToXML(xmlFile, false)) << TreeFilerLastError().toStdString();

    // The files as the program saves and loads them, each time into a fresh model.
    const auto loadFile = [this](const QString& file, bool binary) {
        TearDown();
        SetUp();
        auto tree = TTreeFilerNode::Create();
        ASSERT_TRUE(binary ? tree->LoadFromBinary(file) : tree->LoadFromXML(file)) << TreeFilerLastError().toStdString();
        root->ReadFromFiler(tree.get());
    };
    // The chain runs from the generated model to XML, to a fresh model, to binary, and to a fresh
    // model again, so the final model has passed through both forms.
    loadFile(xmlFile, false);
    ASSERT_TRUE(Saved()->SaveToBinary(binaryFile)) << TreeFilerLastError().toStdString();
    loadFile(binaryFile, true);

    ASSERT_EQ(root->Projects()->Count(), ProjectCount);
    int activities = 0;
    // Only the total over all projects is checked, whichever way the generator spreads the
    // entries.
    for (int i = 0; i < root->Projects()->Count(); ++i)
        activities += root->Projects()->GetProject(i)->Activities()->Count();
    EXPECT_EQ(activities, ActivityCount);
    const std::unique_ptr<TTreeFilerNode> again = Saved();
    ASSERT_TRUE(again->SaveToXML(xmlAgainFile, false)) << TreeFilerLastError().toStdString();
    const auto bytes = [](const QString& file) {
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
        return f.readAll();
    };
    const QByteArray xml = bytes(xmlFile);
    const QByteArray xmlAgain = bytes(xmlAgainFile);
    // A mismatch reports the first differing line with its context rather than dumping both files.
    EXPECT_TRUE(xmlAgain == xml) << FirstDifference(xml, xmlAgain);
    // The binary of the final model must equal the binary file written from the model that was
    // loaded from XML.
    EXPECT_TRUE(BinaryOf(*again) == bytes(binaryFile));
}

// Entries with a moment at half a second, over the whole calendar, last (and bill) the same
// whole seconds after a save and a load in either form as the calendar counts them before.
TEST_F(DataFile, HalfSecondMomentsKeepTheirDurationsInBothForms)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Whole seconds since 1970 of a moment in milliseconds since 1899-12-30, halves to the later
    // second on every date.
    const auto wholeSeconds = [](qint64 ms) {
        // 25569 days lie between 1899-12-30 and 1970-01-01. Adding 500 before floor division
        // rounds a half second up. Example: 1.5 s after 1970 gives 2000 and then 2; 1.5 s before
        // gives -1000 and then -1, the later second.
        const qint64 shifted = ms - qint64(25569) * 86400000 + 500;
        // C++ integer division truncates toward zero, so negative values are floored by hand.
        return shifted >= 0 ? shifted / 1000 : -((-shifted + 999) / 1000);
    };
    const auto moment = [](qint64 ms) {
        // Floors the day for moments before 1899-12-30, so rest always lies in 0 to 86399999.
        // Example: ms = -1 gives day = -1 and rest = 86399999, that is 23:59:59.999 on 1899-12-29.
        const qint64 day = ms >= 0 ? ms / 86400000 : -((-ms + 86399999) / 86400000);
        const qint64 rest = ms - day * 86400000;
        const QDate date = QDate(1899, 12, 30).addDays(day);
        return EncodeDateTime(date.year(), date.month(), date.day(), int(rest / 3600000), int(rest / 60000 % 60),
                              int(rest / 1000 % 60), int(rest % 1000));
    };
    // The fixed seed gives the same moments on every run.
    std::mt19937_64 random(500);
    // The range runs from 0001-01-02 to 9999-12-30. Adding at most ten hours and a half second
    // still ends within 9999-12-31, so every end remains a valid date.
    const qint64 firstSecond = (QDate(1, 1, 2).toJulianDay() - QDate(1899, 12, 30).toJulianDay()) * 86400;
    const qint64 modernSecond = (QDate(2020, 1, 1).toJulianDay() - QDate(1899, 12, 30).toJulianDay()) * 86400;
    const qint64 lastSecond = (QDate(9999, 12, 30).toJulianDay() - QDate(1899, 12, 30).toJulianDay()) * 86400;
    // The recent range covers ten 365-day years from 2020.
    std::uniform_int_distribution<qint64> anySecond(firstSecond, lastSecond), recentSecond(modernSecond, modernSecond + 10 * 365 * 86400);
    std::uniform_int_distribution<qint64> length(1, 36000);
    TZentavoProject* p = AddProject("Half seconds");
    QHash<qint64, qint64> lasts;
    int wrong = 0;
    constexpr int Count = 4000;
    for (int i = 0; i < Count; ++i) {
        // A start at .500 and an end at .000 or .500, mostly in these years as a timer makes them.
        const qint64 start = (i % 4 == 0 ? anySecond(random) : recentSecond(random)) * 1000 + 500;
        // Even i adds a half second, so the end falls on .000; odd i ends on .500. Example: a
        // start at 10.500 s lasting 3 s ends at 14.000 (even) or 13.500 (odd). Both round to 14
        // against 11, so the entry lasts 3 s.
        const qint64 end = start + length(random) * 1000 + (i % 2 ? 0 : 500);
        TZentavoActivity* a = p->Activities()->Add(true);
        a->SetStartTime(moment(start));
        a->SetEndTime(moment(end));
        // The expected length comes from rounding each end on its own, not the difference, and is
        // keyed by ID so entries can be found after the reload.
        lasts.insert(a->ID(), wholeSeconds(end) - wholeSeconds(start));
        // Mismatches are counted so that one total is reported instead of thousands of failures.
        if (DurationSeconds(a->Duration()) != lasts.value(a->ID()))
            ++wrong;
    }
    EXPECT_EQ(wrong, 0) << "of " << Count << " before saving";
    // Both files are written from the same model before the loop resets it.
    ASSERT_TRUE(Saved()->SaveToXML(dir.filePath("ZentavoData.xml"), false)) << TreeFilerLastError().toStdString();
    ASSERT_TRUE(Saved()->SaveToBinary(dir.filePath("ZentavoData.bin"))) << TreeFilerLastError().toStdString();
    for (const bool binary : {false, true}) {
        SCOPED_TRACE(binary ? "binary" : "XML");
        TearDown();
        SetUp();
        auto tree = TTreeFilerNode::Create();
        ASSERT_TRUE(binary ? tree->LoadFromBinary(dir.filePath("ZentavoData.bin"))
                           : tree->LoadFromXML(dir.filePath("ZentavoData.xml")));
        root->ReadFromFiler(tree.get());
        ASSERT_EQ(root->Projects()->Count(), 1);
        const TZentavoActivityList& read = *root->Projects()->GetProject(0)->Activities();
        ASSERT_EQ(read.Count(), Count);
        wrong = 0;
        for (const TZentavoActivity* a : read)
            if (DurationSeconds(a->Duration()) != lasts.value(a->ID(), -1))
                ++wrong;
        EXPECT_EQ(wrong, 0) << "of " << Count;
    }
}

// A save's tree with the entries filled in later, on another thread: the same file as one
// written at once, holding the entries as they were when the tree was begun, whatever the model
// does meanwhile (an edit, a running entry's end following the clock, an entry freed).
TEST_F(DataFile, EntriesWrittenLaterAreTheEntriesOfTheMomentTheTreeWasBegun)
{
    root->SetUserHash(0x12345678);
    GenerateZentavoData(root, 4, 200);
    TZentavoProject* project = root->Projects()->GetProject(1);
    TZentavoActivity* running = project->Activities()->Add(true);
    // A running entry, started an hour before the fixture's clock, whose end follows the clock.
    running->SetStartTime(clock - Hour);
    // The description is longer than the limit; both trees go through the same write, so the
    // comparison holds whatever the limit does.
    running->SetDescription(QString(MaxActivityDescription + 10, QLatin1Char('x')));
    root->SetActiveActivity(running);
    // The reference is written at once, before any of the changes below.
    const std::unique_ptr<TTreeFilerNode> direct = Saved();

    auto deferred = TTreeFilerNode::Create();
    // Only the work that is left is returned as a function, to be run later.
    std::function<void()> rest = root->WriteToFilerDeferred(deferred.get());
    // The tree holds the project values already; the entries are still to come.
    ASSERT_TRUE(deferred->FindNode("Projects")->FindNode("Project[1]"));
    EXPECT_EQ(deferred->FindNode("Projects")->FindNode("Project[1]")->FindNode("Activities")->NodeCount(), 0);
    // Written at once, nothing is deferred any more.
    EXPECT_EQ(TZentavoDeferredActivities::Current(), nullptr);

    // The clock moves and the model changes after the tree was begun: an edit, the running entry
    // stopped, and an entry deleted.
    Advance(600);
    project->Activities()->Items(0)->SetDescription(QStringLiteral("Edited after the tree was begun"));
    root->SetActiveActivity(nullptr);
    project->Activities()->Items(1)->Delete();
    // The remaining work runs on another thread and is joined at once.
    std::thread(rest).join();
    // Byte equality with the direct tree shows that none of the changes reached the deferred tree.
    EXPECT_TRUE(XMLOf(*deferred) == XMLOf(*direct)) << FirstDifference(XMLOf(*direct), XMLOf(*deferred));
}

// Storage asked for afresh is thousands of fresh pages for the main thread. The first save after
// a start takes the entries' values into storage made ready on a worker after the load; a timer
// started adds an entry, and the save after it still takes them into the storage of the save
// before, and so does the next one.
TEST_F(DataFile, SavesTakeTheValuesIntoStorageMadeReadyOrThatOfTheSaveBefore)
{
    root->SetUserHash(0x12345678);
    constexpr int Entries = 4000;
    GenerateZentavoData(root, 4, Entries);
    // Waits until spare storage for this many entries is ready, as after a load.
    TZentavoDeferredActivities::PrepareSpare(Entries).wait();
    // All trees share one memory object, so storage from one save is there for the next.
    auto memory = std::make_shared<TTreeFilerMemory>();
    std::unique_ptr<TTreeFilerNode> tree;
    std::function<void()> rest;
    // The main thread's part of a save, as the data file runs it.
    auto begin = [&] {
        tree = TTreeFilerNode::Create(memory);
        rest = root->WriteToFilerDeferred(tree.get());
        return tree->FindNode("Projects") != nullptr;
    };
    // Runs the entry writing off the main thread, then drops the function and the tree before the
    // next begin creates another over the same memory.
    auto finish = [&] {
        std::thread(rest).join();
        rest = nullptr;
        tree.reset();
    };
    // The values of 4000 entries take over 800 KB; the projects' own nodes a few KB.
    constexpr size_t Limit = 256 * 1024;
    EXPECT_TRUE(SucceedsWithinAllocation(Limit, begin)) << "the first save";
    ASSERT_TRUE(tree);
    finish();
    for (int start = 0; start < 4; ++start) {
        SCOPED_TRACE(start);
        // The project before runs on: the count grows by one with every start.
        root->Projects()->GetProject(start)->SetActive(true);
        Advance(120);
        EXPECT_TRUE(SucceedsWithinAllocation(Limit, begin));
        ASSERT_TRUE(tree);
        finish();
    }
    // Stops the running entry so the root is left without an active timer.
    root->SetActiveActivity(nullptr);
}

// ---- writing helpers ---------------------------------------------------------------------------

TEST(FilerWriter, NumberTextsAreTheStoredForms)
{
    // Includes signed zero, values just under and at 1e15, the smallest subnormal, the largest
    // double, both infinities and NaN.
    const double doubles[] = {0.0, -0.0, 1.0, -1.0, 59.0, 65.5, 0.1, 1.0 / 3, -2.75, 44286.5576388889,
                              44286.557638888888, 999999999999999.0, 1e15, -1e15, 123456789012345.6, 1e-5,
                              0.001, 5e-324, 1.7976931348623157e308, std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()};
    // Twice, and among many other values, so that remembered texts are checked as well.
    for (int round = 0; round < 2; ++round) {
        for (double d : doubles)
            EXPECT_EQ(FloatText(d).toStdString(), FloatToStoredText(d).toStdString()) << d;
        for (int i = 0; i < 2000; ++i) {
            // Spreads values over minute steps from day 40000. Example: i = 1 gives 7919 / 1440 +
            // 40000 ≈ 40005.4993. The largest product, under 16 million, fits an int.
            const double d = (i * 7919 % 100000) / 1440.0 + 40000;
            // ASSERT stops the loop at the first mismatch instead of reporting thousands.
            ASSERT_EQ(FloatText(d).toStdString(), FloatToStoredText(d).toStdString()) << d;
        }
    }
    const qint64 integers[] = {0, 1, -1, -16, -17, 255, 256, 1000000, std::numeric_limits<qint64>::min(),
                               std::numeric_limits<qint64>::max()};
    for (qint64 v : integers)
        EXPECT_EQ(IntegerText(v).toStdString(), QString::number(v).toStdString()) << v;

    // Cast to quint64, negative identifiers are compared in their unsigned 64-bit form.
    const qint64 identifiers[] = {0, 0x1A, 0x12345678, 0x123456789, -1, std::numeric_limits<qint64>::min()};
    for (qint64 v : identifiers)
        EXPECT_EQ(IdentifierText(v).toStdString(), ("$" + IntToHex(quint64(v), 8)).toStdString()) << v;
}

TEST(FilerWriter, WritesAsWriteStringDoes)
{
    // A node with values: each value replaced where it is, its comment cleared.
    auto expected = TTreeFilerNode::Create();
    auto written = TTreeFilerNode::Create();
    // Both trees start alike: old values, one comment, and a fixed order.
    for (TTreeFilerNode* n : {expected.get(), written.get()}) {
        n->WriteString("A", "old", "comment");
        n->WriteString("Keep", "kept");
        n->WriteInteger("B", 7);
    }
    // The expected tree is built with the node's own write calls, the other with TFilerWriter;
    // equal XML shows the writer replaces values in place and clears comments in the same way.
    expected->WriteDouble("B", 2.5);
    expected->WriteString("A", "new\r\nline");
    expected->WriteBool("C", true);
    expected->Node("Sub")->WriteInteger("X", 300);
    TFilerWriter w(written.get());
    w.Double("B", 2.5);
    w.String("A", "new\r\nline");
    w.Bool("C", true);
    // A temporary writer over the child node returned by w.Node.
    TFilerWriter(w.Node("Sub")).Integer("X", 300);
    EXPECT_EQ(XMLOf(*written).toStdString(), XMLOf(*expected).toStdString());

    // A new node: the values in the order written.
    auto fresh = TTreeFilerNode::Create();
    TFilerWriter f(fresh.get());
    f.String("Name", "x");
    f.Integer("Count", -3);
    f.Bool("Done", false);
    ASSERT_EQ(fresh->NodeCount(), 3);
    EXPECT_EQ(fresh->NodeByIndex(1)->Name(), "Count");
    EXPECT_EQ(fresh->ReadInteger("Count", 0), -3);
    // A false bool is stored as the text "False".
    EXPECT_EQ(fresh->ReadString("Done", QString()), "False");
}

// ---- legacy values and defaults --------------------------------------------------------------

TEST_F(DataFile, EmptyRootTakesTheDocumentedDefaults)
{
    // These values are first set away from their defaults, so the load must reset them rather than
    // leave them.
    root->SetShowPrices(true);
    root->SetDefaultDuration(5);
    root->SetBackupInterval(pbiNone);
    LoadValues("<User>$12345678</User>");
    EXPECT_FALSE(root->ShowPrices());
    EXPECT_EQ(root->DefaultDuration(), 60);
    EXPECT_EQ(root->BackupInterval(), pbiDay);
    EXPECT_EQ(root->PopupPosition(), dapBottomRight);
    EXPECT_EQ(root->InactiveTimerColor(), TColor(0xF5F5F5));
    EXPECT_FALSE(root->KeepDuration());
    EXPECT_EQ(root->CloudConnectionMode(), cmNoCloud);
    // The constructor's statuses are replaced, then the repair gives each type a default.
    ASSERT_EQ(root->Statuses()->Count(), 2);
    EXPECT_EQ(root->Statuses()->GetDefaultStatusName(ptsOpen), "Open");
    EXPECT_EQ(root->Statuses()->GetDefaultStatusName(ptsClosed), "Closed");
}

TEST_F(DataFile, LegacyRootValues)
{
    struct Case
    {
        const char* values;
        bool keepDuration;
        TZentavoConnectionMode mode;
    };
    // KeepOutTime True reads as KeepDuration false, but an explicit KeepDuration wins over it. An
    // email with a password connects. CloudConnectionAllowed False turns that into a disconnection
    // by error, and an explicit mode 1 into a plain disconnection. Without a password there is no
    // cloud, whatever else is set.
    const Case cases[] = {
        {"<CloudEmail>a@b.c</CloudEmail><CloudConnectionAllowed>True</CloudConnectionAllowed>", false, cmNoCloud},
        {"<KeepOutTime>True</KeepOutTime>", false, cmNoCloud},
        {"<KeepOutTime>False</KeepOutTime><KeepDuration>False</KeepDuration>", false, cmNoCloud},
        {"<CloudEmail>a@b.c</CloudEmail><CloudPassword>pw</CloudPassword>", false, cmConnected},
        {"<CloudEmail>a@b.c</CloudEmail><CloudPassword>pw</CloudPassword>"
         "<CloudConnectionAllowed>False</CloudConnectionAllowed>", false, cmDisconnectedByError},
        {"<CloudEmail>a@b.c</CloudEmail><CloudPassword>pw</CloudPassword>"
         "<CloudConnectionMode>1</CloudConnectionMode>", false, cmDisconnected},
    };
    // All cases load into the same root one after another, so no value may carry over from the
    // previous case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.values);
        LoadValues(c.values);
        EXPECT_EQ(root->KeepDuration(), c.keepDuration);
        EXPECT_EQ(root->CloudConnectionMode(), c.mode);
    }
}

TEST_F(DataFile, UserHashBelowTheMinimumOrMissingIsRenewed)
{
    // A hash below 0x100000 is replaced by a drawn one, while the hex Last value is kept.
    LoadValues("<User>$00001234</User><Last>$0010</Last>");
    EXPECT_GE(root->UserHash(), 0x100000u);
    EXPECT_EQ(root->LastID(), 0x10u);
    const quint32 drawn = root->UserHash();
    // Last in decimal, without a "$", is read as well; a missing User draws a hash again,
    // different from the earlier draw.
    LoadValues("<Last>17</Last>");
    EXPECT_NE(root->UserHash(), drawn);
    EXPECT_EQ(root->LastID(), 17u);
}

TEST_F(DataFile, DamagedIdentifiersEndTheReading)
{
    // Text that is neither "$" hex nor decimal, at root, entry or invoice level, throws
    // EConvertError instead of being read as zero.
    for (const char* values : {"<User>12ab</User>", "<User>$12345678</User><Last>x</Last>",
                               "<User>$12345678</User><Projects><NODE Name=\"Project[0]\"><Activities>"
                               "<NODE Name=\"Activity[0]\"><ID>$12G</ID></NODE></Activities></NODE></Projects>",
                               "<User>$12345678</User><Invoices><NODE Name=\"Invoice[0]\"><UID>1e5</UID></NODE></Invoices>"}) {
        SCOPED_TRACE(values);
        EXPECT_THROW(LoadValues(values), EConvertError);
    }
}

TEST_F(DataFile, PopupPositionOnlyCustomReadsTheBounds)
{
    // A raw pointer is kept after ownership passes to root, to see what root told the window; it
    // is valid while root holds it.
    auto* window = new FakeFloatingWindow;
    root->SetFloatingWindow(std::unique_ptr<IZentavoFloatingWindow>(window));
    // Position 4 is custom; its bounds are read, and a missing Top gives 0.
    LoadValues("<PopupPosition>4</PopupPosition><Popup><Left>50</Left></Popup>");
    EXPECT_EQ(root->PopupLeft(), 50);
    EXPECT_EQ(root->PopupTop(), 0);
    EXPECT_EQ(window->position, dapCustom);
    EXPECT_TRUE(window->canMove);

    // A preset position leaves the earlier bounds alone, so Left stays 50.
    LoadValues("<PopupPosition>1</PopupPosition><Popup><Left>70</Left><Top>80</Top></Popup>");
    EXPECT_EQ(root->PopupLeft(), 50);
    EXPECT_EQ(window->position, dapTopRight);
    EXPECT_FALSE(window->canMove);

    // Only a custom position writes the bounds; the subtree is always there.
    const auto saved = Saved();
    EXPECT_EQ(saved->FindNode("Popup")->NodeCount(), 0);
}

TEST_F(DataFile, TimePopupKeepsItsPositionWithoutLeft)
{
    // Left alone moves the left edge; Top keeps -1.
    LoadValues("<TimePopup><Left>10</Left></TimePopup>");
    EXPECT_EQ(root->TimePopupLeft(), 10);
    EXPECT_EQ(root->TimePopupTop(), -1);
    // Top without Left is ignored, and both values stay as before.
    LoadValues("<TimePopup><Top>99</Top></TimePopup>");
    EXPECT_EQ(root->TimePopupLeft(), 10);
    EXPECT_EQ(root->TimePopupTop(), -1);
}

TEST_F(DataFile, ProjectTasksComeBeforeActivitiesWhateverTheNodeOrder)
{
    // Activities first in the file: the price and the task name still come from the own tasks.
    LoadValues("<User>$12345678</User><Tasks><NODE Name=\"Task[0]\"><Name>Work</Name><Price>59</Price></NODE></Tasks>"
               "<Projects><NODE Name=\"Project[0]\"><Activities><NODE Name=\"Activity[0]\"><ID>$1</ID>"
               "<TaskName>design</TaskName></NODE><NODE Name=\"Activity[1]\"><ID>$2</ID><TaskName>Work</TaskName>"
               "</NODE></Activities><ProjectTasks><NODE Name=\"Task[0]\"><Name>Design</Name><Price>80</Price></NODE>"
               "</ProjectTasks></NODE></Projects>");
    EXPECT_DOUBLE_EQ(Entry(0, 0)->Price(), 80);
    EXPECT_EQ(Entry(0, 0)->TaskName(), "Design");
    // Not among the project's tasks: no price, although the global list knows "Work".
    EXPECT_DOUBLE_EQ(Entry(0, 1)->Price(), 0);
}

TEST_F(DataFile, BudgetValuesBecomeABudgetActivity)
{
    struct Case
    {
        const char* values;
        double hours;
        double price;
    };
    // The third case stores 300 over 2 hours as a price of 150, so the price is per hour.
    const Case cases[] = {{"<BudgetHours>4</BudgetHours>", 4, 0},
                          {"<BudgetPrice>300</BudgetPrice>", 0, 300},
                          {"<BudgetHours>2</BudgetHours><BudgetPrice>300</BudgetPrice>", 2, 150}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.values);
        LoadValues(QStringLiteral("<User>$12345678</User><Projects><NODE Name=\"Project[0]\">%1</NODE></Projects>")
                       .arg(c.values));
        ASSERT_EQ(root->Projects()->GetProject(0)->Activities()->Count(), 1);
        EXPECT_NEAR(Entry(0, 0)->DurationHours(), c.hours, 1e-9);
        EXPECT_DOUBLE_EQ(Entry(0, 0)->Price(), c.price);
        EXPECT_EQ(Entry(0, 0)->Status(), root->Statuses()->GetDefaultStatusName(ptsOpen));
        // The legacy BudgetHours value is not written back once it has become an entry.
        EXPECT_EQ(Saved()->FindNode("Projects")->NodeByIndex(0)->FindNode("BudgetHours"), nullptr);
    }
    // Zero hours with a negative price make no budget entry.
    LoadValues("<User>$12345678</User><Projects><NODE Name=\"Project[0]\"><BudgetHours>0</BudgetHours>"
               "<BudgetPrice>-5</BudgetPrice></NODE></Projects>");
    EXPECT_EQ(root->Projects()->GetProject(0)->Activities()->Count(), 0);
}

// ---- damaged files ---------------------------------------------------------------------------

TEST_F(DataFile, EnumerationsOutOfRangeTakeTheDefault)
{
    LoadValues("<User>$12345678</User><PopupPosition>21</PopupPosition><ReportPeriod>-1</ReportPeriod>"
               "<SortMode>3</SortMode><BackupInterval>5</BackupInterval><CloudConnectionMode>4</CloudConnectionMode>"
               "<Tasks><NODE Name=\"Task[0]\"><Name>T</Name><TaskType>3</TaskType></NODE></Tasks>"
               "<Status><NODE Name=\"Status[0]\"><Name>S</Name><StatusType>2</StatusType></NODE></Status>"
               "<Clients><DisplayMode>4</DisplayMode></Clients>"
               "<Projects><NODE Name=\"Project[0]\"><Activities><NODE Name=\"Activity[0]\"><ID>$1</ID>"
               "<Modified>9</Modified><TaskType>-2</TaskType><StatusType>5</StatusType></NODE>"
               "</Activities></NODE></Projects>");
    EXPECT_EQ(root->PopupPosition(), dapBottomRight);
    EXPECT_EQ(root->ReportPeriod(), ptpNone);
    EXPECT_EQ(root->SortMode(), smNone);
    EXPECT_EQ(root->BackupInterval(), pbiDay);
    EXPECT_EQ(root->CloudConnectionMode(), cmNoCloud);
    EXPECT_EQ(root->Tasks()->GetTask(0)->TaskType(), ttStandard);
    EXPECT_EQ(root->Statuses()->GetStatus(0)->StatusType(), ptsOpen);
    EXPECT_EQ(root->Clients()->DisplayMode(), cdmNumberName);
    EXPECT_EQ(Entry(0, 0)->Modified(), msUnchanged);
    EXPECT_EQ(Entry(0, 0)->TaskType(), ttStandard);
    EXPECT_EQ(Entry(0, 0)->StatusType(), ptsOpen);
}

TEST_F(DataFile, HostileIndexesMakeNoPhantomRecords)
{
    // Project nodes with a huge index, a duplicate, zero padding, a negative index, one beyond 32
    // bits, and a different list name.
    auto tree = TreeOfXML("<?xml version=\"1.0\"?><NODE><User>$12345678</User><Projects>"
                          "<NODE Name=\"Project[999999999]\"><Name>Far</Name></NODE>"
                          "<NODE Name=\"Project[2]\"><Name>Two</Name></NODE>"
                          "<NODE Name=\"Project[0]\"><Name>Zero</Name></NODE>"
                          "<NODE Name=\"Project[2]\"><Name>Two again</Name></NODE>"
                          "<NODE Name=\"Project[02]\"><Name>Padded</Name></NODE>"
                          "<NODE Name=\"Project[-1]\"><Name>Negative</Name></NODE>"
                          "<NODE Name=\"Project[99999999999]\"><Name>Huge</Name></NODE>"
                          "<NODE Name=\"Projects[1]\"><Name>Other list</Name></NODE>"
                          "</Projects><Clients><NODE Name=\"Client[5]\"><Name>Only</Name></NODE></Clients></NODE>");
    // Counted before reading, to show below that reading adds no nodes.
    const int children = tree->FindNode("Projects")->NodeCount();
    root->ReadFromFiler(tree.get());
    // Only Zero, the later of the two index-2 nodes and index 999999999 are kept, in index order
    // and without gaps; the other nodes are skipped.
    ASSERT_EQ(root->Projects()->Count(), 3);
    EXPECT_EQ(root->Projects()->GetProject(0)->Name(), "Zero");
    EXPECT_EQ(root->Projects()->GetProject(1)->Name(), "Two again");
    EXPECT_EQ(root->Projects()->GetProject(2)->Name(), "Far");
    ASSERT_EQ(root->Clients()->Count(), 1);
    EXPECT_EQ(root->Clients()->GetClient(0)->Name(), "Only");
    // Reading leaves the tree as it was.
    EXPECT_EQ(tree->FindNode("Projects")->NodeCount(), children);
    EXPECT_EQ(tree->FindNode("Tasks"), nullptr);

    // Written back without gaps.
    const auto saved = Saved();
    const TTreeFilerNode* projects = saved->FindNode("Projects");
    ASSERT_EQ(projects->NodeCount(), 3);
    // Written back as Project[0] to Project[2].
    EXPECT_EQ(projects->NodeByIndex(2)->Name(), "Project[2]");
}

TEST_F(DataFile, ClientInformationIsKeptAsStored)
{
    // Not base64, not compressed: neither read nor changed, only carried.
    const QString information = QString(70000, QLatin1Char('x')) + "\r\n%s%d";
    TZentavoClient* client = root->Clients()->AddNew();
    client->SetInformation(information);
    const auto saved = Saved();
    // Another load first, so the saved tree is read into a root that has just been replaced.
    LoadValues("<User>$1</User>");
    root->ReadFromFiler(saved.get());
    ASSERT_EQ(root->Clients()->Count(), 1);
    EXPECT_EQ(root->Clients()->GetClient(0)->Information(), information);
}

TEST_F(DataFile, ReportSetUpsCarryTheirWholeTree)
{
    root->SetUserHash(0x12345678);
    TZentavoReportConfig* config = root->ReportConfigs()->Add();
    config->SetName("Weekly");
    config->Data()->Node("Grid")->WriteString("Columns", "A;B");
    config->Data()->WriteInteger("Period", 2);
    const QByteArray xml = XMLOf(*Saved());
    Load(xml);
    ASSERT_EQ(root->ReportConfigs()->Count(), 1);
    // The lookup by name ignores case: "weekly" finds "Weekly".
    EXPECT_EQ(root->ReportConfigs()->GetByName("weekly"), root->ReportConfigs()->Items(0));
    EXPECT_EQ(root->ReportConfigs()->Items(0)->Data()->FindNode("Grid")->ReadString("Columns", ""), "A;B");
    // The whole subtree, nested Grid node included, saves back to the same bytes.
    EXPECT_EQ(XMLOf(*Saved()).toStdString(), xml.toStdString());
}

// ---- the stored password ---------------------------------------------------------------------

TEST_F(DataFile, ClearPasswordNeverReachesTheFile)
{
    root->SetCloudEmail("ann@example.com");
    root->SetCloudPassword("Pässwort geheim");
    const auto saved = Saved();
    const QByteArray xml = XMLOf(*saved);
    // The clear password appears neither in the XML nor as a CloudPassword node; only CloudHash
    // holds it.
    EXPECT_FALSE(xml.contains("geheim"));
    EXPECT_FALSE(saved->FindNode("CloudPassword"));
    EXPECT_FALSE(BinaryOf(*saved).contains("geheim"));  // compressed, yet: nothing to find
    EXPECT_FALSE(TreeOfBinary(BinaryOf(*saved))->ReadString("CloudHash", "").contains("geheim"));

    // Cleared, then restored only by decrypting the stored form on load.
    root->SetCloudPassword(QString());
    Load(xml);
    EXPECT_EQ(root->CloudPassword(), "Pässwort geheim");
    EXPECT_EQ(root->CloudConnectionMode(), cmNoCloud);  // as stored
}

// What a synchronisation learned and the window has not shown yet (the service's messages, a
// timer stopped when access ended) is read back after a crash; a damaged file gives back no more
// than the bounds.
TEST_F(DataFile, CloudMessagesAndAStopAtAccessLossAreKept)
{
    TZentavoProject* p = root->Projects()->Add();
    p->SetName("Shared");
    p->SetdbID(42);
    p->SetCloudOptions(coReadWrite);
    p->SetActive(true);
    // An active shared project records the moment its timer stopped when access was lost.
    ASSERT_TRUE(p->WriteAccessLost());
    const TDateTime stopped = p->StoppedOnAccessLoss();
    ASSERT_NE(stopped, 0);
    // Arguments are kind, ID, time and text, as the reads below check.
    root->CloudMessages()->Add(3, 42, 46000.5, "You were removed from the project Shared");
    root->CloudMessages()->Add(1, 43, 46000.75, "You were added to the project Shed");
    const QByteArray xml = XMLOf(*Saved());
    root->CloudMessages()->Clear();
    Load(xml);
    p = root->Projects()->GetByID(42);
    ASSERT_NE(p, nullptr);
    // After the load the timer stays stopped; the stop moment and its text come back from the
    // file.
    EXPECT_EQ(root->ActiveActivity(), nullptr);
    EXPECT_DOUBLE_EQ(p->StoppedOnAccessLoss(), stopped);
    EXPECT_TRUE(p->StoppedOnAccessLossText().endsWith("when write access ended"));
    ASSERT_EQ(root->CloudMessages()->Count(), 2);
    EXPECT_EQ(root->CloudMessages()->Items(0)->Kind, 3);
    EXPECT_EQ(root->CloudMessages()->Items(0)->ID, 42);
    EXPECT_DOUBLE_EQ(root->CloudMessages()->Items(0)->Time, 46000.5);
    EXPECT_EQ(root->CloudMessages()->Items(1)->Text, "You were added to the project Shed");
    // Shown, they leave the file.
    root->CloudMessages()->Clear();
    EXPECT_FALSE(Saved()->FindNode("CloudMessages"));

    QString many;
    // Makes one message more than the maximum, the first with a text ten characters too long; the
    // load keeps the maximum count and cuts that text to the limit.
    for (int i = 0; i <= MaxStoredCloudMessages; ++i)
        many += QString("<NODE Name=\"Message[%1]\"><Kind>1</Kind><Text>%2</Text></NODE>")
                    .arg(i)
                    .arg(i == 0 ? QString(MaxStoredCloudMessageText + 10, QChar('x')) : QString("t"));
    LoadValues("<Projects/><CloudMessages>" + many + "</CloudMessages>");
    ASSERT_EQ(root->CloudMessages()->Count(), MaxStoredCloudMessages);
    EXPECT_EQ(root->CloudMessages()->Items(0)->Text.size(), MaxStoredCloudMessageText);
}

TEST(StoredPassword, EncryptsToWholeBlocksAndBack)
{
    SetStoredPasswordCipher(TStoredPasswordCipher::Defaults());
    struct Case
    {
        QString text;
        int hexDigits;
    };
    // 32 hex digits make one 16-byte block. Exactly 16 bytes still fit one block, 17 need two, and
    // the empty text gives no digits.
    const Case cases[] = {{"", 0},
                          {"a", 32},
                          {"0123456789abcdef", 32},
                          {"0123456789abcdefg", 64},
                          {QString::fromUtf8("Zürich-€-密码"), 64}};  // 18 UTF-8 bytes
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const QString hex = EncryptString(c.text);
        EXPECT_EQ(hex.size(), c.hexDigits);
        // The hex is written in uppercase.
        EXPECT_EQ(hex, hex.toUpper());
        EXPECT_EQ(DecryptString(hex), c.text);
    }
    // Blanks at the ends go with the padding.
    EXPECT_EQ(DecryptString(EncryptString("  pw  ")), "pw");
    ResetStoredPasswordCipher();
}

TEST(StoredPassword, DamagedStoredFormsGiveAnEmptyText)
{
    SetStoredPasswordCipher(TStoredPasswordCipher::Defaults());
    const QString good = EncryptString("secret");
    // A truncated form, an extra digit, a non-hex letter, a non-ASCII character, and 10000 blocks
    // of 'A' all decrypt to an empty text.
    for (const QString& bad : {good.left(31), good + "0", QString(good).replace(0, 1, "G"), QString(good).replace(3, 1, QChar(0x20AC)),
                               QString(10000 * 32, QLatin1Char('A'))}) {
        SCOPED_TRACE(bad.left(40).toStdString());
        EXPECT_EQ(DecryptString(bad), QString());
    }
    // Lowercase hex is accepted.
    EXPECT_EQ(DecryptString(good.toLower()), "secret");
    ResetStoredPasswordCipher();
}

TEST(StoredPassword, KeyAndVectorAreSettings)
{
    QTemporaryDir dir;
    // All folders are placed in the temporary directory, so the settings file is written there.
    TFolderEnvironment env;
    env.ProgramFileName = dir.path() + "/usr/bin/Zentavo";
    env.InstallPrefixes = {dir.path() + "/usr"};
    env.AppDataFolder = dir.path() + "/config";
    env.DocumentsFolder = dir.path() + "/docs";
    SetFolderEnvironment(env);

    // Without settings: the built-in defaults.
    ResetStoredPasswordCipher();
    const QString byDefault = EncryptString("secret");
    EXPECT_EQ(StoredPasswordCipher().Key, TStoredPasswordCipher::Defaults().Key);

    // settings.xml gives another key and vector.
    TTreeFilerNode settings;
    // A key of 32 hex characters and a 16-character vector.
    settings.WriteString("StoredPasswordKey", "00112233445566778899aabbccddeeff");
    settings.WriteString("StoredPasswordVector", "1234567890123456");
    ASSERT_TRUE(settings.SaveToXML(GetSettingsFileName(), false));
    ResetStoredPasswordCipher();
    EXPECT_EQ(StoredPasswordCipher().Key, QByteArray("00112233445566778899aabbccddeeff"));
    const QString bySettings = EncryptString("secret");
    EXPECT_NE(bySettings, byDefault);
    EXPECT_EQ(DecryptString(bySettings), "secret");
    // A form made with the default key no longer decrypts to the same text.
    EXPECT_NE(DecryptString(byDefault), "secret");

    // A key of the wrong form is not used.
    settings.WriteString("StoredPasswordKey", "short");
    ASSERT_TRUE(settings.SaveToXML(GetSettingsFileName(), false));
    ResetStoredPasswordCipher();
    EXPECT_EQ(EncryptString("secret"), byDefault);
    SetStoredPasswordCipher({"XYZ", "1"});
    EXPECT_EQ(EncryptString("secret"), byDefault);

    // Cipher and folders are reset so later tests start from the defaults.
    ResetStoredPasswordCipher();
    ResetFolderEnvironment();
}
