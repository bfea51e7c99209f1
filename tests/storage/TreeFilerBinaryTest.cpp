/*
 * Checks the binary file form of TTreeFilerNode trees. The form is a zlib stream of records, each
 * holding a "<>" marker, a name, a comment, a value count, the values and a child count, with the
 * children's records following. Helpers inflate and deflate with zlib directly and build record
 * streams by hand in little-endian UTF-16, so tests can compare a save byte for byte with a stored
 * golden file and feed the loader truncated, damaged or oversized input. Other tests round-trip
 * trees through buffers and files, and check that data written by zlib at other levels is read.
 */
#include "storage/TreeFiler.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <zlib.h>

namespace {

// ZENTAVO_TEST_DATA is supplied by the build; the golden record file lives below it.
const QString kDataDir = QStringLiteral(ZENTAVO_TEST_DATA "/storage/");

// Inflates a whole zlib stream in 64 KiB steps. The loop runs while inflate reports progress.
// Anything other than a clean Z_STREAM_END at the end fails the calling test, but the bytes
// inflated so far are still returned.
QByteArray Inflate(const QByteArray& data)
{
    z_stream z{};
    EXPECT_EQ(inflateInit(&z), Z_OK);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    z.avail_in = uInt(data.size());
    QByteArray out;
    char buf[65536];
    int rc;
    do {
        z.next_out = reinterpret_cast<Bytef*>(buf);
        z.avail_out = sizeof(buf);
        rc = inflate(&z, Z_NO_FLUSH);
        out.append(buf, int(sizeof(buf) - z.avail_out));
    } while (rc == Z_OK);
    EXPECT_EQ(rc, Z_STREAM_END);
    inflateEnd(&z);
    return out;
}

// Compresses at zlib's default level. The output is sized with compressBound first and then shrunk
// to the length compress reports.
QByteArray Deflate(const QByteArray& data)
{
    uLongf len = compressBound(uLong(data.size()));
    QByteArray out(qsizetype(len), '\0');
    EXPECT_EQ(compress(reinterpret_cast<Bytef*>(out.data()), &len, reinterpret_cast<const Bytef*>(data.constData()), uLong(data.size())), Z_OK);
    out.resize(qsizetype(len));
    return out;
}

// Record stream builders for hand-made inputs.
void PutInt(QByteArray& out, qint32 v)
{
    // Every integer in the record stream is four bytes, least significant byte first, whatever the
    // host's byte order.
    const qint32 le = qToLittleEndian(v);
    out.append(reinterpret_cast<const char*>(&le), 4);
}

// Writes the count of UTF-16 units, then each unit in little-endian order, with no terminator. For
// example, "<>" takes 4 + 2 × 2 = 8 bytes.
void PutString(QByteArray& out, const QString& s)
{
    PutInt(out, qint32(s.size()));
    for (QChar c : s) {
        const char16_t le = qToLittleEndian(c.unicode());
        out.append(reinterpret_cast<const char*>(&le), 2);
    }
}

// Writes one record without any child records. The child count is only a claim, so a stream with a
// nonzero count is complete only if the caller appends that many records.
QByteArray Record(const QString& name, const QStringList& values, int children)
{
    QByteArray r;
    PutString(r, QStringLiteral("<>"));
    PutString(r, name);
    PutString(r, QString());
    PutInt(r, qint32(values.size()));
    for (const QString& v : values)
        PutString(r, v);
    PutInt(r, children);
    return r;
}

// On a failed save, the loader's last error text is added to the test failure.
QByteArray Save(const TTreeFilerNode& n)
{
    QBuffer b;
    b.open(QIODevice::WriteOnly);
    EXPECT_TRUE(n.SaveToBinary(b)) << TreeFilerLastError().toStdString();
    return b.data();
}

// Returns the loader's result; on failure, the reason is left in TreeFilerLastError.
bool LoadInto(TTreeFilerNode& n, const QByteArray& compressed)
{
    QBuffer b;
    b.setData(compressed);
    b.open(QIODevice::ReadOnly);
    return n.LoadFromBinary(b);
}

// Covers attribute texts with spaces, a non-ASCII value with a comment, a CR LF break, an empty
// value, a node whose slots 0 and 1 have no value, a leaf with no value at all, and an indexed
// name ("Project" with 0 gives "Project[0]").
std::unique_ptr<TTreeFilerNode> SampleTree()
{
    auto root = TTreeFilerNode::Create();
    root->SetName(QStringLiteral("Root"));
    root->SetAttributes({QStringLiteral("a=1"), QStringLiteral("b=x y")});
    TTreeFilerNode* p = root->AddUnChecked(QStringLiteral("Project"), 0);
    p->WriteString(QStringLiteral("Name"), QStringLiteral("Zürich ") + QChar(0x20AC), QStringLiteral("a comment"));
    p->WriteString(QStringLiteral("Notes"), QStringLiteral("two\r\nlines"));
    p->WriteString(QStringLiteral("Empty"), QString());
    TTreeFilerNode* gap = p->Node(QStringLiteral("Gap"));
    gap->SetAsStringItem(2, QStringLiteral("z"));
    p->AddUnChecked(QStringLiteral("Leaf"));
    return root;
}

}  // namespace

