// The host's drawing callback: every operation on a recorded page.

#include "RecordingPaintDevice.h"

#include "platform/FontSubstitution.h"
#include "reports/printing/ZentavoPrintTemplates.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <climits>

namespace {

// Draws onto a recording device through the host's global callback; the host keeps canvas, scale
// and drawing state globally, so SetUp resets them and TearDown clears the canvas.
class TemplateCallbackTest : public ::testing::Test
{
protected:
    // Every test starts at scale 2.5 with a 10-point Arial font; the drawing state is reset
    // because it is not tied to one painter.
    void SetUp() override
    {
        InstallFontSubstitutions();
        ASSERT_TRUE(fDir.isValid());
        TZentavoTemplate::SetTemplatesFolder(fDir.path());
        TZentavoTemplate::SetLogoFileNameSource({});
        fPainter.begin(&fDevice);
        TemplateHost::SetScale(2.5);
        TemplateHost::ResetDrawingState();
        TemplateHost::SetCanvas(&fPainter);
        Op(opFont, 0, 10, 0, 0, QStringLiteral("Arial"));
    }
    void TearDown() override
    {
        // Cleared before the painter ends, so the callback never draws on an inactive painter.
        TemplateHost::SetCanvas(nullptr);
        fPainter.end();
        TZentavoTemplate::SetTemplatesFolder(QString());
    }

    // r starts at res (INT_MIN by default), so an operation that writes no result returns res
    // unchanged, which several tests compare against.
    int Op(int op, int a, int b, int c, int d, const QString& text = QString(), int res = INT_MIN)
    {
        int32_t r = res;
        TemplateHost::Callback()(op, a, b, c, d, reinterpret_cast<const char16_t*>(text.utf16()), &r);
        return r;
    }
    int Width(const QString& text) { return Op(opTextWidth, 0, 0, 0, 0, text); }
    const std::vector<TRecordedText>& Texts() { return fDevice.Engine().Texts; }

