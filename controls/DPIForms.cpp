/*
 * Scales a form or frame laid out at DefaultDesignPPI to ScreenPPI, once per widget: pixel-sized
 * fonts, size limits, layout margins and spacing, and the geometry of each child widget are
 * multiplied by ScreenPPI/DefaultDesignPPI. The PPI used is stored as a property, so a widget
 * already scaled is skipped, including a frame scaled on its own and later embedded in a form.
 */
#include "controls/DPIForms.h"

#include "controls/paint/DPIScaling.h"
#include "platform/core/MathUtil.h"

#include <QLayout>
#include <QVariant>
#include <QWidget>

namespace {

const char* const kScaledMark = "zentavoScaledPPI";

int Scale(int v, int num, int den)
{
    return MulDiv(v, num, den);
}

QSize ScaleLimit(const QSize& s, int num, int den)
{
    // A limit at QWIDGETSIZE_MAX means unbounded and is kept, since scaling it would turn it into
    // a finite cap.
    auto one = [&](int v) { return v >= QWIDGETSIZE_MAX ? v : Scale(v, num, den); };
    return QSize(one(s.width()), one(s.height()));
}

void ScaleLayout(QLayout* layout, int num, int den)
{
    if (!layout)
        return;
    const QMargins m = layout->contentsMargins();
    layout->setContentsMargins(Scale(m.left(), num, den), Scale(m.top(), num, den),
        Scale(m.right(), num, den), Scale(m.bottom(), num, den));
    // Negative spacing means the style default and is left alone.
    if (layout->spacing() >= 0)
        layout->setSpacing(Scale(layout->spacing(), num, den));
    for (int i = 0; i < layout->count(); ++i)
        if (QLayout* inner = layout->itemAt(i)->layout())
            ScaleLayout(inner, num, den);
}

bool ManagedByLayout(const QWidget* w)
{
    const QWidget* parent = w->parentWidget();
    return parent && parent->layout() && parent->layout()->indexOf(const_cast<QWidget*>(w)) >= 0;
}

void ScaleTree(QWidget* w, int num, int den, bool root)
{
    // Only fonts set explicitly in pixels are scaled; inherited or point-sized fonts are not
    // touched.
    if (w->testAttribute(Qt::WA_SetFont) && w->font().pixelSize() > 0) {
        QFont f = w->font();
        f.setPixelSize(std::max(1, Scale(f.pixelSize(), num, den)));
        w->setFont(f);
    }
    w->setMinimumSize(ScaleLimit(w->minimumSize(), num, den));
    w->setMaximumSize(ScaleLimit(w->maximumSize(), num, den));
    ScaleLayout(w->layout(), num, den);
    const QRect g = w->geometry();
    const QSize size(Scale(g.width(), num, den), Scale(g.height(), num, den));
    // Windows are only resized; children placed by a layout get their geometry from it, so only
    // free-standing children are moved.
    if (root || w->isWindow())
        w->resize(size);
    else if (!ManagedByLayout(w))
        w->setGeometry(QRect(QPoint(Scale(g.x(), num, den), Scale(g.y(), num, den)), size));
    for (QObject* child : w->children())
        // A frame scaled on its own before it was embedded is already at screen size.
        if (auto* cw = qobject_cast<QWidget*>(child);
            cw && !cw->isWindow() && !cw->property(kScaledMark).isValid())
            ScaleTree(cw, num, den, false);
}

void ScaleOnce(QWidget* w)
{
    // Equal PPIs need no work; if ScreenPPI were 144 and DefaultDesignPPI 96, a 100-pixel width
    // would become MulDiv(100, 144, 96) = 150.
    if (!w || ScreenPPI == DefaultDesignPPI || w->property(kScaledMark).isValid())
        return;
    ScaleTree(w, ScreenPPI, DefaultDesignPPI, true);
    w->setProperty(kScaledMark, ScreenPPI);
}

} // namespace

void ScaleFormDPI(QWidget* form)
{
    // A form whose "Scaled" property is true is never scaled here.
    if (form && form->property("Scaled").toBool())
        return;
    ScaleOnce(form);
}

void ScaleFrameDPI(QWidget* frame)
{
    ScaleOnce(frame);
}
