// The identifier counter reserves in blocks whose ceiling is on disk before any identifier of the
// block is given out, so a copy that crashed after uploading never gives those identifiers again.

#include "RootFixture.h"

#include "model/IDReservationFile.h"
#include "storage/TreeFiler.h"

#include <QFile>
#include <QSet>
#include <QTemporaryDir>

namespace {

// Each test gets a fresh temporary directory and a reservation file inside it. The root's
// identifier store reads that file directly and writes through a wrapper that counts writes and
// can be made to fail.
class IDReservationTest : public RootTest
{
protected:
    void SetUp() override
    {
        RootTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        // The file name must be set before attaching, because the store's lambdas read it through
        // this pointer on every call.
        file = IDReservation::FileNameIn(dir.path());
        Attach(root);
    }

    void Attach(TZentavo* Root)
    {
        // The path comes from a callback, so it is looked up again on each read or write rather
        // than fixed when the store is attached.
        TZentavoIDStore disk = IDReservation::FileStore([this] { return file; });
        TZentavoIDStore store;
        store.Read = disk.Read;
        // The wrapper keeps its own copy of the disk writer. When failWrites is set it returns
        // false without calling that writer, so nothing reaches the file, but the attempt is still
        // counted.
        store.Write = [this, write = disk.Write](quint32 Ceiling) {
            ++writes;
            return failWrites ? false : write(Ceiling);
        };
        Root->SetIDStore(store);
    }

    // Reads back the ceiling as the file now holds it: nullopt when the file is missing or its
    // text does not parse.
    std::optional<quint32> OnDisk() const
    {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            return std::nullopt;
        return IDReservation::ParseCeiling(f.readAll());
    }

    // Keeps the low 32 bits of an identifier; the high half holds the user hash. Example:
    // Low(0x1111222200000201) is 0x201.
    static quint32 Low(qint64 ID) { return quint32(quint64(ID)); }

