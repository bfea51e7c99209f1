/*
 * A scroll area that draws the project list itself: the rows come from fContent, filled from the
 * model with the filter, search string and grouping, and are painted from fTopIndex down with row
 * heights that vary. The selection is kept as a project pointer and checked against the model's
 * project list before each use, and rows are checked the same way. Model notices clear rows that
 * could hold freed projects and post a refill, and FillProjects restores the selection, the scroll
 * position and the hover indices. Mouse and keyboard move the selection, open and close headers,
 * start and stop projects, and drag a project within this list to reorder it; results leave
 * through the On callbacks.
 */
#include "app/mainwindow/ProjectListBox.h"
#include "controls/QuickHelpBalloon.h"

#include "controls/AeroPanel.h"
#include "controls/paint/DPIScaling.h"
#include "model/Projects.h"
#include "model/Zentavo.h"
#include "platform/Colors.h"
#include "platform/FontSubstitution.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>

namespace {

// Drags are accepted only from this widget with this format; the payload is the row index as text,
// though the drop itself works on the current selection.
const QString DragMimeType = QStringLiteral("application/x-zentavo-project");
constexpr TColor RunningColour = 0x42E2EC;
constexpr TColor OddRowColour = 0xF4F4F4;
constexpr int PlayAreaLeft = 16;  // unscaled, as the button drawn there
constexpr int PlayAreaSize = 32;
// Scaled where it is used, unlike the play area and HeaderToggleWidth, which are compared as raw
// pixels.
constexpr int MenuAreaWidth = 26;
constexpr int HeaderToggleWidth = 20;

}  // namespace

// Mouse tracking lets hover follow the cursor with no button held; drops must be allowed on the
// viewport too, since it receives the events. The model subscription is held in fSubscription for
// the widget's lifetime.
TZentavoListBox::TZentavoListBox(TZentavo* Root, QWidget* Parent)
    : QAbstractScrollArea(Parent), fRoot(Root), fFilter(std::make_unique<TZentavoListBoxFilter>())
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The scroll bar's value is a row index, not pixels, so one step moves one row.
    verticalScrollBar()->setSingleStep(1);
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(true);
    QPalette pal = viewport()->palette();
    pal.setColor(QPalette::Base, Qt::white);
    viewport()->setPalette(pal);
    fUnfocusTimer = new QTimer(this);
    fUnfocusTimer->setInterval(250);
    connect(fUnfocusTimer, &QTimer::timeout, this, &TZentavoListBox::UnfocusTick);
    fSubscription = ModelNotifier().Subscribe([this](const TZentavoModelChange& Change) { ModelChange(Change); });
}

TZentavoListBox::~TZentavoListBox() = default;

// Layout-only changes are ignored. When the whole model or a project is about to be freed, the
// selection's name and id are remembered while it is still live, so FillProjects can find the same
// project again; then every row and index is cleared so no paint touches a freed project. Removing
// a project that is not selected clears the rows but keeps fSelected. Activity changes that free
// nothing only repaint; everything else posts a refill.
void TZentavoListBox::ModelChange(const TZentavoModelChange& Change)
{
    if (Change.LayoutOnly())
        return;
    // Whole means a change to the root, or a replacement that names no project.
    const bool whole = Change.Subject == csRoot || (Change.Action == caReplacing && !Change.Project);
    const bool projectGoes = Change.Subject == csProject && Change.Action == caRemoving;
    if (Change.Frees() && (whole || projectGoes))
    {
        // The name and id are read only while the pointer is still in the model's project list.
        if (fSelected && (whole || Change.Object == static_cast<const void*>(fSelected)) && IsLive(fSelected))
        {
            fDroppedSelection = fSelected->Name();
            fDroppedSelectionID = fSelected->dbID();
        }
        if (whole || Change.Object == static_cast<const void*>(fSelected))
            fSelected = nullptr;
        // No row may keep a project that is about to be freed: the next paint shows none.
        fContent.ClearItems();
        fItemIndex = -1;
        fFocusedIndex = -1;
        fPlayButtonIndex = -1;
        viewport()->update();
    }
    // An activity changes a row's times only: a repaint shows them.
    if (Change.Subject == csActivity && !Change.Frees())
    {
        viewport()->update();
        return;
    }
    fRefill.Post();
}

