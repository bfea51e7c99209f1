/*
 * Tests the icon library readers end to end. The fixtures from IconFixtures.h and
 * TIconLibraryWriter build 32-bit PE and 16-bit NE icon libraries in memory. WriteFile puts them
 * in a temporary directory, and TIconLibrary::LoadFromFile, TResourceModule, T16BitReader or
 * DecodeIconImage read them back. The checks cover name order and case-insensitive lookup, image
 * sizes and bit depths, the exact message of each 16-bit failure, and that a failed load keeps the
 * icons already loaded. They also check that truncated, bit-flipped or oversized input ends
 * without a crash or hang, and they read the library the build writes beside the test program.
 */
#include "IconFixtures.h"

#include "controls/paint/IconLibrary.h"
#include "controls/paint/ResourceModule.h"
#include "platform/core/ByteReader.h"
#include "tools/IconLibraryWriter.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QTemporaryDir>

using namespace fixtures;

namespace {

// Collects the names in the list's own order; the expectations below show that order is sorted by
// name, not by resource order.
QStringList Names(const TIconLibrary& library)
{
    QStringList names;
    for (int i = 0; i < library.Icons().Count(); ++i)
        names << library.Icons().Names(i);
    return names;
}

// Three groups: "Play" with green 16 and 32 px images, numeric id 7 with one blue 16 px image, and
// "GrayClose" with one gray 16 px image. pe32Plus selects the PE32+ header layout, so both header
// forms are covered by the same content.
QByteArray ThreeIconPe(bool pe32Plus)
{
    TIconLibraryWriter writer;
    writer.SetPe32Plus(pe32Plus);
    writer.AddIcon(TResourceName::FromName("Play"), {Solid(16, Qt::green), Solid(32, Qt::green)});
    writer.AddIcon(TResourceName::FromId(7), {Solid(16, Qt::blue)});
    writer.AddIcon(TResourceName::FromName("GrayClose"), {Solid(16, Qt::gray)});
    return writer.Bytes();
}

// Image 1 is an 8-bit 16 px red bitmap and image 2 a 32-bit 32 px blue one. The name list holds
// "ICL" followed by one name per group, and the reader takes those as the icon names.
NeLibrary TwoIconNe()
{
    NeLibrary ne;
    ne.Images = {{Bitmap8(16, Qt::red), 16, 8}, {IconBitmapBytes(Solid(32, Qt::blue)), 32, 32}};
    // Groups list image numbers counted from 1: the first group uses both images, the second only
    // image 2.
    ne.Groups = {{1, 2}, {2}};
    ne.Names = {"ICL", "Stop", "Go"};
    return ne;
}

class IconLibraryTest : public ::testing::Test
{
protected:
    // Every file a test writes goes here and is removed with the fixture.
    QTemporaryDir dir;
};

} // namespace

TEST_F(IconLibraryTest, ReadsGroupIconsOfPe32AndPe32Plus)
{
    for (bool pe32Plus : {false, true}) {
        TIconLibrary library;
        ASSERT_TRUE(library.LoadFromFile(WriteFile(QDir(dir.path()), "lib.icl", ThreeIconPe(pe32Plus)))) << pe32Plus;
        // Id 7 is listed as the text "7" and sorts before the letters.
        EXPECT_EQ(Names(library), QStringList({"7", "GrayClose", "Play"})) << pe32Plus;
        // Lookup ignores case, so "pLAY" finds "Play" and "grayclose" finds "GrayClose".
        const TAdvancedIcon* play = library.Icons().Find("pLAY");
        ASSERT_NE(play, nullptr);
        ASSERT_EQ(play->Count(), 2);
        EXPECT_EQ(play->Images(1)->Size(), 32);
        EXPECT_EQ(play->Images(1)->Handle().pixelColor(5, 5), QColor(Qt::green));
        EXPECT_NE(library.Icons().Find("grayclose"), nullptr);
        EXPECT_EQ(library.Icons().Find("Pause"), nullptr);
    }
}

