/*
 * Exercises TImageList: indexed adding, deleting and clearing with its changed signal,
 * transparency from key colours and masks, and drawing in each style with blend and background
 * colours. Solid() builds the test pictures, and PixelAt() reads results back in a single format.
 */
#include "platform/ImageList.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QPointer>

namespace {

QImage Solid(int w, int h, QColor c)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(c);
    return image;
}

QColor PixelAt(const QImage& image, int x, int y)
{
    // Converting to ARGB32 first makes the colour comparisons independent of how the list stores
    // its images.
    return image.convertToFormat(QImage::Format_ARGB32).pixelColor(x, y);
}

} // namespace

TEST(ImageList, AddCountClearKeepIndexes)
{
    TImageList list(16, 16);
    int changes = 0;
    // Counts changed signals. The expected total of four comes from two adds, one delete and one
    // clear; Image() lookups emit nothing.
    QObject::connect(&list, &TImageList::changed, [&] { ++changes; });
    EXPECT_EQ(list.Add(Solid(16, 16, Qt::red)), 0);
    EXPECT_EQ(list.Add(Solid(32, 32, Qt::blue)), 1);  // scaled to the list's size
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Image(1).size(), QSize(16, 16));
    EXPECT_EQ(PixelAt(list.Image(1), 8, 8), QColor(Qt::blue));
    // An index past the end or below zero gives a null image rather than failing.
    EXPECT_TRUE(list.Image(2).isNull());
    EXPECT_TRUE(list.Image(-1).isNull());
    list.Delete(0);
    // After index 0 is deleted, the blue image moves down to index 0.
    EXPECT_EQ(PixelAt(list.Image(0), 0, 0), QColor(Qt::blue));
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(changes, 4);
}

TEST(ImageList, MasksMakePixelsTransparent)
{
    TImageList list(4, 4);
    QImage picture = Solid(4, 4, Qt::green);
    picture.setPixelColor(1, 1, QColor(255, 0, 255));  // the key colour of masked adds
    const int keyed = list.AddMasked(picture, RGB(255, 0, 255));
    EXPECT_EQ(PixelAt(list.Image(keyed), 1, 1).alpha(), 0);
    EXPECT_EQ(PixelAt(list.Image(keyed), 0, 0), QColor(Qt::green));

    QImage mask = Solid(4, 4, Qt::black);  // black: opaque
    mask.setPixelColor(3, 0, Qt::white);    // white: transparent
    const int masked = list.Add(Solid(4, 4, Qt::red), mask);
    EXPECT_EQ(PixelAt(list.Image(masked), 3, 0).alpha(), 0);
    EXPECT_EQ(PixelAt(list.Image(masked), 2, 0), QColor(Qt::red));

    // A blank picture masked with black vanishes entirely.
    const int blank = list.AddMasked(Solid(4, 4, Qt::black), clBlack);
    EXPECT_EQ(PixelAt(list.Image(blank), 2, 2).alpha(), 0);
}

TEST(ImageList, DrawsWithAlphaAndBlendsWhenDisabled)
{
    TImageList list(2, 2);
    list.SetBlendColor(clBlue);
    QImage picture = Solid(2, 2, QColor(255, 0, 0));
    picture.setPixelColor(1, 1, Qt::transparent);
    const int index = list.Add(picture);

    struct Case { bool enabled; TDrawingStyle style; QColor topLeft; };
    const Case cases[] = {
        {true, dsTransparent, QColor(255, 0, 0)},
        {false, dsTransparent, QColor(127, 0, 127)},  // 50 % towards the blend colour
        {true, dsSelected, QColor(127, 0, 127)},
        {true, dsFocus, QColor(191, 0, 63)},
    };
    for (const Case& c : cases) {
        QImage canvas = Solid(4, 4, Qt::white);
        QPainter painter(&canvas);
        // Drawing at (1,1) places the image's top-left pixel at canvas (1,1) and its transparent
        // pixel at (2,2). Canvas (0,0) lies outside the image.
        list.Draw(painter, 1, 1, index, c.style, c.enabled);
        painter.end();
        const QColor got = canvas.pixelColor(1, 1);
        // A tolerance of 2 allows for rounding in the blend.
        EXPECT_NEAR(got.red(), c.topLeft.red(), 2) << c.style << c.enabled;
        EXPECT_NEAR(got.blue(), c.topLeft.blue(), 2) << c.style << c.enabled;
        EXPECT_EQ(canvas.pixelColor(2, 2), QColor(Qt::white));  // transparent pixel stays
        EXPECT_EQ(canvas.pixelColor(0, 0), QColor(Qt::white));  // nothing outside the image
    }
}

TEST(ImageList, BlendWithNoColourFadesTheImage)
{
    TImageList list(2, 2);
    list.SetBlendColor(clNone);
    const int index = list.Add(Solid(2, 2, QColor(255, 0, 0)));
    // With clNone there is no colour to blend toward, so the alpha is halved and the red channel
    // stays unchanged.
    const QColor faded = PixelAt(list.DrawnImage(index, false), 0, 0);
    EXPECT_NEAR(faded.alpha(), 127, 2);
    EXPECT_EQ(faded.red(), 255);
}

TEST(ImageList, NormalStyleFillsTheBackgroundColourOnlyWhenSet)
{
    TImageList list(2, 2);
    QImage picture(2, 2, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    const int index = list.Add(picture);
    // With no background colour set, a transparent pixel stays transparent even in dsNormal.
    EXPECT_EQ(PixelAt(list.DrawnImage(index, dsNormal, true), 0, 0).alpha(), 0);
    list.SetBkColor(clYellow);
    EXPECT_EQ(PixelAt(list.DrawnImage(index, dsNormal, true), 0, 0), QColor(Qt::yellow));
    // dsTransparent ignores the background colour that dsNormal fills.
    EXPECT_EQ(PixelAt(list.DrawnImage(index, dsTransparent, true), 0, 0).alpha(), 0);
}

TEST(ImageList, ViewsSeeTheListGo)
{
    auto list = std::make_unique<TImageList>(16, 16);
    // QPointer clears itself when the list object is destroyed, which shows the list is deleted
    // through QObject.
    QPointer<TImageList> view(list.get());
    list.reset();
    EXPECT_TRUE(view.isNull());
}
