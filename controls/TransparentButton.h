#pragma once

#include "platform/Colors.h"
#include "platform/core/Types.h"

#include <QFont>
#include <QPointer>
#include <QWidget>

#include <functional>

#include "platform/ImageList.h"

namespace TransparentButton {
enum TJvFrameStyle : int { fsRegular, fsIndent, fsExplorer, fsNone, fsLight, fsDark, fsMono };
enum TJvTextAlign : int {
    ttaTopLeft,
    ttaTop,
    ttaTopRight,
    ttaRight,
    ttaBottomRight,
    ttaBottom,
    ttaBottomLeft,
    ttaLeft,
    ttaCenter
};
enum TJvTrackFontOption : int {
    hoFollowFont,
    hoPreserveCharSet,
    hoPreserveColor,
    hoPreserveHeight,
    hoPreserveName,
    hoPreservePitch,
    hoPreserveStyle
};
} // namespace TransparentButton

using TransparentButton::TJvFrameStyle;
using TransparentButton::TJvTextAlign;
using TransparentButton::TJvTrackFontOption;
using TJvTrackFontOptions = TSet<TJvTrackFontOption>;

// A flat button with a caption and an optional image, hot-track and pressed looks and a
// sticky Down state: the base of the program's icon-font button. Painting runs in steps
// (frame, content, image, text) that a subclass replaces. Font colours are kept beside the
// fonts (FontColor, HotTrackFontColor) since a QFont has none.
class TTransparentButton : public QWidget
{
    Q_OBJECT
public:
    explicit TTransparentButton(QWidget* parent = nullptr);
    ~TTransparentButton() override;

    QString Caption() const { return fCaption; }
    void SetCaption(const QString& value);
    TColor FontColor() const { return fFontColor; }
    void SetFontColor(TColor value);
    TColor Color() const { return fColor; }
    void SetColor(TColor value);
    bool Transparent() const { return fTransparent; }
    void SetTransparent(bool value);
    TJvFrameStyle FrameStyle() const { return fFrameStyle; }
    void SetFrameStyle(TJvFrameStyle value);
    int BorderWidth() const { return fBorderWidth; }
    void SetBorderWidth(int value);
    bool HotTrack() const { return fHotTrack; }
    void SetHotTrack(bool value);
    QFont HotTrackFont() const { return fHotTrackFont; }
    void SetHotTrackFont(const QFont& value);
    TColor HotTrackFontColor() const { return fHotTrackFontColor; }
    void SetHotTrackFontColor(TColor value);
    TJvTrackFontOptions HotTrackFontOptions() const { return fHotTrackFontOptions; }
    void SetHotTrackFontOptions(TJvTrackFontOptions value);
    bool ShowPressed() const { return fShowPressed; }
    void SetShowPressed(bool value);
    int PressOffset() const { return fPressOffset; }
    void SetPressOffset(int value);
    int Spacing() const { return fSpacing; }
    void SetSpacing(int value);
    TJvTextAlign TextAlign() const { return fTextAlign; }
    void SetTextAlign(TJvTextAlign value);
    bool WordWrap() const { return fWordWrap; }
    void SetWordWrap(bool value);
    bool Down() const { return fDown; }
    void SetDown(bool value);
    // With a group index a click sets Down (and lifts the group's other buttons); with
    // AllowAllUp a second click lifts it again.
    int GroupIndex() const { return fGroupIndex; }
    void SetGroupIndex(int value) { fGroupIndex = value; }
    bool AllowAllUp() const { return fAllowAllUp; }
    void SetAllowAllUp(bool value) { fAllowAllUp = value; }
    TImageList* Images() const { return fImages; }
    void SetImages(TImageList* value);
    int ImageIndex() const { return fImageIndex; }
    void SetImageIndex(int value);

    // Mouse states: over the button, and pressed inside it.
    bool MouseOver() const { return fMouseOver; }
    bool Pressed() const { return fPressed; }
    // For tests and drivers that have no real pointer.
    void SetMouseOver(bool value);
    void SetPressed(bool value);

    // Qt-style names for the Down state.
    bool isChecked() const { return fDown; }
    void setChecked(bool value) { SetDown(value); }

    // The hot-track font with the attributes that HotTrackFontOptions take from Font.
    QFont EffectiveHotTrackFont() const;
    TColor EffectiveHotTrackFontColor() const;

    std::function<void(QWidget* sender)> OnClick;

    QSize sizeHint() const override;

signals:
    void clicked();
    void toggled(bool down);

protected:
    // The painting steps: the frame, then the content, which draws the image and the text.
    virtual void PaintFrame(QPainter& canvas);
    virtual void PaintContent(QPainter& canvas);
    virtual void PaintImage(QPainter& canvas, const QRect& rect);
    virtual void PaintText(QPainter& canvas, const QRect& rect);

    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

    void Click();

private:
    QString fCaption;
    TColor fFontColor = clWindowText;
    TColor fColor = clBtnFace;
    bool fTransparent = true;
    TJvFrameStyle fFrameStyle = TransparentButton::fsExplorer;
    int fBorderWidth = 1;
    bool fHotTrack = false;
    QFont fHotTrackFont;
    TColor fHotTrackFontColor = clWindowText;
    TJvTrackFontOptions fHotTrackFontOptions{TransparentButton::hoFollowFont, TransparentButton::hoPreserveCharSet,
                                             TransparentButton::hoPreserveHeight, TransparentButton::hoPreserveName,
                                             TransparentButton::hoPreservePitch, TransparentButton::hoPreserveStyle};
    bool fShowPressed = true;
    int fPressOffset = 1;
    int fSpacing = 2;
    TJvTextAlign fTextAlign = TransparentButton::ttaCenter;
    bool fWordWrap = false;
    bool fDown = false;
    int fGroupIndex = 0;
    bool fAllowAllUp = false;
    QPointer<TImageList> fImages;
    int fImageIndex = -1;
    bool fMouseOver = false;
    bool fPressed = false;
};