TEST_F(IconLibraryTest, ResourceModuleKeepsTheDirectoryOrder)
{
    // FromBytes parses from memory without a file and returns null on failure, which the last
    // ResourceModule test relies on.
    const auto module = TResourceModule::FromBytes(ThreeIconPe(false));
    ASSERT_TRUE(module);
    QStringList names;
    for (const TResourceName& n : module->Names(14))
        names << n.Text();
    EXPECT_EQ(names, QStringList({"GrayClose", "Play", "7"}));  // named first, then numbers
    // Find also matches names regardless of case; an unknown id (8) and a type with no entries (5)
    // both miss.
    EXPECT_TRUE(module->Find(14, TResourceName::FromName("PLAY")));
    EXPECT_FALSE(module->Find(14, TResourceName::FromId(8)));
    EXPECT_FALSE(module->Find(5, TResourceName::FromId(7)));
}

TEST_F(IconLibraryTest, ReadsSixteenBitLibraries)
{
    NeLibrary ne = TwoIconNe();
    TIconLibrary library;
    ASSERT_TRUE(library.LoadFromFile(WriteFile(QDir(dir.path()), "old.icl", ne.Build())));
    // "ICL" is passed over and the next two names label the groups, listed sorted as "Go", "Stop".
    EXPECT_EQ(Names(library), QStringList({"Go", "Stop"}));
    const TAdvancedIcon* stop = library.Icons().Find("stop");
    ASSERT_NE(stop, nullptr);
    ASSERT_EQ(stop->Count(), 2);
    EXPECT_EQ(stop->Images(0)->Size(), 16);
    // The 8-bit depth is kept in Info rather than converted to the decoded image's format.
    EXPECT_EQ(stop->Images(0)->Info().BitCount, 8);
    const QImage red = stop->Images(0)->Handle();
    EXPECT_EQ(red.pixelColor(1, 1), QColor(Qt::red));
    EXPECT_EQ(red.pixelColor(0, 0).alpha(), 0);  // masked
    EXPECT_EQ(stop->Images(1)->Handle().pixelColor(31, 31), QColor(Qt::blue));
    // The resource name is built from the file's base name and a three-digit group number: "old"
    // plus "001" for the first group.
    EXPECT_EQ(dynamic_cast<const TICL16Icon*>(stop)->FResName, "old 001");

    // A name list that does not match the icons one to one: the resource names.
    ne.Names = {"ICL", "Only"};
    ASSERT_TRUE(library.LoadFromFile(WriteFile(QDir(dir.path()), "old2.icl", ne.Build())));
    // For "old2.icl" the fallback names are "old2 001" and "old2 002", one per group.
    EXPECT_EQ(Names(library), QStringList({"old2 001", "old2 002"}));
    // "ICL" is skipped only as the first name.
    ne.Names = {"A", "ICL"};
    ASSERT_TRUE(library.LoadFromFile(WriteFile(QDir(dir.path()), "old3.icl", ne.Build())));
    EXPECT_EQ(Names(library), QStringList({"A", "ICL"}));
}

// Each case damages one part of a valid 16-bit library and expects Execute to fail with exactly
// that message and an empty icon list. Offsets are counted from ne.NeOffset, where the 16-bit
// header starts in the built bytes.
TEST_F(IconLibraryTest, SixteenBitErrorsHaveTheirMessages)
{
    struct Case
    {
        const char* message;
        std::function<void(QByteArray&, NeLibrary&)> damage;
    };
    const Case cases[] = {
        {"Not a valid ICL File", [](QByteArray& b, NeLibrary&) { b[0] = 'Z'; }},
        {"Invalid Windows 16 Offset", [](QByteArray& b, NeLibrary&) { b[60] = 59; }},
        {"Invalid Windows 16 Header", [](QByteArray& b, NeLibrary& ne) { b[ne.NeOffset + 1] = 'X'; }},
        {"No Resources in file", [](QByteArray& b, NeLibrary& ne) { b[ne.NeOffset + 36] = 0; }},
        {"Names Table not found", [](QByteArray& b, NeLibrary& ne) { b[ne.NeOffset + 38] = b[ne.NeOffset + 39] = 0; }},
        {"ResourceTable has an Error", [](QByteArray& b, NeLibrary& ne) {
             // With no images and no groups, the rebuilt file has a resource table the reader
             // reports as erroneous.
             ne.Images.clear();
             ne.Groups.clear();
             b = ne.Build();
         }},
        {"Icon Resource Not Found", [](QByteArray& b, NeLibrary& ne) {
             // One group naming image 1, with two default images, so that only the image number in
             // the table needs changing.
             ne.Groups = {{1}};
             ne.Images.resize(2);
             b = ne.Build();
             // The group names image 1; the image table holds it under another number.
             const qsizetype at = b.indexOf(QByteArray::fromHex("101c"));
             b[at + 2] = char(0x09);
         }},
        {"Stream read error", [](QByteArray& b, NeLibrary&) { b.truncate(b.size() - 40); }},
    };
    for (const Case& c : cases) {
        NeLibrary ne = TwoIconNe();
        QByteArray bytes = ne.Build();
        c.damage(bytes, ne);
        // The reader is used directly so that ErrorMessage can be checked; LoadFromFile only
        // reports success or failure.
        T16BitReader reader(WriteFile(QDir(dir.path()), "bad.icl", bytes));
        EXPECT_FALSE(reader.Execute()) << c.message;
        EXPECT_EQ(reader.ErrorMessage(), QString::fromLatin1(c.message));
        EXPECT_EQ(reader.Icons().Count(), 0);
    }
}