    QTemporaryDir fDir;
    TRecordingPaintDevice fDevice;
    QPainter fPainter;
};

// opText takes the position in a and b, the alignment in c and a box width in d. Without a box, 1
// ends the text at x, 2 centres it on x and 3 draws nothing; in a box, unknown values fall back to
// left. Centres use integer halving: with w = 40, (0 - 40) / 2 gives 480 and (300 - 40) / 2 gives
// 630.
TEST_F(TemplateCallbackTest, TextAlignmentsWithAndWithoutBox)
{
    const QString word = QStringLiteral("Total");
    const int w = Width(word);
    ASSERT_GT(w, 10);
    struct Case
    {
        int C, D;
        int X;  // expected left of the drawn text; INT_MIN: nothing drawn
    };
    const Case cases[] = {
        {0, 0, 500},
        {1, 0, 500 - w},
        {2, 0, 500 + (0 - w) / 2},
        {3, 0, INT_MIN},
        {0, 300, 500},
        {1, 300, 800 - w},
        {2, 300, 500 + (300 - w) / 2},
        {7, 300, 500},  // unknown alignment in a box: left
    };
    for (const Case& c : cases) {
        fDevice.Engine().Texts.clear();
        Op(opText, 500, 100, c.C, c.D, word);
        if (c.X == INT_MIN) {
            EXPECT_TRUE(Texts().empty()) << "C=" << c.C;
            continue;
        }
        ASSERT_EQ(Texts().size(), 1u) << "C=" << c.C << " D=" << c.D;
        EXPECT_EQ(Texts()[0].Text, word);
        EXPECT_NEAR(Texts()[0].Baseline.x(), c.X, 0.01) << "C=" << c.C << " D=" << c.D;
        // The given position is the top of the text's cell.
        EXPECT_NEAR(Texts()[0].Baseline.y(), 100 + QFontMetrics(Texts()[0].Font).ascent(), 0.01);
        // Boxed text is clipped to the box width and the text height.
        if (c.D != 0)
            EXPECT_EQ(Texts()[0].Clip.toRect(), QRect(500, 100, c.D, Op(opTextHeight, 0, 0, 0, 0, word)));
        else
            EXPECT_TRUE(Texts()[0].Clip.isNull());
    }
}

// Shortening keeps the text inside the 120-wide box, so it never starts left of x.
TEST_F(TemplateCallbackTest, TextTooWideForItsBoxEndsInAnEllipsis)
{
    const QString text = QStringLiteral("A description far too long for its column");
    Op(opText, 100, 50, 1, 120, text);
    ASSERT_EQ(Texts().size(), 1u);
    const QString shown = Texts()[0].Text;
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_LE(Width(shown), 120);
    EXPECT_GE(Texts()[0].Baseline.x(), 100);
}

// opFont takes size in b, colour in c and style in d, and returns size × scale: 10 × 2.5 = 25, 40
// × 2.5 = 100. Colours hold red in the low byte, and style 1 is bold.
TEST_F(TemplateCallbackTest, FontHeightIsTheCellHeightOfSizeTimesScale)
{
    // B 10 at Scale 2.5: a cell of 25 device pixels.
    EXPECT_EQ(Op(opFont, 0, 10, 0x0000FF, 1, QStringLiteral("Arial")), 25);
    EXPECT_EQ(Op(opTextHeight, 0, 0, 0, 0, QStringLiteral("Hj")), 25);
    Op(opText, 0, 0, 0, 0, QStringLiteral("x"));
    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_TRUE(Texts()[0].Font.bold());
    EXPECT_EQ(Texts()[0].Color, QColor(255, 0, 0));  // $000000FF is red
    const QFontMetrics fm(Texts()[0].Font);
    EXPECT_EQ(fm.ascent() + fm.descent(), 25);
    // A style outside 0..3 keeps the style; the height follows every size.
    EXPECT_EQ(Op(opFont, 0, 40, 0, 9, QStringLiteral("Calibri")), 100);
    Op(opText, 0, 0, 0, 0, QStringLiteral("y"));
    EXPECT_TRUE(Texts()[1].Font.bold());
}

// opLine leaves the current point at its end, which opLineTo continues from and opMoveTo only
// moves. opFillRect takes left, top, right and bottom, so 10,20,110,70 becomes 100 × 50. Brush
// style 0 is clear and fills nothing; style 5 keeps the previous style and changes only the
// colour.
TEST_F(TemplateCallbackTest, PenLinesBrushAndFill)
{
    Op(opPen, 0, 0, 0x00FF0000, 3);
    Op(opLine, 10, 20, 300, 20);
    Op(opLineTo, 300, 200, 0, 0);  // from where the line ended
    Op(opMoveTo, 5, 5, 0, 0);
    Op(opLineTo, 6, 6, 0, 0);
    const auto& lines = fDevice.Engine().Lines;
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].Line, QLineF(10, 20, 300, 20));
    EXPECT_EQ(lines[0].Color, QColor(0, 0, 255));
    EXPECT_EQ(lines[0].Width, 3);
    EXPECT_EQ(lines[1].Line, QLineF(300, 20, 300, 200));
    EXPECT_EQ(lines[2].Line, QLineF(5, 5, 6, 6));

    Op(opFillRect, 0, 0, 100, 100);  // the page starts with a clear brush: nothing
    Op(opBrush, 0, 0, 0x0000FF00, 1);
    Op(opFillRect, 10, 20, 110, 70);
    Op(opBrush, 0, 0, 0x00000000, 5);  // style kept, colour taken
    Op(opFillRect, 0, 0, 1, 1);
    Op(opBrush, 0, 0, 0x00FFFFFF, 0);
    Op(opFillRect, 0, 0, 100, 100);
    const auto& rects = fDevice.Engine().Rects;
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_EQ(rects[0].Rect, QRectF(10, 20, 100, 50));
    EXPECT_EQ(rects[0].Color, QColor(0, 255, 0));
    EXPECT_EQ(rects[1].Color, QColor(0, 0, 0));
}

