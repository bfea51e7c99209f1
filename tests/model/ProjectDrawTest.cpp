/*
 * Paints a fake project row into an image with TProjectData::Draw and checks pixels at fixed
 * places for each layout, button state and screen scale. FakeProject overrides the data Draw reads
 * (name, colour, total text, cloud, archive, attributes and flags), so a test can change one field
 * and paint again. Paint fills the image with magenta first, so untouched pixels differ from
 * kBack; Any, Near, Is and NotBack search a rectangle for a matching colour. The fixture sets 96
 * PPI before and after each test, so a test that sets 192 cannot move pixel positions in later
 * ones.
 */
#include "controls/paint/DPIScaling.h"
#include "model/ProjectData.h"
#include "platform/Colors.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <functional>

namespace {

const TAeroButtonState kNormal{0}, kHot{1}, kPressed{2};

// Background handed to Draw; NotBack counts any other colour as something drawn.
const TColor kBack = 0x202020;
const TColor kProject = 0x0000FF;  // red
const QRgb kNameRgb = qRgb(0x4D, 0x3D, 0x3D);

// Fields are public so a test changes one answer and repaints; GetFlags returns the list only when
// hasFlags is set, and null otherwise, as the base class does.
class FakeProject : public TProjectData
{
public:
    QString name = "Website";
    QString total = "12:34";
    QString attr;
    bool cloud = false, cloudEmpty = false, archived = false;
    TProjectFlagList flags;
    bool hasFlags = false;

    QString Name() const override { return name; }
    TColor Color() const override { return kProject; }
    QString GetTotalTimeStr(TZtavLayout) override { return total; }
    bool Cloud() const override { return cloud; }
    bool CloudEmpty() const override { return cloudEmpty; }
    bool Archived() const override { return archived; }
    QString GetAttrText() const override { return attr; }
    const TProjectFlagList* GetFlags() override { return hasFlags ? &flags : nullptr; }
};

// Draws the row over the whole image rectangle, passing kBack as the background colour.
QImage Paint(TProjectData& project, TZtavLayout layout, TAeroButtonState state, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::magenta);
    QPainter p(&image);
    project.Draw(p, QRect(QPoint(0, 0), size), layout, state, kBack);
    return image;
}

// Builds a QRgb through the channel macros, so kProject 0x0000FF becomes qRgb(255, 0, 0).
QRgb Rgb(TColor c)
{
    return qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
}

// True when some pixel of the area satisfies the test.
bool Any(const QImage& image, const QRect& area, const std::function<bool(QRgb)>& test)
{
    // The area is clipped first, so rectangles that reach past an image edge read only real
    // pixels.
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (test(image.pixel(x, y) | 0xFF000000))
                return true;
    return false;
}

