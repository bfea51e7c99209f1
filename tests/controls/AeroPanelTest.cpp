/*
 * Drives TAeroPanel and TAeroButton through their setters, synthetic mouse and enter/leave events
 * and DoDraw, then reads their off-screen Buffer images, image rectangles, caption extent, states
 * and child positions. Most tests run under FlatMode, which sets the global AeroPaintMode to 2 so
 * bodies are plain colours and outlines are exact ChangeLuminance shifts, and sets it back to 0 on
 * exit. The usual sequence is: change a property, check RequiresUpdate where it matters, call
 * DoDraw, then inspect the result. Click delivers events synchronously, so callbacks and state
 * changes can be checked on the very next line.
 */
#include "controls/AeroPanel.h"
#include "platform/ImageList.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QFontMetrics>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

using namespace AeroPaint;
using namespace AeroPanel;

namespace {

constexpr TColor kColor = RGB(0x50, 0x90, 0xC8);

// Same idea as a scoped mode guard, fixed to mode 2.
struct FlatMode
{
    FlatMode() { AeroPaintMode = 2; }
    ~FlatMode() { AeroPaintMode = 0; }
};

TColor Pixel(const QImage& img, int x, int y)
{
    const QRgb p = img.pixel(x, y);
    return RGB(qRed(p), qGreen(p), qBlue(p));
}

// Index k holds the k-th colour. The widgets are given list.get(), so the returned unique_ptr in
// the test keeps the images alive.
std::unique_ptr<TImageList> SolidList(std::initializer_list<QColor> colors, int size = 16)
{
    auto list = std::make_unique<TImageList>(size, size);
    for (const QColor& c : colors) {
        QImage img(size, size, QImage::Format_ARGB32);
        img.fill(c);
        list->Add(img);
    }
    return list;
}

// For a release the held-buttons set is empty, as it is after a real release; sendEvent delivers
// the event before returning.
void Click(QWidget* w, QPoint at, QEvent::Type type, Qt::MouseButton button = Qt::LeftButton)
{
    QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), button,
        type == QEvent::MouseButtonRelease ? Qt::NoButton : button, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

TEST(AeroPanel, BodyBorderAndProgressBand)
{
    FlatMode flat;
    TAeroPanel panel;
    // 102 columns leave interior columns 1 to 100 inside a one-pixel outline shifted by -25.
    panel.resize(102, 20);
    panel.SetColor(kColor);
    panel.DoDraw();
    const QImage& b = panel.Buffer();
    ASSERT_EQ(b.size(), QSize(102, 20));
    EXPECT_EQ(Pixel(b, 0, 0), ChangeLuminance(kColor, -25));
    EXPECT_EQ(Pixel(b, 101, 19), ChangeLuminance(kColor, -25));
    EXPECT_EQ(Pixel(b, 1, 10), kColor);
    EXPECT_FALSE(panel.RequiresUpdate());

    const TColor band = ChangeLuminance(kColor, 25);
    struct Case { int progress; int lastBandX; };
    // Progress runs up to 1000 over those 100 columns: 500 lights columns 1 to 50, 1000 lights all
    // 100, and 0 lights none; the outline column 101 is never covered. The buffer is read straight
    // after SetProgress with no DoDraw.
    for (const Case c : {Case{0, 0}, Case{500, 50}, Case{1000, 100}}) {
        panel.SetProgress(c.progress);
        const QImage& img = panel.Buffer();
        for (int x = 1; x <= 100; ++x)
            ASSERT_EQ(Pixel(img, x, 10), x <= c.lastBandX ? band : kColor) << c.progress << " x " << x;
        EXPECT_EQ(Pixel(img, 101, 10), ChangeLuminance(kColor, -25));
    }

    // A missing edge moves the outline off the panel: the body reaches that side.
    panel.SetProgress(0);
    // Dropping deLeft marks the panel dirty, and after the redraw column 0 at mid-height is body
    // while the top edge at (0, 0) is still outline.
    panel.SetDrawEdges(TDrawEdges{deTop, deRight, deBottom});
    EXPECT_TRUE(panel.RequiresUpdate());
    panel.DoDraw();
    EXPECT_EQ(Pixel(panel.Buffer(), 0, 10), kColor);
    EXPECT_EQ(Pixel(panel.Buffer(), 0, 0), ChangeLuminance(kColor, -25));
}

TEST(AeroPanel, ImagesCaptionAndClicks)
{
    FlatMode flat;
    auto red = SolidList({Qt::red, Qt::green});
    TAeroPanel panel;
    panel.resize(200, 30);
    panel.SetBorderWidth(2);
    panel.SetColor(clWhite);
    panel.SetImages(0, red.get());
    panel.SetImageIndex(0, 0);
    panel.SetImages(1, red.get());
    panel.SetImageIndex(1, 1);
    panel.SetCaption("Sync");
    // Measured with the panel's own font, so the expected caption extent does not depend on which
    // fonts are installed.
    const int textWidth = QFontMetrics(panel.font()).horizontalAdvance("Sync");

    // Centred: two 16-pixel images and the 4-pixel gap between them.
    panel.DoDraw();
    // Two 16-pixel images plus the 4-pixel gap make 36; (200 - 36) / 2 = 82 and 82 + 16 + 4 = 102;
    // vertically (30 - 16) / 2 = 7. The caption starts 4 past the second image: 118 + 4 = 122.
    EXPECT_EQ(panel.ImageRect(0), QRect(82, 7, 16, 16));
    EXPECT_EQ(panel.ImageRect(1), QRect(102, 7, 16, 16));
    EXPECT_EQ(Pixel(panel.Buffer(), 90, 15), clRed);
    EXPECT_EQ(Pixel(panel.Buffer(), 110, 15), RGB(0, 255, 0));
    EXPECT_EQ(panel.CaptionRight(), 122 + textWidth);

    // Right-aligned images; the caption starts at the border.
    panel.SetImageLeft(-2);
    panel.SetImageTop(1);
    panel.DoDraw();
    // ImageLeft -2 right-aligns the images so the last one ends at 198 = 200 - border 2, and the
    // first starts 36 earlier at 162; ImageTop 1 gives y = border 2 + 1 = 3.
    EXPECT_EQ(panel.ImageRect(0), QRect(162, 3, 16, 16));
    EXPECT_EQ(panel.ImageRect(1), QRect(182, 3, 16, 16));
    EXPECT_EQ(panel.CaptionRight(), 2 + textWidth);

    // Slot 3 as close button at the top right; it does not move the others.
    panel.SetImageLeft(10);
    panel.SetImageTop(-1);
    panel.SetImages(3, red.get());
    panel.SetImageIndex(3, 0);
    panel.SetCloseButton(true);
    panel.DoDraw();
    // ImageLeft 10 gives x = border 2 + 10 = 12, then 32; ImageTop -1 centres them at y 7 again.
    // Slot 3 is placed with its right edge at 198, apart from the others.
    EXPECT_EQ(panel.ImageRect(0).topLeft(), QPoint(12, 7));
    EXPECT_EQ(panel.ImageRect(1).topLeft(), QPoint(32, 7));
    EXPECT_EQ(panel.ImageRect(3), QRect(182, 5, 16, 16));
    panel.ComputeCaptionRight();
    // The caption follows slot 1, at 32 + 16 + 4 = 52; the close button does not push it.
    EXPECT_EQ(panel.CaptionRight(), 52 + textWidth);

    std::vector<int> clicked;
    panel.OnImageClick = [&](TAeroPanel* sender, int image) {
        EXPECT_EQ(sender, &panel);
        clicked.push_back(image);
    };
    // x = 28 is 12 + 16, one past QRect::right() of slot 0, and still counts as slot 0; x = 30
    // lies between that and slot 1 at 32 and hits nothing.
    Click(&panel, QPoint(197, 5), QEvent::MouseButtonPress);   // close button, right edge included
    Click(&panel, QPoint(28, 15), QEvent::MouseButtonPress);   // right edge of slot 0
    Click(&panel, QPoint(30, 15), QEvent::MouseButtonPress);   // in the gap
    Click(&panel, QPoint(40, 15), QEvent::MouseButtonPress);   // slot 1
    EXPECT_EQ(clicked, (std::vector<int>{3, 0, 1}));

    // Only images drawn by the last redraw respond.
    clicked.clear();
    // Until the next DoDraw the old rectangle of slot 1 still answers clicks; after the redraw it
    // does not.
    panel.SetImageIndex(1, -1);
    Click(&panel, QPoint(40, 15), QEvent::MouseButtonPress);
    EXPECT_EQ(clicked, (std::vector<int>{1}));
    panel.DoDraw();
    clicked.clear();
    Click(&panel, QPoint(40, 15), QEvent::MouseButtonPress);
    EXPECT_TRUE(clicked.empty());

    int painted = 0;
    panel.OnPaint = [&](TAeroPanel*, QPainter& canvas) {
        ++painted;
        EXPECT_EQ(canvas.device(), &panel.Buffer());
    };
    // FullRefresh calls OnPaint exactly once, with a painter on the panel's own Buffer.
    panel.FullRefresh();
    EXPECT_EQ(painted, 1);
}

TEST(AeroPanel, CaptionTextColour)
{
    FlatMode flat;
    TAeroPanel panel;
    panel.resize(120, 30);
    QFont f = panel.font();
    f.setPixelSize(20);
    f.setBold(true);
    panel.setFont(f);
    panel.SetCaption("HHHH");
    // The one-pixel outline ring is skipped so only body and text pixels are counted; bold
    // 20-pixel "HHHH" gives well over 20 text pixels.
    auto count = [&](TColor c) {
        int n = 0;
        const QImage& img = panel.Buffer();
        for (int y = 1; y < img.height() - 1; ++y)
            for (int x = 1; x < img.width() - 1; ++x)
                n += Pixel(img, x, y) == c;
        return n;
    };
    // The caption colour follows the body: white on navy, black on silver; once SetFontColor is
    // given, no black pixel is left.
    panel.SetColor(clNavy);   // dark body: white text
    panel.DoDraw();
    EXPECT_GT(count(clWhite), 20);
    panel.SetColor(clSilver);  // light body: black text
    panel.DoDraw();
    EXPECT_GT(count(clBlack), 20);
    panel.SetFontColor(clRed);
    panel.DoDraw();
    EXPECT_GT(count(clRed), 20);
    EXPECT_EQ(count(clBlack), 0);
}

TEST(AeroPanel, FlowLayoutOfChildren)
{
    TAeroPanel panel;
    panel.resize(100, 80);
    std::vector<TAeroButton*> buttons;
    // Four 40x20 children with the third hidden; the flow layout places only the visible ones.
    for (int i = 0; i < 4; ++i) {
        auto* b = new TAeroButton(&panel);
        b->resize(40, 20);
        buttons.push_back(b);
    }
    buttons[2]->hide();
    panel.show();
    // 100 pixels hold two 40-pixel buttons per row, so buttons 0 and 1 share row 0 and button 3
    // wraps to (0, 20).
    panel.SetUseFlowPanel(true);
    EXPECT_EQ(buttons[0]->pos(), QPoint(0, 0));
    EXPECT_EQ(buttons[1]->pos(), QPoint(40, 0));
    EXPECT_EQ(buttons[3]->pos(), QPoint(0, 20));

    // Two rows of 20 give 42 here and one row gives 22 further down, so the auto height is rows ×
    // 20 + 2.
    panel.SetAutoSizeHeight(true);
    EXPECT_EQ(panel.height(), 42);

    panel.SetFlowStyle(FlowLayout::fsRightLeftTopBottom);
    // Right to left: the first button sits at 100 - 40 = 60 and the second at 20; the next row
    // starts at the right again.
    EXPECT_EQ(buttons[0]->pos(), QPoint(60, 0));
    EXPECT_EQ(buttons[1]->pos(), QPoint(20, 0));
    EXPECT_EQ(buttons[3]->pos(), QPoint(60, 20));

    // Showing a child flows it in on the next event-loop turn.
    panel.SetFlowStyle(FlowLayout::fsLeftRightTopBottom);
    // The newly shown child is placed only after processEvents, keeping its order before button 3.
    buttons[2]->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(buttons[2]->pos(), QPoint(0, 20));
    EXPECT_EQ(buttons[3]->pos(), QPoint(40, 20));

    // A wider panel takes all four in one row, and the height follows.
    panel.resize(200, panel.height());
    // 200 pixels hold 4 × 40 = 160 in one row, putting button 3 at 120, and the auto height
    // shrinks to one row.
    EXPECT_EQ(buttons[3]->pos(), QPoint(120, 0));
    EXPECT_EQ(panel.height(), 22);
}

TEST(AeroButton, DesiredSize)
{
    TAeroButton button;
    // Without images or caption the button asks for no particular size.
    EXPECT_EQ(button.GetDesiredSize(), QSize(-1, -1));
    auto list = SolidList({Qt::red}, 24);
    button.SetImages(list.get());
    // A 24-pixel image asks for 28 square. With a caption the height comes from the font (height +
    // 6) and the width is text + 10, plus 28 for the image and 16 for the arrow.
    EXPECT_EQ(button.GetDesiredSize(), QSize(28, 28));
    button.SetCaption("Check for updates");
    const QFontMetrics fm(button.font());
    const int tw = fm.horizontalAdvance("Check for updates");
    EXPECT_EQ(button.GetDesiredSize(), QSize(tw + 10 + 28, fm.height() + 6));
    button.SetHasSubFolderArrow(true);
    EXPECT_EQ(button.GetDesiredSize(), QSize(tw + 10 + 28 + 16, fm.height() + 6));
    button.SetImages(nullptr);
    EXPECT_EQ(button.GetDesiredSize(), QSize(tw + 10 + 16, fm.height() + 6));

    button.SetHasSubFolderArrow(false);
    // With AutoSize on, the button resizes at once; with the image list set the width is text + 24
    // + 14, the same as text + 10 + 28.
    button.SetAutoSize(true);
    EXPECT_EQ(button.size(), QSize(tw + 10, fm.height() + 6));
    button.SetImages(list.get());
    EXPECT_EQ(button.size(), QSize(tw + 24 + 14, fm.height() + 6));
}

TEST(AeroButton, LooksPerState)
{
    FlatMode flat;
    TAeroButton button;
    button.resize(40, 20);
    button.SetColor(kColor);
    button.DoDraw();
    EXPECT_EQ(button.State(), bsNormal);
    // In flat mode a normal button has no outline: even the corner pixel is the plain colour.
    EXPECT_EQ(Pixel(button.Buffer(), 0, 0), kColor);

    // Hot in flat mode: a plain body at the hot offset and a border two steps darker.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    // Entering makes the button hot and marks it dirty.
    QApplication::sendEvent(&button, &enter);
    EXPECT_EQ(button.State(), bsHot);
    EXPECT_TRUE(button.RequiresUpdate());
    button.DoDraw();
    const TColor hotBody = ChangeLuminance(kColor, -25);
    EXPECT_EQ(Pixel(button.Buffer(), 0, 0), ChangeLuminance(hotBody, -50));
    EXPECT_EQ(Pixel(button.Buffer(), 39, 10), ChangeLuminance(hotBody, -50));
    EXPECT_EQ(Pixel(button.Buffer(), 10, 10), hotBody);

    // Pressing shows the pressed body, the colour shifted by -50, without a DoDraw call; a release
    // inside returns to hot, and Leave returns to normal.
    Click(&button, QPoint(5, 5), QEvent::MouseButtonPress);
    EXPECT_EQ(button.State(), bsPressed);
    EXPECT_EQ(Pixel(button.Buffer(), 10, 10), ChangeLuminance(kColor, -50));
    Click(&button, QPoint(5, 5), QEvent::MouseButtonRelease);
    EXPECT_EQ(button.State(), bsHot);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&button, &leave);
    EXPECT_EQ(button.State(), bsNormal);