void TZentavoListBox::RefillFromModel()
{
    FillProjects(nullptr);
}

// ---- items -------------------------------------------------------------------------------------

bool TZentavoListBox::IsLive(const TZentavoProject* Project) const
{
    // Costs a search of the model's project list on each call, and ProjectAt calls it for every
    // row it looks at.
    return Project && fRoot->Projects()->IndexOf(Project) >= 0;
}

TZentavoProject* TZentavoListBox::ProjectAt(int Index) const
{
    if (Index < 0 || Index >= Count())
        return nullptr;
    TZentavoProject* p = Item(Index).Project;
    return IsLive(p) ? p : nullptr;
}

TZentavoProject* TZentavoListBox::Selected() const
{
    return IsLive(fSelected) ? fSelected : nullptr;
}

int TZentavoListBox::ItemHeight(int Index) const
{
    // Rows whose text is ">" are 34 scaled pixels high, all others 40.
    return ScaleDPI(Index >= 0 && Index < Count() && Item(Index).Text == QStringLiteral(">") ? 34 : 40);
}

// Rows above the top give an empty rect; the offset is summed from fTopIndex, so a row below the
// viewport gets a rect past its bottom, which callers test. With unscaled 40-pixel rows, top 2 and
// index 4 give y = 80.
QRect TZentavoListBox::ItemRect(int Index) const
{
    if (Index < fTopIndex || Index >= Count())
        return QRect();
    int y = 0;
    for (int i = fTopIndex; i < Index; ++i)
        y += ItemHeight(i);
    return QRect(0, y, viewport()->width(), ItemHeight(Index));
}

// Walks rows from the top row and stops once past the viewport's height; a point left or right of
// the viewport or below the last row gives -1.
int TZentavoListBox::ItemAtPos(const QPoint& Pos) const
{
    if (Pos.y() < 0 || Pos.x() < 0 || Pos.x() >= viewport()->width())
        return -1;
    int y = 0;
    for (int i = fTopIndex; i < Count(); ++i)
    {
        const int h = ItemHeight(i);
        if (Pos.y() < y + h)
            return i;
        y += h;
        if (y > viewport()->height())
            break;
    }
    return -1;
}

// Unscaled X from 16 to 48 inclusive.
bool TZentavoListBox::InPlayArea(int X) const
{
    return X >= PlayAreaLeft && X <= PlayAreaLeft + PlayAreaSize;
}

// Fits whole rows upward from the last row; the first of them is the highest top that still ends
// the list at the bottom. With five 40-pixel rows and a 100-pixel viewport, rows 4 and 3 fit with
// 20 left, so the result is 3. If every row fits it is 0, and if not even the last row fits it is
// Count() - 1.
int TZentavoListBox::MaxTopIndex() const
{
    int room = viewport()->height();
    int i = Count();
    while (i > 0 && room >= ItemHeight(i - 1))
        room -= ItemHeight(--i);
    return std::min(i, std::max(0, Count() - 1));
}

// The bar's signals are blocked so setting its range and value does not call scrollContentsBy; the
// page step is an estimate in 40-pixel rows.
void TZentavoListBox::UpdateScrollRange()
{
    const int maxTop = Count() > 0 ? MaxTopIndex() : 0;
    QScrollBar* bar = verticalScrollBar();
    const QSignalBlocker block(bar);
    bar->setRange(0, maxTop);
    bar->setPageStep(std::max(1, viewport()->height() / ScaleDPI(40)));
    fTopIndex = std::clamp(fTopIndex, 0, maxTop);
    bar->setValue(fTopIndex);
}

