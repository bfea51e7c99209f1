#pragma once

#include "controls/paint/EdgePaint.h"
#include "platform/Colors.h"

#include <QComboBox>

namespace SComboBox {
enum TBevelKind : int { bkNone, bkTile, bkSoft, bkFlat };
enum TBevelCut : int { bvNone, bvLowered, bvRaised, bvSpace };
} // namespace SComboBox

using SComboBox::TBevelCut;
using SComboBox::TBevelKind;

// A combo box that paints a flat look over its native one: the border covered in its colour,
// a configurable bevel and a grey drop-down triangle on a plain button area.
class TSComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit TSComboBox(QWidget* parent = nullptr);

    // 0: a square as high as the control.
    int ButtonWidth() const { return fButtonWidth; }
    void SetButtonWidth(int value);
    TColor Color() const { return fColor; }
    void SetColor(TColor value);
    TBevelKind BevelKind() const { return fBevelKind; }
    void SetBevelKind(TBevelKind value);
    TBevelCut BevelInner() const { return fBevelInner; }
    void SetBevelInner(TBevelCut value);
    TBevelCut BevelOuter() const { return fBevelOuter; }
    void SetBevelOuter(TBevelCut value);
    int BevelWidth() const { return fBevelWidth; }
    void SetBevelWidth(int value);
    TEdgeSides BevelEdges() const { return fBevelEdges; }
    void SetBevelEdges(TEdgeSides value);
    bool Ctl3D() const { return fCtl3D; }
    void SetCtl3D(bool value);

    // The drop-down button's rectangle as last painted (empty without a bevel kind).
    QRect ButtonRect() const { return fButtonRect; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int fButtonWidth = 0;
    TColor fColor = clWindow;
    TBevelKind fBevelKind = SComboBox::bkNone;
    TBevelCut fBevelInner = SComboBox::bvRaised;
    TBevelCut fBevelOuter = SComboBox::bvLowered;
    int fBevelWidth = 1;
    TEdgeSides fBevelEdges;
    bool fCtl3D = true;
    QRect fButtonRect;
};