    // Down holds the pressed look while enabled.
    button.SetDown(true);
    // While down the state stays pressed even with no mouse activity.
    button.DoDraw();
    EXPECT_EQ(button.State(), bsPressed);
    button.SetDown(false);

    // Disabled: grey body with DisabledGray, else the colour with a silver caption.
    button.resize(120, 30);
    QFont f = button.font();
    f.setPixelSize(20);
    f.setBold(true);
    button.setFont(f);
    button.SetCaption("HHHH");
    // Disabled without DisabledGray keeps the body colour at (1, 1) and draws the caption in
    // silver; with DisabledGray the body turns (187, 187, 187); re-enabling restores the normal
    // state and colour.
    button.setEnabled(false);
    button.DoDraw();
    EXPECT_EQ(button.State(), bsDisabled);
    EXPECT_EQ(Pixel(button.Buffer(), 1, 1), kColor);
    int silver = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 120; ++x)
            silver += Pixel(button.Buffer(), x, y) == clSilver;
    EXPECT_GT(silver, 20);
    button.SetDisabledGray(true);
    button.DoDraw();
    EXPECT_EQ(Pixel(button.Buffer(), 1, 1), RGB(187, 187, 187));
    button.setEnabled(true);
    button.DoDraw();
    EXPECT_EQ(button.State(), bsNormal);
    EXPECT_EQ(Pixel(button.Buffer(), 1, 1), kColor);
}