// Three icons are loaded first; every later failing load must return false and still leave those
// three in place.
TEST_F(IconLibraryTest, FilesThatAreNoLibraryLeaveTheIconsAlone)
{
    TIconLibrary library;
    const QDir d(dir.path());
    ASSERT_TRUE(library.LoadFromFile(WriteFile(d, "good.icl", ThreeIconPe(false))));
    NeLibrary broken = TwoIconNe();
    // The group names image 5 while only two images exist, so this file gets past the format
    // checks and fails inside the 16-bit reader.
    broken.Groups = {{5}};
    const QString paths[] = {
        WriteFile(d, "text.icl", "Hello, this is no library at all"),
        WriteFile(d, "empty.icl", ""),
        WriteFile(d, "elf.icl", QByteArray("\x7f" "ELF", 4) + QByteArray(200, '\0')),
        WriteFile(d, "broken.icl", broken.Build()),
        d.filePath("missing.icl"),
    };
    for (const QString& path : paths) {
        EXPECT_FALSE(library.LoadFromFile(path)) << path.toStdString();
        EXPECT_EQ(library.Icons().Count(), 3) << path.toStdString();
    }
}

TEST_F(IconLibraryTest, MissingImageResourceStopsThe32BitReader)
{
    TIconLibraryWriter writer;
    // The group points at image 42, and the file holds no type 3 resources at all. The 32-bit
    // reader throws EResNotFound rather than returning false, and no icon is kept.
    writer.AddResource(14, TResourceName::FromName("Lost"), GroupDirectory({{QByteArray(100, 'x'), 16, 32}}, {42}));
    TIconLibrary library;
    EXPECT_THROW(library.LoadFromFile(WriteFile(QDir(dir.path()), "lost.icl", writer.Bytes())), EResNotFound);
    EXPECT_EQ(library.Icons().Count(), 0);
}