TEST(TreeFilerBinary, WritesTheGoldenRecordStream)
{
    // The stored golden records fix the byte layout. Because ZENTAVO_UPDATE_GOLDEN rewrites the
    // golden file before the comparison, that run always matches.
    const QByteArray compressed = Save(*SampleTree());
    // The zlib header of the default level and a 32 KB window.
    ASSERT_GE(compressed.size(), 2);
    EXPECT_EQ(quint8(compressed.at(0)), 0x78);
    EXPECT_EQ(quint8(compressed.at(1)), 0x9C);
    const QByteArray records = Inflate(compressed);
    if (qEnvironmentVariableIsSet("ZENTAVO_UPDATE_GOLDEN")) {
        QFile f(kDataDir + QStringLiteral("sample.records"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(records);
    }
    QFile f(kDataDir + QStringLiteral("sample.records"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Comparing hex texts makes a mismatch print as readable bytes.
    EXPECT_EQ(records.toHex().toStdString(), f.readAll().toHex().toStdString());
}

TEST(TreeFilerBinary, EmptyRootIs24Bytes)
{
    // A default root has no name, comment, values or children: 8 bytes for "<>" plus four zero
    // integers of 4 bytes each (name length, comment length, value count, child count) gives 24.
    const QByteArray records = Inflate(Save(TTreeFilerNode()));
    QByteArray expected;
    PutString(expected, QStringLiteral("<>"));
    PutInt(expected, 0);
    PutInt(expected, 0);
    PutInt(expected, 0);
    PutInt(expected, 0);
    EXPECT_EQ(records.size(), 24);
    EXPECT_EQ(records, expected);
}

TEST(TreeFilerBinary, RoundTripKeepsAllButComments)
{
    const auto original = SampleTree();
    auto back = TTreeFilerNode::Create();
    // Comments are not part of the records, so the read-back Name has an empty comment. Everything
    // else, including child order and empty values, must come back.
    ASSERT_TRUE(LoadInto(*back, Save(*original)));
    EXPECT_EQ(back->Name(), QStringLiteral("Root"));
    EXPECT_EQ(back->Attributes(), original->Attributes());
    const TTreeFilerNode* p = back->FindNode(QStringLiteral("Project[0]"));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->ReadString(QStringLiteral("Name"), QString()), QStringLiteral("Zürich ") + QChar(0x20AC));
    EXPECT_EQ(p->ReadComment(QStringLiteral("Name")), QString());
    EXPECT_EQ(p->ReadString(QStringLiteral("Notes"), QString()), QStringLiteral("two\r\nlines"));
    EXPECT_TRUE(p->FindNode(QStringLiteral("Empty"))->ItemExists(0));
    // Slots without value are written as empty texts.
    const TTreeFilerNode* gap = p->FindNode(QStringLiteral("Gap"));
    ASSERT_EQ(gap->ValueCount(), 3);
    EXPECT_EQ(gap->AsStringItem(0), QString());
    EXPECT_EQ(gap->AsStringItem(2), QStringLiteral("z"));
    QStringList order;
    for (int i = 0; i < p->NodeCount(); ++i)
        order << p->NodeByIndex(i)->Name();
    EXPECT_EQ(order, (QStringList{QStringLiteral("Name"), QStringLiteral("Notes"), QStringLiteral("Empty"), QStringLiteral("Gap"), QStringLiteral("Leaf")}));
    // Saving what was read gives the same records.
    EXPECT_EQ(Inflate(Save(*back)), Inflate(Save(*original)));
}

TEST(TreeFilerBinary, Files)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("data.bin"));
    const auto tree = SampleTree();
    // The path form writes a file that IsXMLFile must not take for XML. A missing file to read, or
    // a missing directory to write into, makes the call fail rather than throw.
    ASSERT_TRUE(tree->SaveToBinary(file));
    EXPECT_FALSE(IsXMLFile(file));
    TTreeFilerNode back;
    ASSERT_TRUE(back.LoadFromBinary(file));
    EXPECT_EQ(Inflate(Save(back)), Inflate(Save(*tree)));
    EXPECT_FALSE(back.LoadFromBinary(dir.filePath(QStringLiteral("missing.bin"))));
    EXPECT_FALSE(tree->SaveToBinary(dir.filePath(QStringLiteral("no/dir/x.bin"))));

    // The stream form reads from the stream's start.
    QBuffer b;
    // After the save, the buffer's position is at its end; the load still succeeds.
    b.open(QIODevice::ReadWrite);
    ASSERT_TRUE(tree->SaveToBinary(b));
    TTreeFilerNode fromStream;
    ASSERT_TRUE(fromStream.LoadFromBinary(b));
    EXPECT_EQ(fromStream.Name(), QStringLiteral("Root"));
}

TEST(TreeFilerBinary, BrokenAndHostileData)
{
    const QByteArray good = Save(*SampleTree());
    // 1001 records, each claiming one child, so every record nests inside the one before.
    QByteArray deep;
    for (int i = 0; i <= 1000; ++i)
        deep += Record(QStringLiteral("d"), {}, 1);
    QByteArray lengthOnly;
    PutString(lengthOnly, QStringLiteral("<>"));
    PutInt(lengthOnly, 0x7FFFFFFF);  // a name that claims 4 GiB
    QByteArray manyValues = Record(QStringLiteral("v"), {}, 0);
    // Removes the trailing value count and child count (both 0), so the claimed count of
    // 0x7FFFFFFF values replaces them.
    manyValues.chop(8);
    PutInt(manyValues, 0x7FFFFFFF);  // values that are not there
    QByteArray manyChildren = Record(QStringLiteral("c"), {}, 0x7FFFFFFF);
    QByteArray flipped = good;
    // Inverts some bits of one byte in the middle of the compressed data; the load must notice
    // either through the stream structure or through the checksum.
    flipped[flipped.size() / 2] = char(flipped[flipped.size() / 2] ^ 0x55);

    const struct {
        const char* what;
        QByteArray data;
    } cases[] = {
        {"empty", QByteArray()},
        {"not zlib", QByteArray("<?xml version=\"1.0\"?><NODE/>")},
        {"cut inside the compressed data", good.left(good.size() / 2)},
        {"checksum missing", good.left(good.size() - 2)},
        {"damaged", flipped},
        {"content ends early", Deflate(Record(QStringLiteral("r"), {QStringLiteral("a")}, 2))},
        {"no marker", Deflate(Record(QStringLiteral("r"), {}, 0).mid(8))},
        {"wrong marker", Deflate(QByteArray(Record(QStringLiteral("r"), {}, 0)).replace(4, 4, QByteArray("x\0y\0", 4)))},
        {"name with a line break", Deflate(Record(QStringLiteral("a\r\nb"), {}, 0))},
        {"nested too deep", Deflate(deep)},
        {"huge string length", Deflate(lengthOnly)},
        {"huge value count", Deflate(manyValues)},
        {"huge child count", Deflate(manyChildren)},
    };
    // Each case must both fail and leave a nonempty error text, so a loader that fails silently
    // does not pass.
    for (const auto& c : cases) {
        TTreeFilerNode n;
        EXPECT_FALSE(LoadInto(n, c.data)) << c.what;
        EXPECT_FALSE(TreeFilerLastError().isEmpty()) << c.what;
    }
    TTreeFilerNode n;
    // Only the missing marker case checks the exact wording of its message.
    EXPECT_FALSE(LoadInto(n, Deflate(Record(QStringLiteral("r"), {}, 0).mid(8))));
    EXPECT_EQ(TreeFilerLastError(), QStringLiteral("Error no header"));
}

TEST(TreeFilerBinary, NegativeLengthsReadAsEmptyTexts)
{
    // Stream: marker, name length -5, comment length -1, one value whose length is -7, then zero
    // children. No characters follow any negative length, so each reads as an empty text and the
    // stream still ends cleanly.
    QByteArray r;
    PutString(r, QStringLiteral("<>"));
    PutInt(r, -5);
    PutInt(r, -1);
    PutInt(r, 1);
    PutInt(r, -7);
    PutInt(r, 0);
    TTreeFilerNode n;
    ASSERT_TRUE(LoadInto(n, Deflate(r))) << TreeFilerLastError().toStdString();
    EXPECT_EQ(n.Name(), QString());
    ASSERT_EQ(n.ValueCount(), 1);
    EXPECT_EQ(n.AsString(), QString());
}

TEST(TreeFilerBinary, LongStringsAndManyChildren)
{
    TTreeFilerNode root;
    // 300000 units of a non-ASCII character: 600000 bytes in the stream, far beyond any small
    // fixed buffer.
    const QString big(300000, QChar(0x263A));
    root.WriteString(QStringLiteral("Big"), big);
    for (int i = 0; i < 5000; ++i)
        root.AddUnChecked(QStringLiteral("Item"), i)->SetAsInteger(i);
    TTreeFilerNode back;
    ASSERT_TRUE(LoadInto(back, Save(root)));
    EXPECT_EQ(back.ReadString(QStringLiteral("Big"), QString()), big);
    // The items were named Item[0] to Item[4999] by AddUnChecked with an index, so the highest
    // index read back is 4999.
    EXPECT_EQ(back.NodesMax(QStringLiteral("Item")), 4999);
    EXPECT_EQ(back.ReadInteger(QStringLiteral("Item[4321]"), -1), 4321);
}

// Files written by zlib, at any level, read here, and zlib reads what is written here; data that
// shrinks far more than usual still reads whole.
TEST(TreeFilerBinary, ZlibAndThisWriterReadEachOther)
{
    // Pseudo-random texts from i * 7919 % 10007 resist compression, while 2000000 repeats of one
    // letter shrink far more than usual. Together they exercise both extremes.
    TTreeFilerNode root;
    SampleTree()->AssignTo(&root);
    for (int i = 0; i < 20000; ++i)
        root.AddUnChecked(QStringLiteral("Item"), i)->WriteString(QStringLiteral("Text"), QStringLiteral("entry %1 of %2").arg(i * 7919 % 10007).arg(i));
    root.WriteString(QStringLiteral("Repeated"), QString(2000000, QLatin1Char('a')));
    const QByteArray records = Inflate(Save(root));
    // The repeated text alone is 2000000 UTF-16 units, that is 4000000 bytes, so the records must
    // be larger.
    ASSERT_GT(records.size(), 4000000);
    // Levels 1, 6 and 9 compress the same records differently; the loader must read each, and
    // saving what it read must give the same records.
    for (int level : {1, 6, 9}) {
        uLongf len = compressBound(uLong(records.size()));
        QByteArray compressed(qsizetype(len), '\0');
        ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(compressed.data()), &len, reinterpret_cast<const Bytef*>(records.constData()), uLong(records.size()), level), Z_OK);
        compressed.resize(qsizetype(len));
        TTreeFilerNode back;
        ASSERT_TRUE(LoadInto(back, compressed)) << level << TreeFilerLastError().toStdString();
        EXPECT_EQ(Inflate(Save(back)), records) << level;
        // For the last item, 19999 × 7919 = 158372081, and that modulo 10007 gives 1299, so the
        // text is "entry 1299 of 19999".
        EXPECT_EQ(back.FindNode(QStringLiteral("Item[19999]"))->ReadString(QStringLiteral("Text"), QString()), QStringLiteral("entry %1 of 19999").arg(19999 * 7919 % 10007));
    }
}