TEST(AeroButton, ClicksAndArrowZone)
{
    TAeroButton button;
    button.resize(80, 24);
    int clicks = 0;
    int buttonClicks = 0;
    button.OnClick = [&](QWidget* sender) {
        EXPECT_EQ(sender, &button);
        ++clicks;
    };
    button.OnButtonClick = [&](QWidget*) { ++buttonClicks; };

    // A left press and release inside fire both OnClick and OnButtonClick.
    Click(&button, QPoint(10, 10), QEvent::MouseButtonPress);
    Click(&button, QPoint(10, 10), QEvent::MouseButtonRelease);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(buttonClicks, 1);

    // In the arrow zone only OnClick fires.
    button.SetHasSubFolderArrow(true);
    // On an 80-pixel button x = 70 falls in the arrow zone, so only OnClick counts up.
    Click(&button, QPoint(70, 10), QEvent::MouseButtonPress);
    Click(&button, QPoint(70, 10), QEvent::MouseButtonRelease);
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(buttonClicks, 1);

    // Right button, a release off the button, and a separator do not click.
    Click(&button, QPoint(10, 10), QEvent::MouseButtonPress, Qt::RightButton);
    Click(&button, QPoint(10, 10), QEvent::MouseButtonRelease, Qt::RightButton);
    // A left press at (10, 10) with the release at y 50, below the 24-pixel button, clicks nothing
    // and leaves the state normal.
    Click(&button, QPoint(10, 10), QEvent::MouseButtonPress);
    Click(&button, QPoint(10, 50), QEvent::MouseButtonRelease);
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(button.State(), bsNormal);
    // As a separator, a press and release still raise OnClick, bringing clicks to 3, while
    // OnButtonClick stays at 1.
    button.SetStyle(bsSeparator);
    Click(&button, QPoint(10, 10), QEvent::MouseButtonPress);
    Click(&button, QPoint(10, 10), QEvent::MouseButtonRelease);
    EXPECT_EQ(clicks, 3);
    EXPECT_EQ(buttonClicks, 1);
}