// The size comes from decoding the image bytes, not from the group entry, which is written as 0
// here. The reported size is the side modulo 256: 48 stays 48, 256 gives 0, and MaxIconSide + 1
// keeps only its low byte. An image over MaxIconSide, like the two-byte one, does not decode and
// has width 0.
TEST_F(IconLibraryTest, ImageSizeComesFromTheImage)
{
    struct Case
    {
        const char* what;
        QByteArray bytes;
        int size;
        int decodedWidth;
    };
    const Case cases[] = {
        {"48 px bitmap", IconBitmapBytes(Solid(48, Qt::red)), 48, 48},
        {"256 px bitmap", IconBitmapBytes(Solid(256, Qt::red)), 0, 256},
        {"48 px PNG", IconPngBytes(Solid(48, Qt::red)), 48, 48},
        {"256 px PNG", IconPngBytes(Solid(256, Qt::red)), 0, 256},
        {"8-bit bitmap", Bitmap8(24, Qt::red), 24, 24},
        {"two bytes", QByteArray("ab"), 0, 0},
        {"too large", IconBitmapBytes(Solid(MaxIconSide + 1, Qt::red)), (MaxIconSide + 1) & 0xFF, 0},
    };
    for (const Case& c : cases) {
        TIconLibraryWriter writer;
        // The image is stored as type 3 with id 1, and group "X" points to that id, so the image
        // bytes are the only source of the size.
        writer.AddResource(3, TResourceName::FromId(1), c.bytes);
        writer.AddResource(14, TResourceName::FromName("X"), GroupDirectory({{c.bytes, 0, 32}}, {1}));
        TIconLibrary library;
        ASSERT_TRUE(library.LoadFromFile(WriteFile(QDir(dir.path()), "s.icl", writer.Bytes()))) << c.what;
        TIconImage* image = library.Icons().Find("x")->Images(0);
        EXPECT_EQ(image->Size(), c.size) << c.what;
        EXPECT_EQ(image->Handle().width(), c.decodedWidth) << c.what;
        // Pixel and icon checks run only where decoding succeeded; column decodedWidth - 1 is the
        // right edge.
        if (c.decodedWidth > 0) {
            EXPECT_EQ(image->Icon()->Width(), c.decodedWidth) << c.what;
            EXPECT_EQ(image->Handle().pixelColor(c.decodedWidth - 1, 2), QColor(Qt::red)) << c.what;
        }
    }
}

TEST(IconImage, DecodesTheBitmapDepths)
{
    // 1, 4 and 24 bits per pixel, 2 x 2, with a palette (where used) of black and white and a
    // mask that hides the bottom-right pixel. Rows are stored bottom-up.
    const QByteArray black_white = QByteArray::fromHex("00000000ffffff00");
    struct Case
    {
        int bpp;
        QByteArray palette;
        QByteArray rows;  // bottom row first, each padded to four bytes
    };
    const Case cases[] = {
        {1, black_white, QByteArray::fromHex("40000000" "80000000")},  // bottom: black white; top: white black
        {4, black_white, QByteArray::fromHex("01000000" "10000000")},
        {24, QByteArray(), QByteArray::fromHex("000000ffffff0000" "ffffff0000000000")},
    };
    for (const Case& c : cases) {
        Bytes b;
        // A 40-byte info header: width 2, height 4 (the colour rows and then the mask rows), one
        // plane, the case's bit count, no compression, and a colour count of palette bytes / 4, as
        // each entry takes four bytes.
        b.U32(40).U32(2).U32(4).U16(1).U16(c.bpp).U32(0).U32(0).U32(0).U32(0).U32(c.palette.size() / 4).U32(0);
        // The mask rows follow the colour rows, bottom first: the bottom row sets only the second
        // pixel's bit, hiding pixel (1, 1), and the top row hides nothing.
        b.Raw(c.palette).Raw(c.rows).Raw(QByteArray::fromHex("40000000" "00000000"));
        const QImage image = DecodeIconImage(b.Data);
        ASSERT_EQ(image.size(), QSize(2, 2)) << c.bpp;
        EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::white)) << c.bpp;
        EXPECT_EQ(image.pixelColor(1, 0), QColor(Qt::black)) << c.bpp;
        EXPECT_EQ(image.pixelColor(0, 1), QColor(Qt::black)) << c.bpp;
        EXPECT_EQ(image.pixelColor(1, 1).alpha(), 0) << c.bpp;
    }
    // 32 bits keep their alpha; a 16-bit image with bit fields reads its masks.
    QImage half = Solid(4, QColor(10, 20, 30));
    half.setPixelColor(0, 0, QColor(10, 20, 30, 128));
    EXPECT_EQ(DecodeIconImage(IconBitmapBytes(half)).pixelColor(0, 0), QColor(10, 20, 30, 128));
    Bytes b16;
    // Width 1, height 2, 16 bits, and compression 3, so three colour masks follow the header.
    b16.U32(40).U32(1).U32(2).U16(1).U16(16).U32(3).U32(0).U32(0).U32(0).U32(0).U32(0);
    b16.U32(0xF800).U32(0x07E0).U32(0x001F).U16(0xF800).U16(0).U32(0);  // 565 red, padded row, mask
    // The pixel 0xF800 under the 565 masks is full red with zero green and zero blue.
    EXPECT_EQ(DecodeIconImage(b16.Data).pixelColor(0, 0), QColor(Qt::red));
}