void TZentavoListBox::SetTopIndex(int Value)
{
    // The same clamp as UpdateScrollRange, with the bar updated quietly to match.
    fTopIndex = std::clamp(Value, 0, Count() > 0 ? MaxTopIndex() : 0);
    const QSignalBlocker block(verticalScrollBar());
    verticalScrollBar()->setValue(fTopIndex);
    viewport()->update();
}

void TZentavoListBox::scrollContentsBy(int, int)
{
    // The bar's value is the top row; the pixel deltas Qt passes are ignored.
    fTopIndex = verticalScrollBar()->value();
    viewport()->update();
}

void TZentavoListBox::resizeEvent(QResizeEvent* Event)
{
    QAbstractScrollArea::resizeEvent(Event);
    // Set here so the menu area at the right edge can be hit before the first paint.
    fLineWidth = viewport()->width();
    UpdateScrollRange();
}

// ---- filling and selection ---------------------------------------------------------------------

void TZentavoListBox::FillProjects(TZentavoProject* SelectProject)
{
    // The project to select is the one named by the caller, then the current live selection, then
    // the remembered server id when above zero, then the remembered name; the remembered values
    // are cleared whatever happens. fContent.Fill returns the selection it kept, and OnChanged
    // fires when that differs from the one before.
    const int top = fTopIndex;
    const int itemIndex = fItemIndex;
    TZentavoProject* before = Selected();
    // The row is scrolled into view only when the caller named a project.
    const bool reveal = SelectProject != nullptr;
    if (!SelectProject)
        SelectProject = before;
    // A cloud project is found by its server id: a sync may have renamed it meanwhile.
    if (!SelectProject && fDroppedSelectionID > 0)
        SelectProject = fRoot->Projects()->GetByID(fDroppedSelectionID);
    if (!SelectProject && !fDroppedSelection.isEmpty())
        for (TZentavoProject* p : *fRoot->Projects())
            if (p->Name() == fDroppedSelection)
            {
                SelectProject = p;
                break;
            }
    fDroppedSelection.clear();
    fDroppedSelectionID = 0;
    fSelected = fContent.Fill(fRoot, *fFilter, fSearchStringEx, fGrouping, SelectProject, reveal);
    fItemIndex = fContent.IndexOfProject(fSelected);
    // When the selection is not among the new rows, the old row index is kept if still in range,
    // so the arrow keys carry on from the same place.
    if (fItemIndex < 0 && itemIndex < Count())
        fItemIndex = itemIndex;
    if (fFocusedIndex >= Count())
        fFocusedIndex = -1;
    if (fPlayButtonIndex >= Count() || !ProjectAt(fPlayButtonIndex))
        fPlayButtonIndex = -1;
    // The old top row is kept while it still exists, otherwise 0; UpdateScrollRange then clamps it
    // to MaxTopIndex.
    fTopIndex = top < Count() ? top : 0;
    UpdateScrollRange();
    // Scrolled only when the requested project is the one actually selected.
    if (reveal && fSelected == SelectProject && fItemIndex >= 0)
    {
        const QRect r = ItemRect(fItemIndex);
        if (fItemIndex < fTopIndex || r.isEmpty() || r.bottom() >= viewport()->height())
            SetTopIndex(fItemIndex);
    }
    viewport()->update();
    if (fSelected != before && OnChanged)
        OnChanged(this);
}

// A project not among the rows changes nothing. Null with no current selection selects the first
// live project row, skipping headers; null while a project is selected changes nothing.
void TZentavoListBox::SetSelected(TZentavoProject* Value)
{
    TZentavoProject* before = Selected();
    int index = -1;
    if (Value)
        index = fContent.IndexOfProject(Value);
    else if (!before)
        for (int i = 0; i < Count() && index < 0; ++i)
            if (ProjectAt(i))
                index = i;
    if (index < 0)
        return;
    fSelected = Item(index).Project;
    fItemIndex = index;
    // Into view when the row lies outside the client area.
    const QRect r = ItemRect(index);
    if (index < fTopIndex || r.isEmpty() || r.bottom() >= viewport()->height())
        SetTopIndex(index);
    if (fSelected != before)
    {
        viewport()->update();
        if (OnChanged)
            OnChanged(this);
    }
}

