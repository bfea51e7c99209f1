/*
 * Tests TIconListLibrary, the store that loads an icon library file and serves icons, image-list
 * indexes, drawing and glyphs by icon name. The fixture writes StoreLibrary to a temporary file
 * and calls Initialize in SetUp. Every TEST_F therefore starts from a store whose image lists
 * already hold the entries added during initialisation. The plain TESTs use the process-wide store
 * through SetIconListLibraryFileName, FreeIconListLibrary and GetIconListLibrary, and clear the
 * file name at the end so later tests do not inherit it.
 */
#include "IconFixtures.h"

#include "controls/paint/IconsUnit.h"
#include "tools/IconLibraryWriter.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPainter>
#include <QTemporaryDir>

using namespace fixtures;

namespace {

// A library with:
//  "Mixed": 16 px in 8 and 32 bits (an 8-bit and a 32-bit one again), 24 px, 48 px;
//  "OnlyLarge": one 32 px image;
//  "GrayClose" and "GrayArrowDown": 16 px.
QByteArray StoreLibrary()
{
    TIconLibraryWriter writer;
    const QByteArray red8 = Bitmap8(16, Qt::red);
    const QByteArray green32 = IconBitmapBytes(Solid(16, Qt::green));
    const QByteArray blue32 = IconBitmapBytes(Solid(16, Qt::blue));
    const QByteArray yellow24 = IconBitmapBytes(Solid(24, Qt::yellow));
    const QByteArray cyan48 = IconBitmapBytes(Solid(48, Qt::cyan));
    const QByteArray images[] = {red8, green32, blue32, yellow24, cyan48};
    for (int i = 0; i < 5; ++i)
        writer.AddResource(3, TResourceName::FromId(quint16(100 + i)), images[i]);
    // The 8-bit red image comes first, so it is the group's first image when no size matches.
    writer.AddResource(14, TResourceName::FromName("Mixed"),
                       GroupDirectory({{red8, 16, 8}, {green32, 16, 32}, {blue32, 16, 32}, {yellow24, 24, 32}, {cyan48, 48, 32}},
                                      {100, 101, 102, 103, 104}));
    writer.AddIcon(TResourceName::FromName("OnlyLarge"), {Solid(32, Qt::magenta)});
    writer.AddIcon(TResourceName::FromName("GrayClose"), {Solid(16, Qt::gray)});
    writer.AddIcon(TResourceName::FromName("GrayArrowDown"), {Solid(16, Qt::darkGray)});
    return writer.Bytes();
}

class IconStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Initialize loads the library and fills the close and close-window entries before any
        // test runs.
        store.Initialize(WriteFile(QDir(dir.path()), "store.icl", StoreLibrary()));
    }

    QTemporaryDir dir;
    TIconListLibrary store;
};

// Samples the middle pixel; each library image is one solid colour, so that pixel identifies the
// image.
QColor Centre(const THiResIcon* icon)
{
    return icon->Image().pixelColor(icon->Width() / 2, icon->Height() / 2);
}

} // namespace

TEST_F(IconStoreTest, GetIconChoosesSizeThenBitCount)
{
    struct Case
    {
        const char* name;
        TIconListSize size;
        int userSize;
        QColor colour;  // null: no icon
    };
    // icUser uses userSize as the side. 24 matches the yellow image, while 20 matches nothing and
    // falls back to the first image, the red one. "OnlyLarge" asked for at 16 px likewise returns
    // its only image.
    const Case cases[] = {
        {"Mixed", ic16, 0, Qt::green},    // 32 bits beat 8; the earlier of two 32-bit images
        {"mixed", ic24, 0, Qt::yellow},
        {"MIXED", ic48, 0, Qt::cyan},
        {"Mixed", ic32, 0, Qt::red},      // no 32 px image: the first image
        {"Mixed", icUser, 24, Qt::yellow},
        {"Mixed", icUser, 20, Qt::red},
        {"OnlyLarge", ic16, 0, Qt::magenta},
        {"Missing", ic16, 0, QColor()},
    };
    for (const Case& c : cases) {
        // The third argument is read only for icUser and is 0 for the fixed sizes.
        const THiResIcon* icon = store.GetIcon(c.name, c.size, c.userSize);
        if (!c.colour.isValid()) {
            EXPECT_EQ(icon, nullptr) << c.name;
            continue;
        }
        ASSERT_NE(icon, nullptr) << c.name << c.size;
        EXPECT_EQ(Centre(icon), c.colour) << c.name << " " << c.size << " " << c.userSize;
    }
    EXPECT_EQ(store.GetIcon("Mixed", ic16), store.GetIcon("Mixed", ic16));  // owned by the store
}