TEST_F(TemplateCallbackTest, ImagesByAlignmentAndResult)
{
    // Scaled to a 50-pixel height the 200 × 100 picture is 100 wide, and the drawn height is
    // returned; in a 40 × 40 box it becomes 40 × 20, returning 20.
    QImage picture(200, 100, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(fDir.filePath(QStringLiteral("logo.png"))));
    // Fitted into 100 x 300: 100 x 50.
    struct Case
    {
        int Res;
        int X;  // INT_MIN: not drawn
    };
    // The result slot carries the alignment in: 0 left, 1 right in the 300-wide box, 2 centred, 5
    // not drawn although the height is still returned.
    const Case cases[] = {{0, 40}, {1, 40 + 300 - 100}, {2, 40 + (300 - 100) / 2}, {5, INT_MIN}};
    for (const Case& c : cases) {
        fDevice.Engine().Images.clear();
        EXPECT_EQ(Op(opImage, 40, 60, 300, 50, QStringLiteral("logo.png"), c.Res), 50) << c.Res;
        if (c.X == INT_MIN) {
            EXPECT_TRUE(fDevice.Engine().Images.empty());
        } else {
            ASSERT_EQ(fDevice.Engine().Images.size(), 1u);
            EXPECT_EQ(fDevice.Engine().Images[0].Rect, QRectF(c.X, 60, 100, 50));
        }
    }
    // An absolute name is used as it is.
    EXPECT_EQ(Op(opImage, 0, 0, 40, 40, fDir.filePath(QStringLiteral("logo.png")), 0), 20);
    // No logo set up, a missing file: nothing, Res as it came.
    fDevice.Engine().Images.clear();
    EXPECT_EQ(Op(opImage, 0, 0, 300, 50, QString(), 1), 1);
    EXPECT_EQ(Op(opImage, 0, 0, 300, 50, QStringLiteral("missing.png"), 2), 2);
    EXPECT_TRUE(fDevice.Engine().Images.empty());
    // The empty name is the invoice logo.
    TZentavoTemplate::SetLogoFileNameSource([this] { return fDir.filePath(QStringLiteral("logo.png")); });
    EXPECT_EQ(Op(opImage, 0, 0, 300, 50, QString(), 0), 50);
    EXPECT_EQ(fDevice.Engine().Images.size(), 1u);
}

// Unknown operation numbers, and any operation without a canvas, leave the result slot as passed,
// so no width or height is reported and nothing is recorded.
TEST_F(TemplateCallbackTest, NothingWithoutCanvasOrForUnknownOperations)
{
    EXPECT_EQ(Op(11, 0, 0, 0, 0, QStringLiteral("x"), 77), 77);
    EXPECT_EQ(Op(-1, 0, 0, 0, 0, QStringLiteral("x"), 78), 78);
    TemplateHost::SetCanvas(nullptr);
    EXPECT_EQ(Op(opTextWidth, 0, 0, 0, 0, QStringLiteral("wide text"), 79), 79);
    EXPECT_EQ(Op(opFont, 0, 10, 0, 0, QStringLiteral("Arial"), 80), 80);
    Op(opText, 0, 0, 0, 0, QStringLiteral("x"));
    EXPECT_TRUE(Texts().empty());
    // A null text and a null result are accepted.
    TemplateHost::SetCanvas(&fPainter);
    TemplateHost::Callback()(opText, 0, 0, 0, 0, nullptr, nullptr);
    TemplateHost::Callback()(opTextWidth, 0, 0, 0, 0, nullptr, nullptr);
}

// Pen and font carry to the new canvas: style 2 is italic, 20 × 2.5 gives a 50-pixel cell, and the
// colours keep red in the low byte. The brush is cleared when the canvas changes, so the first
// fill records nothing.
TEST_F(TemplateCallbackTest, PenBrushColourAndFontCarryOverToTheNextPage)
{
    Op(opPen, 0, 0, 0x000000FF, 4);
    Op(opBrush, 0, 0, 0x0000FF00, 1);
    Op(opFont, 0, 20, 0x00FF0000, 2, QStringLiteral("Calibri"));
    TRecordingPaintDevice next;
    QPainter p2(&next);
    TemplateHost::SetCanvas(&p2);
    Op(opText, 0, 0, 0, 0, QStringLiteral("x"));
    Op(opLine, 0, 0, 10, 0);
    Op(opFillRect, 0, 0, 10, 10);  // the brush is clear at the start of a page
    Op(opBrush, 0, 0, 0x0000FF00, 1);
    Op(opFillRect, 0, 0, 10, 10);
    TemplateHost::SetCanvas(nullptr);
    ASSERT_EQ(next.Engine().Texts.size(), 1u);
    EXPECT_TRUE(next.Engine().Texts[0].Font.italic());
    EXPECT_EQ(next.Engine().Texts[0].Color, QColor(0, 0, 255));
    const QFontMetrics fm(next.Engine().Texts[0].Font);
    EXPECT_EQ(fm.ascent() + fm.descent(), 50);
    ASSERT_EQ(next.Engine().Lines.size(), 1u);
    EXPECT_EQ(next.Engine().Lines[0].Width, 4);
    EXPECT_EQ(next.Engine().Lines[0].Color, QColor(255, 0, 0));
    ASSERT_EQ(next.Engine().Rects.size(), 1u);
    EXPECT_EQ(next.Engine().Rects[0].Color, QColor(0, 255, 0));
}

}  // namespace