TEST(AeroButton, DropDownMenu)
{
    const QRect monitor(0, 0, 1000, 800);
    // The menu opens below the button when it fits: 100 + 20 = 120 and 120 + 150 = 270 stays
    // within 800, and 600 + 150 = 750 fits too; at 700, below would reach 870, so it opens above
    // at 700 - 150 = 550. On the second monitor, whose bottom is 1600, the menu of 100 opens above
    // at 1500.
    EXPECT_EQ(TAeroButton::DropDownMenuPosition(QRect(10, 100, 60, 20), monitor, 150), QPoint(10, 120));
    EXPECT_EQ(TAeroButton::DropDownMenuPosition(QRect(10, 580, 60, 20), monitor, 150), QPoint(10, 600));
    EXPECT_EQ(TAeroButton::DropDownMenuPosition(QRect(10, 700, 60, 20), monitor, 150), QPoint(10, 550));
    EXPECT_EQ(TAeroButton::DropDownMenuPosition(QRect(1010, 1600, 60, 20), QRect(1000, 800, 1000, 800), 100),
        QPoint(1010, 1500));

    TAeroButton button;
    button.resize(80, 24);
    QMenu menu;
    menu.addAction("One");
    button.SetDropDownMenu(&menu);
    // With a menu set, the press alone opens it, and its "PopupComponent" property names the
    // button; hiding it returns the button to normal.
    Click(&button, QPoint(10, 10), QEvent::MouseButtonPress);
    EXPECT_TRUE(menu.isVisible());
    EXPECT_EQ(menu.property("PopupComponent").value<QObject*>(), &button);
    menu.hide();
    EXPECT_EQ(button.State(), bsNormal);
}