void TZentavoListBox::SelectItem(int Index)
{
    if (TZentavoProject* p = ProjectAt(Index))
        SetSelected(p);
}

// ---- painting ----------------------------------------------------------------------------------

void TZentavoListBox::paintEvent(QPaintEvent*)
{
    // Only rows from the top until the viewport is full are painted; a row that is neither a
    // header nor a live project is skipped and shows the viewport's white background.
    QPainter p(viewport());
    const int height = viewport()->height();
    int y = 0;
    for (int i = fTopIndex; i < Count() && y < height; ++i)
    {
        const QRect r(0, y, viewport()->width(), ItemHeight(i));
        if (Item(i).Header)
            PaintHeader(p, i, r);
        else if (ProjectAt(i))
            PaintProject(p, i, r);
        y += r.height();
    }
    if (y < height)
        p.fillRect(QRect(0, y, viewport()->width(), height - y), Qt::white);
}

void TZentavoListBox::PaintProject(QPainter& Painter, int Index, const QRect& Rect)
{
    TZentavoProject* project = Item(Index).Project;
    // The running colour overrides the stripes; hovering darkens by 25 and selection by 50, both
    // together on a hovered selected row.
    TColor background = project->Active() ? RunningColour : (Index % 2 == 1 ? OddRowColour : clWhite);
    if (Index == fFocusedIndex)
        background = ChangeLuminance(background, -25);
    if (project == fSelected)
        background = ChangeLuminance(background, -50);
    // Kept from the paint as well, for the menu-area test in mousePressEvent.
    fLineWidth = Rect.width();
    // Drawn hot when hovered, or when it is the selection's row while the list has focus.
    const bool hot = Index == fFocusedIndex || (hasFocus() && Index == fItemIndex);
    Painter.setFont(QFont(QString::fromLatin1(FontNames[fRoot->FontType()])));
    project->Draw(Painter, Rect, ptlNone, hot ? AeroPanel::bsHot : AeroPanel::bsNormal, background);

    // fPlayButtonIndex is set by mouseMoveEvent only while the cursor is in the play area of a
    // project that CanStartStop; the glyph depends on whether the project is running.
    if (Index == fPlayButtonIndex)
    {
        const QRect button(Rect.left() + PlayAreaLeft, Rect.top() + (Rect.height() - PlayAreaSize) / 2, PlayAreaSize,
                           PlayAreaSize);
        Painter.fillRect(button, ColorToQColor(ColorToRGB(project->Color())));
        QFont glyphFont(QStringLiteral("FontAwesome"));
        glyphFont.setPointSize(10);
        Painter.save();
        Painter.setFont(glyphFont);
        Painter.setPen(Qt::white);
        Painter.drawText(button, Qt::AlignCenter, QString(QChar(project->Active() ? 0xF04C : 0xF04B)));
        Painter.restore();
    }
}