bool Near(QRgb a, QRgb b, int tolerance = 24)
{
    // All three channels must lie within tolerance; the default of 24 lets blended edge pixels
    // match.
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance
        && std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

auto Is(QRgb colour, int tolerance = 24)
{
    // Captures colour and tolerance by value, so the predicate outlives the call.
    return [colour, tolerance](QRgb p) { return Near(p, colour, tolerance); };
}
auto NotBack()
{
    return [](QRgb p) { return p != Rgb(kBack); };
}

class ProjectDraw : public ::testing::Test
{
protected:
    // Tests that scale call SetScreenPPI themselves; TearDown puts 96 back for the next test.
    void SetUp() override { SetScreenPPI(96); }
    void TearDown() override { SetScreenPPI(96); }
    FakeProject project;
};

TEST_F(ProjectDraw, OneLineLayouts)
{
    const int W = 300, H = 26;
    // At 96 PPI the band covers x 0 to 25 over the full 26-pixel height and ends before x 27.
    const QImage def = Paint(project, ptlDefault, kNormal, {W, H});
    EXPECT_EQ(def.pixel(1, 1), Rgb(kProject));        // the colour band
    EXPECT_EQ(def.pixel(25, 24), Rgb(kProject));
    EXPECT_EQ(def.pixel(27, 1), Rgb(kBack));
    EXPECT_EQ(def.pixel(31, 6), Rgb(kProject));       // the two-bar glyph at (30, 5), 16 pixels
    EXPECT_EQ(def.pixel(31, 19), Rgb(kProject));
    EXPECT_EQ(def.pixel(44, 19), Rgb(kBack));
    EXPECT_EQ(def.pixel(W - 15, 8), qRgb(255, 255, 255));  // HAMBURGERW at (R - 22, 5)
    EXPECT_TRUE(Any(def, QRect(50, 5, 100, 16), Is(kNameRgb)));  // the name
    EXPECT_TRUE(Any(def, QRect(W - 80, 5, 59, 16), NotBack()));  // the total

    // Hot and pressed draw the menu glyph in the same colour, unlike the white of the normal
    // state.
    EXPECT_EQ(Paint(project, ptlDefault, kHot, {W, H}).pixel(W - 15, 8), qRgb(0xFF, 0xC8, 0x3C));
    EXPECT_EQ(Paint(project, ptlDefault, kPressed, {W, H}).pixel(W - 15, 8), qRgb(0xFF, 0xC8, 0x3C));

    // The compact layout keeps the menu glyph in the name colour even when hot, and puts its total
    // in the 14 pixels ending 26 from the right.
    const QImage compact = Paint(project, ptlCompact, kHot, {W, H});
    EXPECT_EQ(compact.pixel(W - 15, 8), kNameRgb);  // HAMBURGER1 always
    EXPECT_TRUE(Any(compact, QRect(W - 40, 5, 14, 16), NotBack()));

    // A long name stops before the total's place, cut with an ellipsis.
    project.name = QString(80, 'W');
    // With the total empty the name could run to the right edge, so the blank strip from W - 75 to
    // W - 22 shows that it still stops.
    project.total.clear();
    const QImage longName = Paint(project, ptlDefault, kNormal, {W, H});
    EXPECT_TRUE(Any(longName, QRect(W - 90, 5, 15, 16), Is(kNameRgb)));
    EXPECT_FALSE(Any(longName, QRect(W - 75, 0, 53, H), NotBack()));
}

TEST_F(ProjectDraw, CompactTotalKeepsItsRoomWhenScaled)
{
    SetScreenPPI(192);
    // Clearing the name leaves only the total able to draw into the checked strips.
    project.name.clear();
    const int W = 400, H = 52;
    const QImage image = Paint(project, ptlCompact, kNormal, {W, H});
    // The total sits between R - 80 and R - 52 at twice the size.
    EXPECT_TRUE(Any(image, QRect(W - 80, 10, 28, 30), NotBack()));
    EXPECT_FALSE(Any(image, QRect(W - 52, 0, 7, H), NotBack()));
}

// ptlNone is the two-line layout: the name on top, the total below in its own colour, and a menu
// glyph only when hot.
TEST_F(ProjectDraw, LargeLayout)
{
    const int W = 360, H = 48;
    const QImage image = Paint(project, ptlNone, kNormal, {W, H});
    EXPECT_EQ(image.pixel(5, 40), Rgb(kProject));  // 10-pixel band
    EXPECT_EQ(image.pixel(11, 40), Rgb(kBack));
    EXPECT_EQ(image.pixel(17, 9), Rgb(kProject));  // the 32-pixel glyph at (16, 8)
    EXPECT_EQ(image.pixel(17, 38), Rgb(kProject));
    EXPECT_EQ(image.pixel(40, 35), Rgb(kBack));
    EXPECT_TRUE(Any(image, QRect(54, 5, 120, 17), Is(kNameRgb, 6)));
    EXPECT_TRUE(Any(image, QRect(54, 23, 60, 20), Is(qRgb(0xA7, 0x70, 0x70))));  // total, second line
    EXPECT_FALSE(Any(image, QRect(W - 26, 0, 26, H), NotBack()));  // menu glyph only when hot

    const QImage hot = Paint(project, ptlNone, kHot, {W, H});
    // The hot glyph is centred vertically: (48 - 16) / 2 = 16 is its top, and y 19 is three pixels
    // into it.
    EXPECT_EQ(hot.pixel(W - 15, (H - 16) / 2 + 3), kNameRgb);

    // An archived project draws its name in grey instead of the name colour.
    project.archived = true;
    const QImage archived = Paint(project, ptlNone, kNormal, {W, H});
    EXPECT_FALSE(Any(archived, QRect(54, 5, 120, 17), Is(kNameRgb, 6)));
    EXPECT_TRUE(Any(archived, QRect(54, 5, 120, 17), Is(qRgb(0x80, 0x80, 0x80))));
}

// The flag rectangles are read after Draw; they sit right of x 54, one line height apart and as
// wide as that step.
TEST_F(ProjectDraw, FlagsTakeTheirColourAndPlace)
{
    const int W = 360, H = 48;
    project.hasFlags = true;
    project.flags.Add(std::make_unique<TProjectFlag>(0xF024, clNone, "Plain"));
    project.flags.Add(std::make_unique<TProjectFlag>(0xF024, clBlue, "Blue"));
    const QImage image = Paint(project, ptlNone, kNormal, {W, H});

    const QRect first = project.flags[0]->FlagRect();
    const QRect second = project.flags[1]->FlagRect();
    ASSERT_FALSE(first.isEmpty());
    EXPECT_EQ(second.left() - first.left(), first.width());  // one line height apart
    EXPECT_GT(first.left(), 54);
    EXPECT_TRUE(Any(image, first, Is(Rgb(kProject), 40)));  // no own colour: the project's
    EXPECT_TRUE(Any(image, second, Is(Rgb(clBlue), 40)));
    EXPECT_FALSE(Any(image, second, Is(Rgb(kProject), 40)));

    // A glyph the icon font lacks shows the plain flag.
    FakeProject other;
    other.hasFlags = true;
    other.flags.Add(std::make_unique<TProjectFlag>(0xF466, clNone, "Box"));
    const QImage box = Paint(other, ptlNone, kNormal, {W, H});
    project.flags.Delete(1);
    const QImage plain = Paint(project, ptlNone, kNormal, {W, H});
    // The unknown glyph is compared with the same project after its second flag is deleted, so
    // both images and both rectangles must be identical.
    EXPECT_EQ(box, plain);
    EXPECT_EQ(other.flags[0]->FlagRect(), project.flags[0]->FlagRect());
}

TEST_F(ProjectDraw, AttributesAndCloudMark)
{
    const int W = 360, H = 48;
    // Longer than 10 characters: the first 8 and "...".
    project.attr = "alpha, beta";
    const QImage longAttr = Paint(project, ptlNone, kNormal, {W, H});
    project.attr = "alpha, b...";
    // Whole images are compared, so the cut text must be exactly the string given here.
    EXPECT_EQ(longAttr, Paint(project, ptlNone, kNormal, {W, H}));
    project.attr = "one;two";
    const QImage shortAttr = Paint(project, ptlNone, kNormal, {W, H});
    project.attr.clear();
    const QImage noAttr = Paint(project, ptlNone, kNormal, {W, H});
    // A short attribute text is drawn as it stands, so the image differs from one with no
    // attributes.
    EXPECT_NE(shortAttr, noAttr);

    // The cloud mark follows the name in grey; CloudEmpty adds a star behind it.
    const QImage local = Paint(project, ptlNone, kNormal, {W, H});
    project.cloud = true;
    const QImage cloud = Paint(project, ptlNone, kNormal, {W, H});
    EXPECT_FALSE(Any(local, QRect(54, 0, W - 54, 22), Is(qRgb(0x80, 0x80, 0x80), 8)));
    EXPECT_TRUE(Any(cloud, QRect(54, 0, W - 54, 22), Is(qRgb(0x80, 0x80, 0x80), 8)));
    project.cloudEmpty = true;
    EXPECT_NE(Paint(project, ptlNone, kNormal, {W, H}), cloud);
}

// The base class answers with a fixed colour, no flags, no image and no task list; the font tables
// and menu glyphs are looked up by name, and an unknown glyph name gives a null image.
TEST(ProjectData, BaseAnswersAndTables)
{
    TProjectData base;
    EXPECT_EQ(base.Color(), TColor(0x8000));
    EXPECT_EQ(base.GetFlags(), nullptr);
    EXPECT_EQ(base.GetImage(true), nullptr);
    QStringList tasks;
    EXPECT_FALSE(base.GetTaskList(tasks));
    EXPECT_EQ(TProjectTotals().GetTotalStr(ptlCompact), "none");

    EXPECT_EQ(CurrentFontType, ftSegoe);
    EXPECT_STREQ(FontNames[ftCalibriLight], "Calibri");
    EXPECT_STREQ(LightFontNames[ftCalibriLight], "Calibri Light");
    EXPECT_STREQ(LightFontNames[ftTimesNewRoman], "Times New Roman");

    for (const char* name : {"HAMBURGER1", "HAMBURGER2", "HAMBURGERW"})
        EXPECT_FALSE(MenuGlyph(name).isNull()) << name;
    EXPECT_TRUE(MenuGlyph("HAMBURGER3").isNull());
}

// With size 32 at (4, 4) the top bar runs from y 4 to 19 over the full width to x 35, and the left
// bar runs from x 4 to 19 down to y 35; (20, 35) lies outside both and stays white.
TEST(ProjectData, DrawZTAVIcon)
{
    QImage image(40, 40, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setBrush(Qt::green);
    TProjectData::DrawZTAVIcon(p, 4, 4, 32, kProject);
    // The caller's brush must be left as it was before the call.
    EXPECT_EQ(p.brush().color(), QColor(Qt::green));
    p.end();
    EXPECT_EQ(image.pixel(35, 19), Rgb(kProject));  // top bar: 32 wide, 16 high
    EXPECT_EQ(image.pixel(35, 20), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(19, 35), Rgb(kProject));  // left bar
    EXPECT_EQ(image.pixel(20, 35), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(3, 3), qRgb(255, 255, 255));
}

// The project list darkens a running (yellow) or chosen row: its name and time stay readable.
TEST_F(ProjectDraw, TextsStayReadableOnRunningAndChosenRows)
{
    // The yellow background as it is, plus darkened copies of the yellow and of a light grey, both
    // lowered by 50 luminance.
    for (const TColor back : {TColor(0x42E2EC), ChangeLuminance(0x42E2EC, -50), ChangeLuminance(0xF4F4F4, -50)}) {
        SCOPED_TRACE(ColorToString(back).toStdString());
        QImage image(QSize(360, 48), QImage::Format_RGB32);
        {
            QPainter p(&image);
            project.Draw(p, QRect(0, 0, 360, 48), ptlNone, kNormal, back);
        }
        // In each text area the highest contrast of any pixel with the background must reach 97%
        // of TextContrast; best starts at 1, the ratio of a colour with itself.
        for (const QRect area : {QRect(54, 5, 120, 17), QRect(54, 23, 60, 20)}) {
            double best = 1;
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x)
                    best = std::max(best, ContrastRatio(QColorToColor(image.pixelColor(x, y)), back));
            EXPECT_GE(best, TextContrast * 0.97);
        }
    }
}

}  // namespace