TEST(IconImage, AssignFromImageTakesTheTopLeftSquare)
{
    QImage picture(100, 60, QImage::Format_ARGB32);
    picture.fill(Qt::blue);
    picture.setPixelColor(59, 59, QColor(255, 0, 0, 100));
    picture.setPixelColor(60, 0, Qt::green);  // outside the square
    TIconImage image;
    // The 100 x 60 picture becomes a 60 x 60 image with 32 bits. The side is the smaller dimension
    // and the square starts at the top-left, so the green pixel at column 60 is left out.
    image.AssignFromImage(picture);
    EXPECT_EQ(image.Size(), 60);
    EXPECT_EQ(image.Info().BitCount, 32);
    EXPECT_EQ(image.Icon()->Width(), 60);
    EXPECT_EQ(image.Icon()->Height(), 60);
    // The bytes decode back to the same pixels.
    const QImage decoded = DecodeIconImage(image.IconData());
    ASSERT_EQ(decoded.size(), QSize(60, 60));
    // Partial alpha (100) survives the round trip through IconData.
    EXPECT_EQ(decoded.pixelColor(59, 59), QColor(255, 0, 0, 100));
    EXPECT_EQ(decoded.pixelColor(0, 0), QColor(Qt::blue));

    // CreateCopy gives the copy equal bytes. ExtractIcon then hands the decoded icon out and
    // empties the source's IconData, while the copy still decodes on its own.
    const auto copy = TIconImage::CreateCopy(image);
    EXPECT_EQ(copy->Size(), 60);
    EXPECT_EQ(copy->IconData(), image.IconData());
    const auto icon = image.ExtractIcon();
    EXPECT_EQ(icon->Width(), 60);
    EXPECT_TRUE(image.IconData().isEmpty());
    EXPECT_EQ(copy->Handle().size(), QSize(60, 60));
}

TEST_F(IconLibraryTest, ReadsIconFiles)
{
    const QDir d(dir.path());
    TAdvancedIcon icon;
    // An .ico file holding an 8-bit 16 px bitmap and a 48 px PNG; both forms of image data are
    // read.
    ASSERT_TRUE(icon.LoadFromFile(WriteFile(d, "a.ico", IconFile({{Bitmap8(16, Qt::red), 16, 8},
                                                                    {IconPngBytes(Solid(48, Qt::green)), 48, 32}}))));
    ASSERT_EQ(icon.Count(), 2);
    EXPECT_EQ(icon.Images(1)->Size(), 48);
    EXPECT_EQ(icon.Images(0)->Handle().pixelColor(3, 3), QColor(Qt::red));

    TAdvancedIcon copy;
    copy.Assign(icon);
    EXPECT_EQ(copy.Count(), 2);
    // Assign creates new image objects rather than sharing the source's pointers.
    EXPECT_NE(copy.Images(0), icon.Images(0));

    QByteArray wrongType = IconFile({{Bitmap8(16, Qt::red), 16, 8}});
    // Bytes 2 and 3 of an icon directory hold the resource type. Setting it to 2 marks a cursor,
    // which LoadFromFile refuses.
    wrongType[2] = 2;  // a cursor file
    EXPECT_FALSE(icon.LoadFromFile(WriteFile(d, "c.cur", wrongType)));
    QByteArray truncated = IconFile({{Bitmap8(16, Qt::red), 16, 8}});
    truncated.chop(10);
    EXPECT_FALSE(icon.LoadFromFile(WriteFile(d, "t.ico", truncated)));
    EXPECT_EQ(icon.Count(), 2);  // unchanged by a failed read
}