TEST(AeroButton, ContentStyles)
{
    FlatMode flat;
    TAeroButton button;
    button.resize(30, 20);
    button.SetColor(kColor);

    // The drop-down triangle in the text colour.
    QMenu menu;
    button.SetDropDownMenu(&menu);
    button.DoDraw();
    const TColor text = ContrastTextColor(kColor);
    // The triangle uses ContrastTextColor of the body, and (22, 13) lies below it in the plain
    // body.
    EXPECT_EQ(Pixel(button.Buffer(), 22, 8), text);  // (Width - 8, y) inside the triangle
    EXPECT_EQ(Pixel(button.Buffer(), 22, 13), kColor);
    button.SetDropDownMenu(nullptr);

    button.SetStyle(bsCheveron);
    button.DoDraw();
    const TColor chevron = ChangeLuminance(kColor, -50);
    int n = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x)
            n += Pixel(button.Buffer(), x, y) == chevron;
    // Chevron style draws two chevrons of 12 pixels each in the colour darkened by 50, 24 pixels
    // in all.
    EXPECT_EQ(n, 24);
    EXPECT_EQ(Pixel(button.Buffer(), 12, 9), chevron);  // deLeft tip at ((30-6)/2, (20-6)/2 + 2)
    EXPECT_EQ(Pixel(button.Buffer(), 16, 9), chevron);  // the second one 4 pixels right

    button.SetStyle(bsSeparator);
    button.DoDraw();
    // The separator is an etched line: column 0 is +15, column 1 is -25, and column 2 is plain
    // body.
    EXPECT_EQ(Pixel(button.Buffer(), 0, 10), ChangeLuminance(kColor, 15));
    EXPECT_EQ(Pixel(button.Buffer(), 1, 10), ChangeLuminance(kColor, -25));
    EXPECT_EQ(Pixel(button.Buffer(), 2, 10), kColor);

    // A subclass may take over the content.
    struct Custom : TAeroButton
    {
        // Setting defaultDraw to false suppresses the built-in separator, so (0, 10) stays the
        // body colour and only the red 2x2 square appears.
        void DrawContent(QPainter& buffer, bool& defaultDraw) override
        {
            buffer.fillRect(QRect(0, 0, 2, 2), Qt::red);
            defaultDraw = false;
        }
    } custom;
    custom.resize(30, 20);
    custom.SetStyle(bsSeparator);
    custom.SetColor(kColor);
    custom.DoDraw();
    EXPECT_EQ(Pixel(custom.Buffer(), 0, 0), clRed);
    EXPECT_EQ(Pixel(custom.Buffer(), 0, 10), kColor);
}

