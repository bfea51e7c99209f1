/*
 * Builds a frame with a header row, a glyph button and a label, above a body widget that the
 * screen fills. The button flips SetExpanded, which shows or hides the body and swaps the glyph.
 * SetActive recolours the header and changes the label text and cursor. The panel filters its own
 * label's events, so a left-button release on the label calls OnReset, but only while active and
 * with a callback set.
 */
#include "reports/invoices/FilterPanel.h"

#include "controls/paint/DPIScaling.h"
#include "platform/Colors.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr TColor FilterActiveColor = 0x3686E2;
const QChar GlyphCollapsed(0xF054);
const QChar GlyphExpanded(0xF078);

}  // namespace

TFilterPanel::TFilterPanel(QWidget* Parent) : QFrame(Parent)
{
    setObjectName(QStringLiteral("pnlFilters"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(ScaleDPI(4));
    Header = new QFrame(this);
    Header->setObjectName(QStringLiteral("pnlFilterHeader"));
    // Auto-fill makes the header paint its Window colour, which SetActive changes to mark an
    // active filter.
    Header->setAutoFillBackground(true);
    auto* row = new QHBoxLayout(Header);
    row->setContentsMargins(ScaleDPI(2), ScaleDPI(2), ScaleDPI(2), ScaleDPI(2));
    Toggle = new QToolButton(Header);
    Toggle->setObjectName(QStringLiteral("btnFilterToggle"));
    // The toggle's glyph characters depend on this font.
    Toggle->setFont(QFont(QStringLiteral("FontAwesome")));
    Toggle->setAutoRaise(true);
    connect(Toggle, &QToolButton::clicked, this, [this] { SetExpanded(!fExpanded); });
    Label = new QLabel(QStringLiteral(" Filters"), Header);
    Label->setObjectName(QStringLiteral("FilterLabel"));
    // QLabel has no click signal, so its mouse events are caught by this panel's eventFilter.
    Label->installEventFilter(this);
    row->addWidget(Toggle);
    row->addWidget(Label, 1);
    column->addWidget(Header);
    Body = new QWidget(this);
    column->addWidget(Body);
    // Collapsed to its header at start.
    SetExpanded(false);
}

void TFilterPanel::SetExpanded(bool Value)
{
    fExpanded = Value;
    Body->setVisible(Value);
    Toggle->setText(Value ? GlyphExpanded : GlyphCollapsed);
}

void TFilterPanel::SetActive(bool Value)
{
    fActive = Value;
    QPalette pal = Header->palette();
    // An inactive header falls back to the panel's own button colour.
    pal.setColor(QPalette::Window, Value ? ColorToQColor(FilterActiveColor) : palette().color(QPalette::Button));
    Header->setPalette(pal);
    Label->setText(Value ? QStringLiteral(" Filters (Click to reset)") : QStringLiteral(" Filters"));
    Label->setCursor(Value ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

bool TFilterPanel::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched == Label && Event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent*>(Event)->button() == Qt::LeftButton && fActive && OnReset)
        OnReset();
    // The event is always passed on, so the label still receives the release after OnReset runs.
    return QFrame::eventFilter(Watched, Event);
}