void TZentavoListBox::PaintHeader(QPainter& Painter, int Index, const QRect& Rect)
{
    const TZentavoListBoxHeader* header = Item(Index).Header;
    TColor background = clWhite;
    if (Index == fFocusedIndex)
        background = ChangeLuminance(background, -25);
    Painter.fillRect(Rect, ColorToQColor(background));

    // Substitutions are installed before the light font is built, so a missing face can be
    // replaced.
    InstallFontSubstitutions();
    QFont font(QString::fromLatin1(LightFontNames[fRoot->FontType()]));
    font.setPointSize(18);
    font.setStyleStrategy(QFont::PreferQuality);
    Painter.save();
    Painter.setFont(font);
    Painter.setPen(ColorToQColor(ColorToRGB(clWindowText)));
    QString caption = header->Caption;
    // Only the first row's header is marked, and only while a filter is set.
    if (Index == 0 && !fFilter->IsEmpty())
        caption += QStringLiteral(" - (Filtered)");
    const QFontMetrics fm(font);
    // Centred on the height of "Hj" so captions with and without descenders sit alike.
    const int textTop = Rect.top() + (Rect.height() - fm.boundingRect(QStringLiteral("Hj")).height()) / 2;
    Painter.drawText(QRect(Rect.left() + 15, textTop, Rect.width() - 15, fm.height()), Qt::AlignLeft | Qt::AlignTop,
                     caption);

    Painter.setRenderHint(QPainter::Antialiasing);
    Painter.setPen(Qt::NoPen);
    Painter.setBrush(ColorToQColor(clSilver));
    const QPoint o = Rect.topLeft();
    // Different triangles for open and closed headers, at unscaled offsets from the row's top
    // left.
    if (header->Open)
    {
        const QPoint pts[3] = {o + QPoint(4, 25), o + QPoint(9, 25), o + QPoint(9, 20)};
        Painter.drawPolygon(pts, 3);
    }
    else
    {
        const QPoint pts[3] = {o + QPoint(6, 25), o + QPoint(10, 21), o + QPoint(6, 17)};
        Painter.drawPolygon(pts, 3);
    }
    Painter.restore();
}

// ---- mouse -------------------------------------------------------------------------------------

void TZentavoListBox::SetHover(int Focused, int Play)
{
    // Repaints only when the hover changes; the 250 ms timer then clears the hover once the cursor
    // has left the viewport.
    if (Focused == fFocusedIndex && Play == fPlayButtonIndex)
        return;
    fFocusedIndex = Focused;
    fPlayButtonIndex = Play;
    viewport()->update();
    fUnfocusTimer->start();
}

void TZentavoListBox::UnfocusTick()
{
    // The cursor must be inside the viewport and over it, not over a window covering it, to keep
    // the hover.
    if (viewport()->rect().contains(viewport()->mapFromGlobal(QCursor::pos())) && viewport()->underMouse())
        return;
    fFocusedIndex = -1;
    fPlayButtonIndex = -1;
    fUnfocusTimer->stop();
    viewport()->update();
}

void TZentavoListBox::mouseMoveEvent(QMouseEvent* Event)
{
    const QPoint pos = Event->position().toPoint();
    // A drag begins only after a plain left press on a project row armed it and the cursor has
    // moved the system's drag distance from the press point.
    if (fDragArmed && (Event->buttons() & Qt::LeftButton) &&
        (pos - fPressPos).manhattanLength() >= QApplication::startDragDistance())
    {
        fDragArmed = false;
        StartDrag();
        return;
    }
    const int index = ItemAtPos(pos);
    int play = -1;
    // A flag's rect is relative to its row, so the cursor is made row-relative before the test and
    // the hint's rect is moved back to the viewport.
    if (TZentavoProject* p = ProjectAt(index))
    {
        if (InPlayArea(pos.x()) && p->CanStartStop())
            play = index;
        if (const TProjectFlagList* flags = p->GetFlags())
        {
            const QPoint inItem = pos - ItemRect(index).topLeft();
            for (const TProjectFlag* flag : *flags)
                if (flag->FlagRect().contains(inItem))
                {
                    // Always shown, whatever the help switch says.
                    ShowApplicationHint(Event->globalPosition().toPoint(), QStringLiteral("!") + flag->Text(),
                                        viewport(), flag->FlagRect().translated(ItemRect(index).topLeft()));
                    break;
                }
        }
    }
    SetHover(index, play);
    QAbstractScrollArea::mouseMoveEvent(Event);
}