TEST_F(IconLibraryTest, AddIconNamesNamelessIconsByCount)
{
    // Names are kept sorted case-insensitively, so "A" comes before "b". An empty name is replaced
    // by "Icon " plus a number; here the second icon added becomes "Icon 2", and IndexOf finds it
    // in any case.
    TIconList list(true);
    list.AddIcon("b", std::make_unique<TAdvancedIcon>());
    list.AddIcon("", std::make_unique<TAdvancedIcon>());
    list.AddIcon("A", std::make_unique<TAdvancedIcon>());
    EXPECT_EQ(list.Names(0), "A");
    EXPECT_EQ(list.Names(1), "b");
    EXPECT_EQ(list.Names(2), "Icon 2");
    EXPECT_EQ(list.IndexOf("ICON 2"), 2);
}

// Damaged and hostile files: every truncation and many corruptions of both kinds of library
// end in a clean answer, never a crash or a hang (the sanitizers watch the reads).
TEST_F(IconLibraryTest, HostileFilesFailCleanly)
{
    const QDir d(dir.path());
    // Both PE header layouts and the 16-bit format are each truncated and corrupted.
    const QByteArray originals[] = {ThreeIconPe(false), ThreeIconPe(true), TwoIconNe().Build()};
    // A fixed seed gives the same corruptions on every run, so a failure can be repeated.
    QRandomGenerator random(20240611);
    for (const QByteArray& original : originals) {
        // Cuts at every 37 bytes from empty upward; the load result is ignored, and only finishing
        // without a crash matters.
        for (qsizetype cut = 0; cut < original.size(); cut += 37) {
            TIconLibrary library;
            library.LoadFromFile(WriteFile(d, "cut.icl", original.left(cut)));
        }
        for (int round = 0; round < 300; ++round) {
            QByteArray bytes = original;
            const int flips = 1 + int(random.bounded(8));
            for (int i = 0; i < flips; ++i) {
                // Mostly the headers and tables, where the offsets and counts live.
                const qsizetype at = random.bounded(2) ? random.bounded(qMin<qsizetype>(bytes.size(), 0x400)) : random.bounded(bytes.size());
                bytes[at] = char(random.bounded(256));
            }
            TIconLibrary library;
            try {
                library.LoadFromFile(WriteFile(d, "flip.icl", bytes));
            } catch (const EResNotFound&) {
                // an image number changed: the one failure the 32-bit reader reports
            }
            // Fetching each Handle runs the bitmap decoder on whatever damaged image bytes still
            // loaded.
            for (int i = 0; i < library.Icons().Count(); ++i)
                for (int j = 0; j < library.Icons().Icons(i)->Count(); ++j)
                    library.Icons().Icons(i)->Images(j)->Handle();
        }
    }
}

TEST_F(IconLibraryTest, HugeCountsAndShiftsAreRefused)
{
    const QDir d(dir.path());
    // A group directory claiming 65535 images.
    TIconLibraryWriter writer;
    writer.AddResource(3, TResourceName::FromId(1), IconBitmapBytes(Solid(16, Qt::red)));
    QByteArray group = GroupDirectory({{QByteArray(40, 'x'), 16, 32}}, {1});
    // Bytes 4 and 5 of the group directory hold its image count; setting both to 0xFF claims 65535
    // entries while only one follows.
    group[4] = group[5] = char(0xFF);
    writer.AddResource(14, TResourceName::FromName("Many"), group);
    TIconLibrary library;
    // The load still succeeds; only the group with the impossible count is dropped.
    EXPECT_TRUE(library.LoadFromFile(WriteFile(d, "many.icl", writer.Bytes())));
    EXPECT_EQ(library.Icons().Count(), 0);  // that icon is left out

    // A 16-bit library whose alignment shift would move every offset far beyond the file.
    NeLibrary ne = TwoIconNe();
    ne.Shift = 4;
    QByteArray bytes = ne.Build();
    // The byte patched at NeOffset + 64 is read as the alignment shift, and 60 makes every shifted
    // offset overflow the file. Execute must refuse it rather than seek there.
    bytes[ne.NeOffset + 64] = 60;
    T16BitReader reader(WriteFile(d, "shift.icl", bytes));
    EXPECT_FALSE(reader.Execute());

    // Bitmap headers with absurd sizes do not decode.
    Bytes huge;
    // Width 0x7FFFFFFF and height 0x7FFFFFFE in a 60-byte buffer: the decoder must return a null
    // image instead of allocating.
    huge.U32(40).U32(0x7FFFFFFF).U32(0x7FFFFFFE).U16(1).U16(32).U32(0).PadTo(60);
    EXPECT_TRUE(DecodeIconImage(huge.Data).isNull());
    Bytes palette;
    // A colour count of 0xFFFFFFFF in an 80-byte buffer makes the palette far larger than the
    // data.
    palette.U32(40).U32(2).U32(4).U16(1).U16(8).U32(0).U32(0).U32(0).U32(0).U32(0xFFFFFFFF).U32(0).PadTo(80);
    EXPECT_TRUE(DecodeIconImage(palette.Data).isNull());
}