TEST_F(IconStoreTest, ImageListsShareOneIndexPerIcon)
{
    // Initialisation already placed the close and close-window images.
    EXPECT_EQ(store.CloseImageIndex(), 0);
    EXPECT_EQ(store.OpenImageIndex(), -1);  // "GrayArrowRight" is not in this library
    EXPECT_EQ(store.CloseWindowImageIndex(), 1);

    // The first request adds the icon to each list after the two entries made at initialisation,
    // so it gets index 2; a later request in any case returns the same index.
    const int large = store.GetImageListIndex("OnlyLarge");
    EXPECT_EQ(large, 2);
    EXPECT_EQ(store.GetImageListIndex("onlylarge"), large);  // added once
    EXPECT_EQ(store.GetImageListIndex("Missing"), -1);
    for (TImageList* list : {store.SmallImageList(), store.MediumImageList(), store.LargeImageList()})
        EXPECT_EQ(list->Count(), 3);
    // Blank where the icon lacks the size, the icon where it has it.
    EXPECT_EQ(store.SmallImageList()->Image(large).pixelColor(8, 8).alpha(), 0);
    EXPECT_EQ(store.MediumImageList()->Image(large).pixelColor(12, 12).alpha(), 0);
    EXPECT_EQ(store.LargeImageList()->Image(large).pixelColor(16, 16), QColor(Qt::magenta));

    const int mixed = store.GetImageListIndex("Mixed");
    // Each list takes the icon's image of its own side: green at 16 px, where the 32-bit images
    // beat the 8-bit red one, and yellow at 24 px.
    EXPECT_EQ(store.SmallImageList()->Image(mixed).pixelColor(8, 8), QColor(Qt::green));
    EXPECT_EQ(store.MediumImageList()->Image(mixed).pixelColor(8, 8), QColor(Qt::yellow));
    // Its first image is 16 px, so the 32 px list gets a blank.
    EXPECT_EQ(store.LargeImageList()->Image(mixed).pixelColor(8, 8).alpha(), 0);

    EXPECT_EQ(store.GetImageName(large), "OnlyLarge");
    // Index 0, the close image, is the "GrayArrowDown" icon.
    EXPECT_EQ(store.GetImageName(0), "GrayArrowDown");
    // An index past the end, or below zero, gives an empty name.
    EXPECT_EQ(store.GetImageName(99), "");
    EXPECT_EQ(store.GetImageName(-1), "");
}