// Presses outside every row only take the focus. For a left press the checks run in order: a
// header's toggle strip, the play area, the menu strip at the right edge, then selecting and
// arming a drag; a right press on a project opens the popup.
void TZentavoListBox::mousePressEvent(QMouseEvent* Event)
{
    const QPoint pos = Event->position().toPoint();
    const int index = ItemAtPos(pos);
    fDragArmed = false;
    setFocus(Qt::MouseFocusReason);
    if (index < 0)
        return;
    const TZentavoListBoxItem& item = Item(index);
    TZentavoProject* project = ProjectAt(index);
    if (Event->button() == Qt::LeftButton)
    {
        if (item.Header)
        {
            if (pos.x() < HeaderToggleWidth)
            {
                item.Header->Open = !item.Header->Open;
                // Opening or closing a header changes which rows exist, so the list is refilled.
                FillProjects(nullptr);
            }
            return;
        }
        if (!project)
            return;
        if (InPlayArea(pos.x()))
        {
            // Only a user who may time the project starts or stops it, as the button shows.
            if (project->CanStartStop() && OnStartStop)
                OnStartStop(this, project);
            viewport()->update();
            return;
        }
        // The menu strip is measured from fLineWidth; the guard skips it while no width is known.
        if (pos.x() >= fLineWidth - ScaleDPI(MenuAreaWidth) && fLineWidth > 0)
        {
            if (OnPopup)
                OnPopup(this, project, pos.x(), pos.y());
            return;
        }
        // A click selects; holding the button and moving drags.
        fDragArmed = true;
        fPressPos = pos;
        SelectItem(index);
        return;
    }
    if (Event->button() == Qt::RightButton && project && OnPopup)
    {
        OnPopup(this, project, pos.x(), pos.y());
        return;
    }
    QAbstractScrollArea::mousePressEvent(Event);
}

void TZentavoListBox::mouseReleaseEvent(QMouseEvent* Event)
{
    fDragArmed = false;
    QAbstractScrollArea::mouseReleaseEvent(Event);
}

void TZentavoListBox::mouseDoubleClickEvent(QMouseEvent* Event)
{
    // A double click on a header opens or closes it wherever it lands.
    const int index = ItemAtPos(Event->position().toPoint());
    // Left of HeaderToggleWidth the double click goes on to mousePressEvent, which toggles there
    // as the first press did.
    if (Event->button() == Qt::LeftButton && index >= 0 && Item(index).Header &&
        Event->position().x() >= HeaderToggleWidth)
    {
        Item(index).Header->Open = !Item(index).Header->Open;
        FillProjects(nullptr);
        return;
    }
    // Every other double click is handled as one more press.
    mousePressEvent(Event);
}

// ---- keyboard ----------------------------------------------------------------------------------

bool TZentavoListBox::HandleKey(int Key)
{
    // The arrow keys, Home and End look for the nearest live project row, skipping headers, and
    // consume the key even when none is found; Delete calls the callback but returns false so the
    // caller passes the key on. With no row selected, fItemIndex is -1: Down searches from row 0
    // and Up from -2, finding nothing.
    int target = -1;
    switch (Key)
    {
    case Qt::Key_Down:
        for (int i = std::max(fItemIndex + 1, 0); i < Count() && target < 0; ++i)
            if (ProjectAt(i))
                target = i;
        break;
    case Qt::Key_Up:
        // The min with Count() covers a row index left beyond the current rows.
        for (int i = std::min(fItemIndex, Count()) - 1; i >= 0 && target < 0; --i)
            if (ProjectAt(i))
                target = i;
        break;
    case Qt::Key_Home:
        for (int i = 0; i < Count() && target < 0; ++i)
            if (ProjectAt(i))
                target = i;
        break;
    case Qt::Key_End:
        for (int i = Count() - 1; i >= 0 && target < 0; --i)
            if (ProjectAt(i))
                target = i;
        break;
    case Qt::Key_Delete:
        if (TZentavoProject* p = Selected(); p && OnProjectDelete)
            OnProjectDelete(this, p);
        return false;
    default:
        return false;
    }
    if (target >= 0)
        SelectItem(target);
    return true;
}