TEST(ResourceModule, SharedDirectoriesCannotMakeTheWalkEndless)
{
    // 60000 types, each pointing at the same directory of 60000 valid resources.
    const int n = 60000;
    // The first 0x200 bytes of an empty writer's output supply the headers, and the crafted
    // resource section is appended after them.
    QByteArray bytes = TIconLibraryWriter().Bytes().left(0x200);
    // The root directory takes 16 bytes plus 8 per entry, so the shared name directory starts at
    // 16 + 60000 x 8 = 480016, and the single data entry follows it at 480016 + 16 + 480000 =
    // 960032.
    const qint64 nameDir = 16 + qint64(n) * 8;
    const qint64 dataEntry = nameDir + 16 + qint64(n) * 8;
    Bytes section;
    // Directory header: characteristics, time stamp, version 4.0, then 0 named and n numbered
    // entries.
    section.U32(0).U32(0).U16(4).U16(0).U16(0).U16(n);
    for (int i = 1; i <= n; ++i)
        section.U32(quint32(i)).U32(0x80000000u | quint32(nameDir));
    section.U32(0).U32(0).U16(4).U16(0).U16(0).U16(n);
    for (int i = 1; i <= n; ++i)
        section.U32(quint32(i)).U32(quint32(dataEntry));
    // The data entry: data address 0x1000, size 4, code page 0, reserved 0.
    section.U32(0x1000).U32(4).U32(0).U32(0);
    bytes += section.Data;
    qToLittleEndian<quint32>(quint32(section.Data.size()), bytes.data() + 64 + 4 + 20 + 224 + 16);  // raw size
    // FromBytes must give up on the endless walk and return null.
    EXPECT_EQ(TResourceModule::FromBytes(bytes), nullptr);
}

TEST(GeneratedIconLibrary, HoldsEveryNamedIconInFourSizes)
{
    // The build writes this library beside the test program.
    const QString path = QCoreApplication::applicationDirPath() + "/Zentavo.icl";
    TIconLibrary library;
    ASSERT_TRUE(library.LoadFromFile(path)) << path.toStdString();
    const char* names[] = {"AdminButton", "Alert", "DownArrow", "Enter", "GrayArrowDown", "GrayArrowRight",
                           "GrayClose", "Help", "MinimizeButton", "PauseButton", "Play-Stop", "PlayButton",
                           "Stopwatch", "Timer", "Updater2", "Users", "UpArrow"};
    for (const char* name : names) {
        // The name is lowercased first, which also checks that Find ignores case.
        const TAdvancedIcon* icon = library.Icons().Find(QString::fromLatin1(name).toLower());
        ASSERT_NE(icon, nullptr) << name;
        // Every icon must hold exactly four images, in the order 16, 24, 32, 48.
        ASSERT_EQ(icon->Count(), 4) << name;
        const int sizes[] = {16, 24, 32, 48};
        for (int i = 0; i < 4; ++i) {
            const int size = sizes[i];
            const TIconImage* image = icon->Images(i);
            EXPECT_EQ(image->Size(), size) << name;
            EXPECT_EQ(image->Info().BitCount, 32) << name;
            const QImage picture = image->Handle();
            ASSERT_EQ(picture.size(), QSize(size, size)) << name;
            // Something is drawn, and the corners stay see-through.
            int opaque = 0;
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x)
                    opaque += picture.pixelColor(x, y).alpha() > 128;
            EXPECT_GT(opaque, size * size / 10) << name << " " << size;
            EXPECT_EQ(picture.pixelColor(0, 0).alpha(), 0) << name << " " << size;
        }
    }
}