TEST_F(IconStoreTest, DrawsFromTheListOfTheSize)
{
    // Draws "Mixed" at (2, 2) on white and reads pixel (10, 10), which lies inside both the 16 and
    // the 24 px image.
    auto drawn = [&](TIconListSize size, bool enabled) {
        QImage canvas(40, 40, QImage::Format_RGB32);
        canvas.fill(Qt::white);
        QPainter painter(&canvas);
        store.Draw(painter, 2, 2, enabled, size, QStringLiteral("Mixed"));
        painter.end();
        return canvas.pixelColor(10, 10);
    };
    EXPECT_EQ(drawn(ic16, true), QColor(Qt::green));
    EXPECT_EQ(drawn(ic24, true), QColor(Qt::yellow));
    EXPECT_EQ(drawn(ic48, true), QColor(Qt::white));  // no 48 px list: nothing drawn
    // With blend colour blue, a disabled green pixel comes out about half green and half blue,
    // near 127 in each channel.
    store.SmallImageList()->SetBlendColor(clBlue);
    const QColor disabled = drawn(ic16, false);
    EXPECT_NEAR(disabled.green(), 127, 2);
    EXPECT_NEAR(disabled.blue(), 127, 2);

    QImage canvas(8, 8, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    store.Draw(painter, 0, 0, true, ic16, 99);  // an index out of range draws nothing
    painter.end();
    EXPECT_EQ(canvas.pixelColor(4, 4), QColor(Qt::white));
}

TEST_F(IconStoreTest, CreateGlyphPaintsOnTheTransparentColour)
{
    // The glyph is first filled with the given colour (silver, 0xC0 in each channel), which shows
    // at the corner, and then the icon is painted over it.
    const QImage glyph = store.CreateGlyph("GrayClose", ic16, 0, clSilver);
    ASSERT_EQ(glyph.size(), QSize(16, 16));
    EXPECT_EQ(glyph.pixelColor(0, 0), QColor(0xC0, 0xC0, 0xC0));
    EXPECT_EQ(glyph.pixelColor(8, 8), QColor(Qt::gray));
    EXPECT_EQ(store.CreateGlyph("OnlyLarge", ic16, 0, clSilver).size(), QSize(32, 32));  // the image's size
    // An unknown name gives a null image.
    EXPECT_TRUE(store.CreateGlyph("Unknown", ic16, 0, clSilver).isNull());
}

// Each bad file leaves the global store empty but usable: a missing file, a group whose image 9 is
// absent, and a few bytes starting with "MZ". No index is found, no icon is returned, glyphs are
// null and the lists are empty.
TEST(IconStore, MissingOrDamagedLibraryLeavesTheStoreWithoutIcons)
{
    QTemporaryDir dir;
    TIconLibraryWriter lost;  // a group naming an image the file lacks
    lost.AddResource(14, TResourceName::FromName("GrayClose"), GroupDirectory({{QByteArray(8, 'x'), 16, 32}}, {9}));
    const QString files[] = {dir.filePath("none.icl"), WriteFile(QDir(dir.path()), "lost.icl", lost.Bytes()),
                             WriteFile(QDir(dir.path()), "junk.icl", "MZ junk")};
    for (const QString& file : files) {
        SetIconListLibraryFileName(file);
        // Freeing drops the current store, so the next GetIconListLibrary builds a new one from
        // the file name just set.
        FreeIconListLibrary();
        TIconListLibrary* store = GetIconListLibrary();
        EXPECT_EQ(store->CloseImageIndex(), -1);
        EXPECT_EQ(store->OpenImageIndex(), -1);
        EXPECT_EQ(store->CloseWindowImageIndex(), -1);
        EXPECT_EQ(store->GetIcon("GrayClose", ic16), nullptr);
        EXPECT_EQ(store->GetImageListIndex("GrayClose"), -1);
        EXPECT_TRUE(store->CreateGlyph("GrayClose", ic16, 0, clWhite).isNull());
        EXPECT_EQ(store->SmallImageList()->Count(), 0);
    }
    // Clears the name and the store so the next test starts from the default.
    SetIconListLibraryFileName(QString());
    FreeIconListLibrary();
}

TEST(IconStore, TheProgramsLibraryLiesBesideIt)
{
    // An empty name selects the default: the program's directory, its base name and ".icl".
    SetIconListLibraryFileName(QString());
    EXPECT_EQ(IconListLibraryFileName(), QCoreApplication::applicationDirPath() + "/" +
                                             QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName() + ".icl");
    // The build writes the program's library beside the test programs too.
    SetIconListLibraryFileName(QCoreApplication::applicationDirPath() + "/Zentavo.icl");
    FreeIconListLibrary();
    TIconListLibrary* store = GetIconListLibrary();
    // Repeated calls return the same store object.
    EXPECT_EQ(store, GetIconListLibrary());
    // This library has "GrayArrowRight", so close, open and close-window take 0, 1 and 2, and
    // PlayButton is added next at 3.
    EXPECT_EQ(store->CloseImageIndex(), 0);
    EXPECT_EQ(store->OpenImageIndex(), 1);
    EXPECT_EQ(store->CloseWindowImageIndex(), 2);
    EXPECT_EQ(store->GetImageName(1), "GrayArrowRight");
    const int play = store->GetImageListIndex("playbutton");
    EXPECT_EQ(play, 3);
    for (TImageList* list : {store->SmallImageList(), store->MediumImageList(), store->LargeImageList()}) {
        const QImage image = list->Image(play);
        int opaque = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                opaque += qAlpha(image.pixel(x, y)) > 200;
        // More than a third of each list's image must have alpha over 200, so the list did not
        // receive a blank.
        EXPECT_GT(opaque, image.width() * image.height() / 3) << list->Width();  // not a blank
    }
    EXPECT_EQ(store->GetIcon("Timer", ic48)->Width(), 48);
    SetIconListLibraryFileName(QString());
    FreeIconListLibrary();
}