void TZentavoListBox::keyPressEvent(QKeyEvent* Event)
{
    // Only unmodified keys are taken; Shift, Ctrl or Alt combinations go to the scroll area.
    if ((Event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) == 0 &&
        HandleKey(Event->key()))
    {
        Event->accept();
        return;
    }
    QAbstractScrollArea::keyPressEvent(Event);
}

// ---- drag and drop -----------------------------------------------------------------------------

void TZentavoListBox::StartDrag()
{
    // exec blocks until the drag ends; the drop is handled by dropEvent on this same widget.
    if (!Selected())
        return;
    auto* mime = new QMimeData;
    mime->setData(DragMimeType, QByteArray::number(fItemIndex));
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    drag->exec(Qt::MoveAction);
}

void TZentavoListBox::dragEnterEvent(QDragEnterEvent* Event)
{
    if (Event->source() == this && Event->mimeData()->hasFormat(DragMimeType))
        Event->acceptProposedAction();
    else
        Event->ignore();
}

void TZentavoListBox::dragMoveEvent(QDragMoveEvent* Event)
{
    if (Event->source() != this)
    {
        Event->ignore();
        return;
    }
    Event->acceptProposedAction();
    const int y = Event->position().toPoint().y();
    // Near the top or bottom 10 pixels the list scrolls by ScaledPixels[0] rows on each move;
    // SetTopIndex clamps the result.
    const int step = ScaledPixels[0];
    if (y > viewport()->height() - 10)
        SetTopIndex(fTopIndex + step);
    else if (y < 10)
        SetTopIndex(fTopIndex - step);
}

void TZentavoListBox::dropEvent(QDropEvent* Event)
{
    if (Event->source() != this)
    {
        Event->ignore();
        return;
    }
    Event->acceptProposedAction();
    const QPoint pos = Event->position().toPoint();
    DragDrop(pos.x(), pos.y());
}

void TZentavoListBox::DragDrop(int X, int Y)
{
    // The selection is the dragged project; the mime payload is not read.
    TZentavoProject* source = Selected();
    if (!source)
        return;
    const int index = ItemAtPos(QPoint(X, Y));
    const TZentavoListBoxHeader* header = index >= 0 ? Item(index).Header : nullptr;
    // A drop below the last row gives index -1 and passes neither header nor target to the
    // decision.
    TZentavoProject* target = index >= 0 ? ProjectAt(index) : nullptr;
    // A row that is neither header nor live project counts as nothing.
    if (index >= 0 && !header && !target)
        return;
    const TProjectDropDecision decision = DecideProjectDrop(fRoot, source, header, target, fGrouping);
    if (decision.Action == pdaSortedMessage)
    {
        // ShowMessage is used when set, otherwise a message box on the window.
        const QString text = QString::fromLatin1(SortedReorderMessage);
        if (ShowMessage)
            ShowMessage(text);
        else
            QMessageBox::information(window(), QStringLiteral("Zentavo"), text);
        return;
    }
    if (!ApplyProjectDrop(fRoot, source, decision, fGrouping))
        return;
    // Refilled with the moved project named, so it stays selected and in view before
    // OnOrderChanged runs.
    FillProjects(source);
    if (OnOrderChanged)
        OnOrderChanged(this);
}

// ---- search box --------------------------------------------------------------------------------

void TProjectSearchEdit::keyPressEvent(QKeyEvent* Event)
{
    // OnKey sees every key first; only keys it leaves unhandled reach QLineEdit.
    bool handled = false;
    if (OnKey)
        OnKey(Event->key(), Event->modifiers(), handled);
    if (handled)
        Event->accept();
    else
        QLineEdit::keyPressEvent(Event);
}