TEST(AeroButton, UseParentShowsThePanel)
{
    TAeroPanel panel;
    panel.resize(100, 40);
    panel.SetAeroStyle(asGlass);
    panel.SetColor(kColor);
    auto* holder = new QWidget(&panel);
    holder->setGeometry(10, 5, 80, 30);
    auto* button = new TAeroButton(holder);
    button->setGeometry(20, 3, 40, 24);
    // The holder sits at (10, 5) in the panel and the button at (20, 3) in the holder, so the
    // button's origin is (30, 8) on the panel and its column 10, row y match panel column 40, row
    // 8 + y. Drawing the button also left the panel's buffer up to date.
    button->SetUseParent(true);
    button->DoDraw();
    ASSERT_FALSE(panel.RequiresUpdate());
    for (int y = 0; y < 24; y += 5)
        EXPECT_EQ(button->Buffer().pixel(10, y), panel.Buffer().pixel(40, 8 + y)) << y;

    // A panel redraw takes the button along.
    panel.SetColor(clSilver);
    // A redraw of the panel after the colour change refreshes the button's buffer too and leaves
    // the button clean.
    panel.DoDraw();
    EXPECT_EQ(button->Buffer().pixel(10, 10), panel.Buffer().pixel(40, 18));
    EXPECT_FALSE(button->RequiresUpdate());
}

} // namespace