    QTemporaryDir dir;
    QString file;
    int writes = 0;
    bool failWrites = false;
};

TEST_F(IDReservationTest, CeilingTexts)
{
    struct Case
    {
        QByteArray bytes;
        std::optional<quint32> ceiling;
    };
    // A ceiling is one '$' followed by hex that fits in 32 bits, with surrounding whitespace
    // allowed. A second value, a sign, a missing '$', no digits or non-hex digits all fail.
    const Case cases[] = {
        {"$000001FF\n", 0x1FF},  {"$FFFFFFFF", 0xFFFFFFFF}, {"  $10 \n", 0x10}, {"$1FFFFFFFF", std::nullopt},
        {"", std::nullopt},      {"$", std::nullopt},       {"1FF", std::nullopt}, {"$12\n$34", std::nullopt},
        {"$-1", std::nullopt},   {"$zz", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes.toStdString());
        EXPECT_EQ(IDReservation::ParseCeiling(c.bytes), c.ceiling);
    }
    EXPECT_EQ(IDReservation::CeilingText(0x1FF), "$000001FF\n");
    EXPECT_EQ(IDReservation::ParseCeiling(IDReservation::CeilingText(0xFFFFFFFF)), 0xFFFFFFFFu);
}

TEST_F(IDReservationTest, EveryIdentifierIsOnDiskBeforeItIsGivenOut)
{
    root->SetUserHash(0x12345678);
    // 0xFFFFFF00 lets the low half wrap to 0 partway through. Taking the ceiling minus the
    // identifier in quint32 keeps the distance right across that wrap.
    root->SetLastID(0xFFFFFF00);  // the blocks cross the counter's wrap
    for (int i = 0; i < 600; ++i) {
        const qint64 id = root->GenerateID();
        EXPECT_EQ(quint64(id) >> 32, 0x12345678u);
        const std::optional<quint32> ceiling = OnDisk();
        ASSERT_TRUE(ceiling) << i;
        // Within the reserved block: the distance from the identifier up to the ceiling.
        EXPECT_LT(quint32(*ceiling - Low(id)), 256u) << i;
    }
    EXPECT_EQ(writes, 3) << "one durable write per block, not per identifier";
}

TEST_F(IDReservationTest, AfterACrashTheNextIdentifiersAreNew)
{
    root->SetUserHash(0x2468ACE0);
    root->SetLastID(40);
    AddProject("Shared");
    // The state as last saved.
    TTreeFilerNode saved;
    root->WriteToFiler(&saved);

    struct Case
    {
        const char* name;
        int sent;  // identifiers given out and uploaded after the save
    };
    // The counts are none, within the first block, exactly one block of 256, and into a second
    // block.
    const Case cases[] = {{"none", 0}, {"one", 1}, {"a whole block", 256}, {"past a block", 300}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the file gives each case the same start, since the saved tree alone restores a
        // last ID of 40.
        QFile::remove(file);
        FreeZentavo();
        root = GetZentavo();
        Attach(root);
        TTreeFilerNode start;
        saved.AssignTo(&start);
        root->ReadFromFiler(&start);
        QSet<qint64> uploaded;
        for (int i = 0; i < c.sent; ++i)
            uploaded.insert(root->GenerateID());

        // The program is killed: nothing is saved, the next start reads the same file.
        FreeZentavo();
        root = GetZentavo();
        Attach(root);
        TTreeFilerNode again;
        saved.AssignTo(&again);
        // The restart reads the same saved tree, so only the ceiling on disk keeps it from
        // repeating the uploaded identifiers.
        root->ReadFromFiler(&again);
        EXPECT_EQ(root->UserHash(), 0x2468ACE0u);
        for (int i = 0; i < 300; ++i) {
            const qint64 id = root->GenerateID();
            EXPECT_FALSE(uploaded.contains(id)) << Low(id);
        }
    }
}

TEST_F(IDReservationTest, AFailedWriteStillGivesAnIdentifierAndTriesAgain)
{
    root->SetUserHash(0x13572468);
    root->SetLastID(5);
    failWrites = true;
    // With writes failing, each call still returns the next number and tries the write again: two
    // calls make two attempts and leave no file.
    EXPECT_EQ(Low(root->GenerateID()), 6u);
    EXPECT_EQ(Low(root->GenerateID()), 7u);
    EXPECT_EQ(writes, 2);
    EXPECT_FALSE(OnDisk());
    failWrites = false;
    EXPECT_EQ(Low(root->GenerateID()), 8u);
    // The ceiling written is 263: the counter before this call, 7, plus a block of 256.
    EXPECT_EQ(OnDisk(), 7u + 256u);
}

TEST_F(IDReservationTest, IdentifiersOfThisUserInAnAnswerMoveTheCounter)
{
    root->SetUserHash(0x11112222);
    root->SetLastID(100);
    struct Case
    {
        const char* name;
        quint64 seen;
        quint32 next;  // the low half of the next identifier
    };
    // Only an identifier with this user's hash moves the counter, and only when its low half is
    // higher. 0x200 gives 0x201 next; 0x50 leaves the counter, giving 0x202; another user's 0x9000
    // gives 0x203.
    const Case cases[] = {
        {"higher, this user", 0x1111222200000200ull, 0x201},
        {"lower, this user", 0x1111222200000050ull, 0x202},
        {"higher, another user", 0x3333444400009000ull, 0x203},
        {"far ahead", 0x1111222200100000ull, 0x100001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        root->NoteIDInUse(qint64(c.seen));
        const qint64 id = root->GenerateID();
        EXPECT_EQ(Low(id), c.next);
        // The moved counter is reserved before it is used.
        ASSERT_TRUE(OnDisk());
        EXPECT_LT(quint32(*OnDisk() - Low(id)), 256u);
    }
}

TEST_F(IDReservationTest, WithoutAStoreTheCounterCountsInMemory)
{
    // An empty store has no reader or writer, so the counter advances in memory only and no file
    // is created.
    root->SetIDStore({});
    root->SetLastID(9);
    EXPECT_EQ(Low(root->GenerateID()), 10u);
    EXPECT_FALSE(QFile::exists(file));
}

}  // namespace
