/*
 * Shows a frameless popup under an anchor rectangle with a filterable list of entries that can be
 * walked level by level, plus a header holding a line edit, a painted edit box and a drop button.
 * TAutoCompletePopup owns the list (TListBox2) and the edit (TFloatGridEdit). Both pass keys, Tab
 * included, to the popup's EditKeyDown and ListKeyDown, and the list also passes left clicks.
 * Typing runs FilterItems, which shows only the segment after the last separator. Open sizes,
 * places and shows the popup, and ClosePopup or an outside hide hands the result to the virtual
 * ApplySelection. TFloatGridPopup fills the virtual hooks for one grid cell and writes the choice
 * back according to DataType, while TFloatGrid builds the items from the cell's format and opens
 * the popup.
 */
#include "grid/ListPopup.h"

#include "grid/FloatEdit.h"
#include "grid/GridFormat.h"
#include "platform/Colors.h"
#include "platform/core/Exception.h"
#include "platform/core/NumberText.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>

#include <algorithm>

namespace {

// At most this many rows are shown before the list scrolls; Open bases the list height and the
// scrollbar allowance on it.
constexpr int MaxShownItems = 20;
// Upper bound for the computed width, applied only when fAutoAdjustWidth is set; the anchor width
// can still make the popup wider.
constexpr int MaxPopupWidth = 200;

// Paints the list's rows through the popup.
class TEntryDelegate : public QStyledItemDelegate
{
public:
    TEntryDelegate(TAutoCompletePopup* popup, TListBox2* list) : QStyledItemDelegate(list), fPopup(popup), fList(list)
    {
    }
    // Turns Qt's selection and focus flags into a TOwnerDrawState and hands the row's stored index
    // (UserRole) and its text to the popup's virtual DrawItem. Focus counts only while the list
    // itself has focus. The painter is saved and restored around the call, so a custom drawing
    // handler cannot carry pen or font changes into later rows.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        TOwnerDrawState state;
        if (option.state & QStyle::State_Selected)
            state.Include(odSelected);
        if ((option.state & QStyle::State_HasFocus) && fList->hasFocus())
            state.Include(odFocused);
        painter->save();
        fPopup->DrawItem(*painter, index.data(Qt::UserRole).toInt(), state, option.rect,
                         index.data(Qt::DisplayRole).toString());
        painter->restore();
    }
    // The width of 1 is never used for layout; every row takes the height set through
    // SetItemHeight.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        return {1, fList->ItemHeight()};
    }

private:
    TAutoCompletePopup* fPopup;
    TListBox2* fList;
};

// A header part that paints itself and reports presses through the popup's event filter.
class TPaintBox : public QWidget
{
public:
    // Painting is delegated to the callback, so the popup decides how the button and the edit box
    // look.
    TPaintBox(QWidget* parent, std::function<void(QPainter&)> paint) : QWidget(parent), fPaint(std::move(paint)) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        fPaint(p);
    }

private:
    std::function<void(QPainter&)> fPaint;
};

// True for a key whose first character is printable and that carries no Control, Alt or Meta;
// Shift alone still passes, so capitals count.
bool IsPrintableKey(const QKeyEvent* e)
{
    return !e->text().isEmpty() && e->text()[0].isPrint() &&
           !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}

// Tab belongs to the popup's key handling, not to focus movement.
bool IsTabKeyPress(const QEvent* e)
{
    if (e->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<const QKeyEvent*>(e)->key();
    return key == Qt::Key_Tab || key == Qt::Key_Backtab;
}

// Returns the available geometry of the screen under the anchor's centre, falling back to the
// primary screen, and to a 65536-pixel square when no screen exists, so the room-below test in
// Open still gets a number.
QRect WorkAreaFor(const QRect& anchor)
{
    QScreen* screen = QGuiApplication::screenAt(anchor.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1 << 16, 1 << 16);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
TListBox2::TListBox2(TAutoCompletePopup* popup) : QListWidget(popup), fPopup(popup)
{
    setFrameShape(QFrame::NoFrame);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Every row is drawn through the popup, so subclasses and handlers can change the look.
    setItemDelegate(new TEntryDelegate(popup, this));
    // Without tracking, hovering does not move the current row; only presses and keys do.
    setMouseTracking(false);
}

// Values below 1 are raised to 1. doItemsLayout recomputes the row geometry because the delegate
// reads this height.
void TListBox2::SetItemHeight(int value)
{
    if (value == fItemHeight)
        return;
    fItemHeight = std::max(1, value);
    doItemsLayout();
}

// Returns the row under a left-button event, or -1 for other buttons and for clicks outside any
// row.
int TListBox2::LeftButtonRow(const QMouseEvent* e) const
{
    if (e->button() != Qt::LeftButton)
        return -1;
    const QModelIndex idx = indexAt(e->position().toPoint());
    return idx.isValid() ? idx.row() : -1;
}

void TListBox2::keyPressEvent(QKeyEvent* e)
{
    // The popup sees the key first; only keys it declines reach the list's normal navigation.
    if (!fPopup->ListKeyDown(e))
        QListWidget::keyPressEvent(e);
}

bool TListBox2::event(QEvent* e)
{
    // Tab and Backtab are caught here because QWidget's event handling would otherwise use them to
    // move focus before keyPressEvent runs.
    if (IsTabKeyPress(e))
    {
        keyPressEvent(static_cast<QKeyEvent*>(e));
        return true;
    }
    return QListWidget::event(e);
}

void TListBox2::mousePressEvent(QMouseEvent* e)
{
    // The base handler runs first, so the list's own selection is updated before the popup reacts.
    QListWidget::mousePressEvent(e);
    if (const int row = LeftButtonRow(e); row >= 0)
        fPopup->ListMousePressed(row);
}

void TListBox2::mouseReleaseEvent(QMouseEvent* e)
{
    QListWidget::mouseReleaseEvent(e);
    if (const int row = LeftButtonRow(e); row >= 0)
        fPopup->ListMouseReleased(row);
}

// ---------------------------------------------------------------------------------------------
TFloatGridEdit::TFloatGridEdit(TAutoCompletePopup* popup, QWidget* parent) : QLineEdit(parent), fPopup(popup)
{
    setFrame(false);
}

void TFloatGridEdit::keyPressEvent(QKeyEvent* e)
{
    // As with the list, the popup decides first; unhandled keys go on to normal line editing.
    if (!fPopup->EditKeyDown(e))
        QLineEdit::keyPressEvent(e);
}

bool TFloatGridEdit::event(QEvent* e)
{
    if (IsTabKeyPress(e))
    {
        keyPressEvent(static_cast<QKeyEvent*>(e));
        return true;
    }
    return QLineEdit::event(e);
}

void TFloatGridEdit::wheelEvent(QWheelEvent* e)
{
    // The wheel scrolls the list, which then has the focus.
    fPopup->ListBox->setFocus();
    // The event goes to the viewport, where the scroll area turns it into scrolling.
    QApplication::sendEvent(fPopup->ListBox->viewport(), e);
}

// ---------------------------------------------------------------------------------------------
TAutoCompletePopup::TAutoCompletePopup(QWidget* parent) : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint)
{
    setAutoFillBackground(true);
    QPalette pal = palette();
    // The window background uses the platform's clWindow colour for any area the children leave
    // uncovered.
    pal.setColor(QPalette::Window, ColorToQColor(clWindow));
    setPalette(pal);

    ListBox = new TListBox2(this);
    Header = new QWidget(this);
    Header->setAutoFillBackground(true);
    // The editor is a child of the header and sits over EdtPaintBox, which is lowered so the edit
    // stays on top. While the editor is hidden, the paint box shows the chosen text instead.
    Editor = new TFloatGridEdit(this, Header);
    BtnPaintBox = new TPaintBox(Header, [this](QPainter& p) { PaintButton(p); });
    EdtPaintBox = new TPaintBox(Header, [this](QPainter& p) { PaintEditBox(p); });
    EdtPaintBox->lower();
    // Left presses on both paint boxes are handled in eventFilter.
    BtnPaintBox->installEventFilter(this);
    EdtPaintBox->installEventFilter(this);

    // Only user edits (textEdited, not textChanged) mark editing and filter, so the programmatic
    // SetEditText inside FilterItems does not re-enter it.
    connect(Editor, &QLineEdit::textEdited, this, [this](const QString& text) {
        fIsEditing = true;
        FilterItems(text);
    });
    // Row changes made inside ShowEntries or SelectRow are suppressed by fUpdatingList. Any other
    // change, such as one from the list's own key handling, marks the list as changed, and that
    // turns the selection highlight on.
    connect(ListBox, &QListWidget::currentRowChanged, this, [this](int) {
        if (!fUpdatingList)
            fListboxChanged = true;
        EdtPaintBox->update();
        ListBox->viewport()->update();
    });
    hide();
}

TAutoCompletePopup::~TAutoCompletePopup()
{
    // Marks the popup as closing, so ClosePopup and hideEvent return without applying anything.
    fClosing = true;
}

QStringList TAutoCompletePopup::Entries() const
{
    QStringList out;
    for (int i = 0; i < ListBox->count(); ++i)
        out << ListBox->item(i)->text();
    return out;
}

QString TAutoCompletePopup::SelectedEntry() const
{
    const int row = ListBox->currentRow();
    // Empty string when no row is current.
    return row >= 0 && row < ListBox->count() ? ListBox->item(row)->text() : QString();
}

// Rebuilds the list from entries and stores each entry's object as an int in UserRole, so DrawItem
// gets the item's index in fItems2. fUpdatingList keeps the rebuild from counting as a user
// change.
void TAutoCompletePopup::ShowEntries(const TGridStrings& entries)
{
    fUpdatingList = true;
    ListBox->clear();
    for (int i = 0; i < entries.Count(); ++i)
    {
        auto* item = new QListWidgetItem(entries[i]);
        item->setData(Qt::UserRole, int(entries.Objects(i)));
        ListBox->addItem(item);
    }
    fUpdatingList = false;
}

void TAutoCompletePopup::SelectRow(int Row)
{
    fUpdatingList = true;
    // Out-of-range rows clear the current row instead of being clamped. Like ShowEntries, this
    // does not count as a user change.
    if (Row >= 0 && Row < ListBox->count())
        ListBox->setCurrentRow(Row);
    else
        ListBox->setCurrentRow(-1);
    fUpdatingList = false;
    // The edit box repaints because it shows the chosen text while the editor is hidden.
    EdtPaintBox->update();
}

void TAutoCompletePopup::SetEditText(const QString& Text)
{
    // Programmatic: textEdited (which filters) does not fire.
    Editor->setText(Text);
    Editor->setCursorPosition(int(Text.size()));
    EdtPaintBox->update();
}

// Strips the current level's prefix, compared case-insensitively; e.g. fPrefix "Ab/" turns "ab/cd"
// into "cd", and text that does not start with the prefix is returned whole.
QString TAutoCompletePopup::WithoutPrefix(const QString& Text) const
{
    if (!fPrefix.isEmpty() && Text.startsWith(fPrefix, Qt::CaseInsensitive))
        return Text.mid(fPrefix.size());
    return Text;
}

void TAutoCompletePopup::FilterItems(const QString& Text)
{
    // A text that is already a full item is treated like empty text, so all items show again.
    const QString t = IsFullItem(Text) ? QString() : Text;
    fPrefix.clear();
    if (!t.isEmpty())
    {
        // fPrefix becomes the text up to and including its last separator; e.g. if '/' is a
        // separator, "ab/cd/e" gives "ab/cd/". Text without a separator leaves fPrefix empty.
        for (int i = int(t.size()) - 1; i >= 0; --i)
            if (IsSeparator(t[i]))
            {
                fPrefix = t.left(i + 1);
                break;
            }
    }
    TGridStrings entries;
    if (t.isEmpty())
    {
        // Empty text lists every item unchanged, each with its own index.
        for (int i = 0; i < fItems2.Count(); ++i)
            entries.Add(fItems2[i], fItems2.Objects(i));
    }
    else
    {
        struct TEntry
        {
            QString Text;
            qintptr Index;
        };
        std::vector<TEntry> found;
        // Each item starting with the text is cut to the segment after fPrefix, up to the next
        // separator, so only one level shows; e.g. with '/' as separator, items "ab/cd/x" and
        // "ab/ce" and text "ab/c" give "cd" and "ce".
        for (int i = 0; i < fItems2.Count(); ++i)
        {
            const QString& item = fItems2[i];
            if (!item.startsWith(t, Qt::CaseInsensitive))
                continue;
            QString rest = item.mid(fPrefix.size());
            for (int k = 0; k < rest.size(); ++k)
                if (IsSeparator(rest[k]))
                {
                    rest.truncate(k);
                    break;
                }
            found.push_back({rest, fItems2.Objects(i)});
        }
        // Sorted without duplicates; each keeps its first item's index.
        std::stable_sort(found.begin(), found.end(), [](const TEntry& a, const TEntry& b) {
            return a.Text.compare(b.Text, Qt::CaseInsensitive) < 0;
        });
        for (size_t i = 0; i < found.size(); ++i)
            if (i == 0 || found[i].Text.compare(found[i - 1].Text, Qt::CaseInsensitive) != 0)
                entries.Add(found[i].Text, found[i].Index);
    }
    // When nothing matches, the virtual GetItems may supply entries and change fPrefix. Entries
    // not starting with the trimmed text after the prefix are removed, working from the back so
    // the remaining indexes stay valid.
    if (entries.IsEmpty())
    {
        GetItems(Text, entries, fPrefix);
        const QString rest = WithoutPrefix(Text).trimmed();
        if (!entries.IsEmpty() && !rest.isEmpty())
            for (int i = entries.Count() - 1; i >= 0; --i)
                if (!entries[i].startsWith(rest, Qt::CaseInsensitive))
                    entries.Delete(i);
    }
    // Partial means fewer entries than items, which also happens after duplicates collapse. Enter
    // and mouse release use it to decide whether to descend or to put fPrefix in front.
    fIsPartialResult = entries.Count() < fItems2.Count();
    ShowEntries(entries);
    const QString rest = WithoutPrefix(Text);
    // The first entry beginning with the text after the prefix is preselected, otherwise the first
    // entry. fListboxChanged is cleared first, so this selection appears unhighlighted.
    int sel = entries.IsEmpty() ? -1 : 0;
    for (int i = 0; i < entries.Count(); ++i)
        if (entries[i].startsWith(rest, Qt::CaseInsensitive))
        {
            sel = i;
            break;
        }
    fListboxChanged = false;
    SelectRow(sel);
    // The editor gets Text back, so calls from Descend or Backspace also update the typed text.
    SetEditText(Text);
    // Resizing happens only while visible; Open places the popup itself after filtering.
    if (isVisible())
        SizeAndPlace();
    // In mode 2 an empty result closes the popup and applies, instead of leaving an empty box
    // open.
    if (entries.IsEmpty() && ListMode() == 2 && isVisible())
        ClosePopup(false);
}

// ---------------------------------------------------------------------------------------------
// Virtual operations: the base answers an editable list of its own items.

void TAutoCompletePopup::DrawItem(QPainter& Canvas, int Index, TOwnerDrawState State, const QRect& Rect,
                                  const QString& Text)
{
    // OnDrawItem may paint the row itself and clear defaultDraw to suppress the default painting.
    bool defaultDraw = true;
    if (OnDrawItem)
        OnDrawItem(Canvas, Index, State, Rect, Text, defaultDraw);
    if (defaultDraw)
        DefaultDrawItem(Canvas, State, Rect, Text);
}

void TAutoCompletePopup::DefaultDrawItem(QPainter& Canvas, TOwnerDrawState State, const QRect& Rect,
                                         const QString& Text)
{
    QColor back = ColorToQColor(clWindow);
    QColor fore = ColorToQColor(clWindowText);
    if (State.Contains(odSelected))
    {
        // Highlighted only once the user has moved in the list.
        back = ColorToQColor(fListboxChanged ? clHighlight : clBtnFace);
        fore = ColorToQColor(fListboxChanged ? clHighlightText : clBtnText);
    }
    Canvas.fillRect(Rect, back);
    Canvas.setPen(fore);
    Canvas.setFont(font());
    const Qt::Alignment align =
        (layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
    // The text is inset 2 px on each side and kept to one line.
    Canvas.drawText(Rect.adjusted(2, 0, -2, 0), int(align) | Qt::TextSingleLine, Text);
}

// The base applies nothing.
void TAutoCompletePopup::ApplySelection(bool) {}

int TAutoCompletePopup::ListMode()
{
    // The base mode 0 keeps the drop button, filters at once and shows the editor on activation.
    return 0;
}

int TAutoCompletePopup::CurrentIndex()
{
    // -1 means no entry is preselected from outside.
    return -1;
}

QString TAutoCompletePopup::CurrentText()
{
    return QString();
}

void TAutoCompletePopup::GetItems(const QString& Line, TGridStrings& Items, QString& Prefix)
{
    if (OnGetItems)
        OnGetItems(Line, Items, Prefix);
}

// AutoCompleteRect and fItems2 must be set before calling. fOpenCount counts openings so that
// ClosePopup can tell whether a handler reopened the popup.
void TAutoCompletePopup::Open()
{
    ++fOpenCount;
    fClosing = false;
    fIsEditing = false;
    fListboxChanged = false;
    fPrefix.clear();
    const QRect a = AutoCompleteRect;
    const int mode = ListMode();

    // 1. Header, button and item heights from the anchor.
    fHeaderHeight = std::max(1, a.height() - 1);
    // Mode 2 has no drop button, so the edit box takes the whole header.
    fButtonWidth = mode == 2 ? 0 : fHeaderHeight;
    ListBox->SetItemHeight(fHeaderHeight);
    const int ih = fHeaderHeight;

    // 2. List height (20 items at most) and width.
    const int n = fItems2.Count();
    const bool limited = n > MaxShownItems;
    // Example: 30 items of 20 px give 400 px with limited true; 0 items give 0 here.
    int listHeight = std::min(n, MaxShownItems) * ih;
    const QFontMetrics fm(font());
    int w = 0;
    for (int i = 0; i < n; ++i)
        w = std::max(w, fm.horizontalAdvance(fItems2[i]));
    // The width is the widest text plus 4, plus a scrollbar width when the list will scroll, plus
    // 4 more. It is capped only with fAutoAdjustWidth and is never narrower than the anchor.
    w += 4;
    if (limited)
        w += style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    w += 4;
    if (fAutoAdjustWidth)
        w = std::min(w, MaxPopupWidth);
    fPopupWidth = std::max(w, a.width());

    // 3. Upwards when the work area has too little room below the anchor.
    const QRect work = WorkAreaFor(a);
    // The test uses the height before an empty list is raised to one row; e.g. 150 px free below
    // and a 400 px list open upwards.
    fUp = work.bottom() - a.bottom() < listHeight + 4;
    if (listHeight == 0)
        listHeight = ih;
    // fInitialHeight caps every later height in SizeAndPlace, so filtering can shrink the popup
    // but never grow it past its opening size.
    fInitialHeight = listHeight + fHeaderHeight + 4;

    // 4. All items with their indexes; the current one from the cell.
    ShowEntries(fItems2);
    fIsPartialResult = false;
    const int current = CurrentIndex();
    const QString currentText = CurrentText();

    // 5. Edit text and selection.
    SetEditText(currentText);
    SelectRow(current);
    // Mode 1 keeps the full list and only selects the current entry, filtering only when there is
    // none. Other modes filter by the current text at once.
    if (mode != 1)
        FilterItems(Editor->text());
    else if (current < 0)
        FilterItems(QString());
    else
        SelectRow(current);
    // Whatever selection the setup produced is shown unhighlighted.
    fListboxChanged = false;

    // 6. Hidden edit field; placed, shown and placed again (a window manager may move it).
    Editor->hide();
    if (mode == 2 && ListBox->count() == 0)
    {
        // Nothing to offer: done at once.
        ClosePopup(false);
        return;
    }
    SizeAndPlace();
    show();
    SizeAndPlace();
    Activated();
}

// Mode 1 focuses the list and leaves the editor hidden, so the edit box shows the chosen text.
// Other modes show and focus the editor.
void TAutoCompletePopup::Activated()
{
    if (ListMode() == 1)
    {
        ListBox->setFocus();
        return;
    }
    ShowEditor();
}

void TAutoCompletePopup::ShowEditor()
{
    Editor->show();
    Editor->setFocus();
    Editor->setCursorPosition(int(Editor->text().size()));
}

// Height is rows times row height plus header plus 4, or just the header for an empty list, capped
// by fInitialHeight; e.g. 3 rows of 20 px and a 20 px header give 84 px. An upward popup keeps its
// bottom edge on the anchor's bottom, so shrinking moves its top down.
void TAutoCompletePopup::SizeAndPlace()
{
    const int count = ListBox->count();
    int h = count > 0 ? count * ListBox->ItemHeight() + fHeaderHeight + 4 : fHeaderHeight;
    h = std::min(h, std::max(fInitialHeight, fHeaderHeight));
    const QRect a = AutoCompleteRect;
    const int top = fUp ? a.bottom() + 1 - h : a.top();
    setGeometry(a.left(), top, fPopupWidth, h);
    LayoutChildren();
}

void TAutoCompletePopup::LayoutChildren()
{
    const int w = width();
    const int h = height();
    // With an empty list, the header fills the popup without the 1 px border and the list is
    // hidden. Otherwise the header sits at the top, or at the bottom when opening upwards, inside
    // the 1 px frame drawn by paintEvent.
    const int hh = std::min(fHeaderHeight, h);
    const bool empty = ListBox->count() == 0;
    const int border = empty ? 0 : 1;
    const int headerTop = fUp ? h - hh - border : border;
    Header->setGeometry(border, headerTop, w - 2 * border, hh);
    ListBox->setVisible(!empty);
    if (!empty)
    {
        const int listTop = fUp ? border : border + hh;
        ListBox->setGeometry(border, listTop, w - 2 * border, h - hh - 2 * border);
    }
    const int hw = Header->width();
    // The button sits at the header's right end, as wide as fButtonWidth. Width 0 in mode 2 hides
    // it, and the edit box takes the rest.
    const int bw = std::min(fButtonWidth, hw);
    BtnPaintBox->setVisible(bw > 0);
    BtnPaintBox->setGeometry(hw - bw, 0, bw, hh);
    EdtPaintBox->setGeometry(0, 0, hw - bw, hh);
    // The editor is centred vertically, 2 px taller than its font but no taller than the header.
    // Its 3 px left inset matches the text inset in PaintEditBox.
    const int eh = std::min(hh, QFontMetrics(Editor->font()).height() + 2);
    Editor->setGeometry(3, (hh - eh) / 2, std::max(1, hw - bw - 4), eh);
}

void TAutoCompletePopup::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    LayoutChildren();
}

void TAutoCompletePopup::paintEvent(QPaintEvent*)
{
    // A one-pixel frame around header and list.
    QPainter p(this);
    p.setPen(ColorToQColor(clBtnShadow));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TAutoCompletePopup::PaintButton(QPainter& p)
{
    const QRect r = BtnPaintBox->rect();
    p.fillRect(r, ColorToQColor(clBtnFace));
    QStyleOption arrow;
    arrow.initFrom(BtnPaintBox);
    // The arrow square is half the box height, at least 4 px, and centred.
    const int s = std::max(4, r.height() / 2);
    arrow.rect = QRect(r.center().x() - s / 2, r.center().y() - s / 2, s, s);
    BtnPaintBox->style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &arrow, &p, BtnPaintBox);
    // A shadow line on the side the list opens to.
    p.setPen(ColorToQColor(clBtnShadow));
    if (fUp)
        p.drawLine(r.topLeft(), r.topRight());
    else
        p.drawLine(r.bottomLeft(), r.bottomRight());
    // The left edge line separates the button from the edit box.
    p.drawLine(r.topLeft(), r.bottomLeft());
}

void TAutoCompletePopup::PaintEditBox(QPainter& p)
{
    const QRect r = EdtPaintBox->rect();
    p.fillRect(r, ColorToQColor(clWindow));
    // A visible editor covers the box, so only the background is drawn. Otherwise the box shows
    // ChosenText for a current row, or the typed text when no row is current.
    if (Editor->isVisible())
        return;
    const QString text = ListBox->currentRow() >= 0 ? ChosenText() : Editor->text();
    p.setPen(ColorToQColor(clWindowText));
    p.setFont(font());
    const Qt::Alignment align =
        (layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
    p.drawText(r.adjusted(3, 0, -2, 0), int(align) | Qt::TextSingleLine, text);
}

// ---------------------------------------------------------------------------------------------
// Closing

void TAutoCompletePopup::ClosePopup(bool Cancelled)
{
    // fClosing makes repeated calls, and the hideEvent caused by hide() below, do nothing. It
    // stays set until the next Open.
    if (fClosing)
        return;
    fClosing = true;
    // The open count, the focus target and the popup itself are captured before any handler runs,
    // so the checks below can see what the handlers changed.
    const unsigned opening = fOpenCount;
    QPointer<QWidget> target = FocusTarget;
    QPointer<TAutoCompletePopup> self(this);
    hide();
    // A cancel runs Dismissed before ApplySelection; ApplySelection receives the flag and decides
    // whether to write.
    if (Cancelled)
        Dismissed();
    ApplySelection(Cancelled);
    // A change handler run by applying may have opened the popup again or freed the grid.
    if (self && opening == fOpenCount && target)
        target->setFocus();
}

void TAutoCompletePopup::hideEvent(QHideEvent* e)
{
    QWidget::hideEvent(e);
    if (!fClosing)
    {
        // Closed from outside (a click elsewhere): nothing changes.
        fClosing = true;
        Dismissed();
        // An outside close counts as a cancel: Dismissed first, then ApplySelection(true).
        ApplySelection(true);
    }
}

bool TAutoCompletePopup::eventFilter(QObject* watched, QEvent* e)
{
    // Only left presses on the two paint boxes are consumed. The button cancels; the edit box
    // cancels in mode 1 and otherwise reveals the editor for typing.
    if (e->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton)
    {
        if (watched == BtnPaintBox)
        {
            ClosePopup(true);
            return true;
        }
        if (watched == EdtPaintBox)
        {
            if (ListMode() == 1)
                ClosePopup(true);
            else
                ShowEditor();
            return true;
        }
    }
    return QWidget::eventFilter(watched, e);
}

// ---------------------------------------------------------------------------------------------
// Keys and mouse

void TAutoCompletePopup::MoveSelection(int Delta)
{
    const int count = ListBox->count();
    if (count == 0)
        return;
    // The new row is clamped to the list; e.g. +10 on row 5 of 8 rows gives row 7, and with no
    // current row (-1) both +1 and -1 land on row 0. Unlike SelectRow, this counts as a user
    // change, so the highlight appears.
    const int row = std::clamp(ListBox->currentRow() + Delta, 0, count - 1);
    ListBox->setCurrentRow(row);
    fListboxChanged = true;
    ListBox->viewport()->update();
}

// Moves one level down into the chosen entry: it appends the separator unless the text is already
// a full item in mode 1, then filters by it. Returns false when no row is current.
bool TAutoCompletePopup::Descend(QChar Separator)
{
    if (ListBox->currentRow() < 0)
        return false;
    QString text = ChosenText();
    if (ListMode() != 1 || !IsFullItem(text))
        text += Separator;
    FilterItems(text);
    return true;
}

// Outside mode 1, Enter closes and applies. In mode 1 it accepts the chosen text when the list is
// complete or the text is a full item; otherwise it descends with the first auto-complete
// character, and does nothing if there is none.
void TAutoCompletePopup::EnterKey()
{
    if (ListMode() != 1)
    {
        ClosePopup(false);
        return;
    }
    const QString chosen = ChosenText();
    if (!fIsPartialResult || IsFullItem(chosen))
    {
        SetEditText(chosen);
        ClosePopup(false);
        return;
    }
    if (!fAutoCompleteChars.isEmpty())
        Descend(fAutoCompleteChars[0]);
}

void TAutoCompletePopup::TabKey()
{
    QPointer<QWidget> target = FocusTarget;
    QPointer<TAutoCompletePopup> self(this);
    // When Enter closed the popup, focus returns to the target and a plain Tab key press is sent
    // there for the target to handle.
    EnterKey();
    if (self && !isVisible() && target)
    {
        target->setFocus();
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QApplication::sendEvent(target, &tab);
    }
}

void TAutoCompletePopup::TakeSelectedEntry()
{
    if (ListBox->currentRow() >= 0)
        SetEditText(ChosenText());
}

// Returns true when the popup consumed the key; false lets QLineEdit handle it.
bool TAutoCompletePopup::EditKeyDown(QKeyEvent* e)
{
    const int mode = ListMode();
    switch (e->key())
    {
    // The navigation keys move the list while focus stays in the editor.
    case Qt::Key_PageUp:
        MoveSelection(-10);
        return true;
    case Qt::Key_PageDown:
        MoveSelection(10);
        return true;
    case Qt::Key_Up:
        MoveSelection(-1);
        return true;
    case Qt::Key_Down:
        MoveSelection(1);
        return true;
    case Qt::Key_Home:
    case Qt::Key_End:
        if (ListBox->count() > 0)
        {
            // Home and End count as a user choice and move focus into the list.
            SelectRow(e->key() == Qt::Key_Home ? 0 : ListBox->count() - 1);
            fListboxChanged = true;
            ListBox->setFocus();
        }
        return true;
    case Qt::Key_Right:
        // Right at the end of unselected text completes to the chosen entry; anywhere else it
        // moves the cursor as usual.
        if (Editor->cursorPosition() == Editor->text().size() && !Editor->hasSelectedText())
        {
            TakeSelectedEntry();
            return true;
        }
        return false;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        EnterKey();
        return true;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        TabKey();
        return true;
    case Qt::Key_Escape:
        ClosePopup(true);
        return true;
    case Qt::Key_Backspace:
        // Backspace on empty text closes and applies. In mode 2 the Backspace is then passed on to
        // the focus target captured before closing.
        if (Editor->text().isEmpty())
        {
            QPointer<QWidget> target = FocusTarget;
            ClosePopup(false);
            if (mode == 2 && target)
            {
                QKeyEvent bs(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
                QApplication::sendEvent(target, &bs);
            }
            return true;
        }
        return false;
    default:
        break;
    }
    if (!IsPrintableKey(e))
        return false;
    const QChar ch = e->text()[0];
    // A typed separator descends into the chosen entry instead of being inserted.
    if (IsSeparator(ch) && ListBox->currentRow() >= 0)
    {
        Descend(ch);
        return true;
    }
    if (mode == 1)
    {
        // A pick list only takes what leads to an entry.
        QString text = Editor->text();
        // Builds the text as it would be after the key, replacing any selection, and swallows the
        // key when no shown entry starts with its part after the prefix; e.g. entries "cat" and
        // "cow", text "c" and key 'x' give "cx", which leads nowhere, so the key is dropped.
        int from = Editor->cursorPosition();
        int to = from;
        if (Editor->hasSelectedText())
        {
            from = Editor->selectionStart();
            to = from + int(Editor->selectedText().size());
        }
        text = text.left(from) + e->text() + text.mid(to);
        const QString rest = WithoutPrefix(text);
        bool leads = false;
        for (int i = 0; i < ListBox->count() && !leads; ++i)
            leads = ListBox->item(i)->text().startsWith(rest, Qt::CaseInsensitive);
        if (!leads)
            return true;
    }
    // Returning false lets QLineEdit insert the character, and textEdited then filters.
    return false;
}

bool TAutoCompletePopup::ListKeyDown(QKeyEvent* e)
{
    switch (e->key())
    {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        TabKey();
        return true;
    case Qt::Key_Left:
        // Left returns to the editor; Right first copies the chosen entry into it.
        ShowEditor();
        return true;
    case Qt::Key_Right:
        TakeSelectedEntry();
        ShowEditor();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        EnterKey();
        return true;
    case Qt::Key_Escape:
        ClosePopup(true);
        return true;
    case Qt::Key_Backspace:
        // The list has no text of its own, so Backspace drops the last character of the editor
        // text and filters again.
        FilterItems(Editor->text().chopped(Editor->text().isEmpty() ? 0 : 1));
        return true;
    default:
        break;
    }
    if (!IsPrintableKey(e))
        return false;
    const QChar ch = e->text()[0];
    if (IsSeparator(ch) && ListBox->currentRow() >= 0)
    {
        Descend(ch);
        return true;
    }
    // Typing while the edit field is hidden starts a new search on the current level, so a
    // hidden cell text does not block it.
    if (!Editor->isVisible())
        SetEditText(fPrefix);
    ShowEditor();
    // A copy of the key goes to the now focused editor, so it passes through EditKeyDown and is
    // typed there.
    QKeyEvent copy(e->type(), e->key(), e->modifiers(), e->text());
    QApplication::sendEvent(Editor, &copy);
    return true;
}

// A press selects the row and counts as a user change; hiding the editor lets the edit box show
// the pressed entry.
void TAutoCompletePopup::ListMousePressed(int Row)
{
    SelectRow(Row);
    fListboxChanged = true;
    Editor->hide();
    EdtPaintBox->update();
    ListBox->viewport()->update();
}

void TAutoCompletePopup::ListMouseReleased(int Row)
{
    // A release on a row other than the current one, e.g. after dragging off the pressed row, is
    // ignored.
    if (Row != ListBox->currentRow())
        return;
    const QString entry = SelectedEntry();
    if (fIsPartialResult && !fAutoCompleteChars.isEmpty())
    {
        // In a partial list the popup descends instead of closing when some item continues the
        // entry with the first auto-complete character; e.g. prefix "a/", entry "b" and '/' give
        // the path "a/b/".
        const QString path = fPrefix + entry + fAutoCompleteChars[0];
        for (int i = 0; i < fItems2.Count(); ++i)
            if (fItems2[i].startsWith(path, Qt::CaseInsensitive))
            {
                FilterItems(path);
                return;
            }
    }
    // Otherwise the edit text becomes the entry, with the prefix in front for a partial list, and
    // the popup closes and applies.
    SetEditText(fIsPartialResult ? fPrefix + entry : entry);
    ClosePopup(false);
}

// ---------------------------------------------------------------------------------------------
// The grid's popup

TFloatGridPopup::TFloatGridPopup(TFloatGrid* grid) : TAutoCompletePopup(grid), FloatGrid(grid) {}

// Types 0, 1, 2 and any other value give mode 1, so they open as pick lists with the list focused;
// type 3 types freely and type 4 closes when nothing matches.
int TFloatGridPopup::ListMode()
{
    switch (DataType)
    {
    case 3:
        return 0;
    case 4:
        return 2;
    default:
        return 1;
    }
}

// Type 4 looks up the in-place editor's text. Type 1 reads the cell as an item position: blank
// means 0, and text that is not a number or is out of range gives -1; e.g. "2" with 5 items
// selects row 2. Type 2 finds the item whose object equals the cell's number, and other types look
// up the raw text.
int TFloatGridPopup::CurrentIndex()
{
    if (DataType == 4)
        return InplaceEdit ? Items().IndexOf(InplaceEdit->AutoCompleteText()) : -1;
    if (!FloatGrid)
        return -1;
    const QString raw = FloatGrid->Cells(Col, Row);
    int n = 0;
    switch (DataType)
    {
    case 1:
        if (raw.trimmed().isEmpty())
            n = 0;
        else if (!TryStrToInt(raw.trimmed(), n))
            return -1;
        return n >= 0 && n < Items().Count() ? n : -1;
    case 2:
        return TryStrToInt(raw.trimmed(), n) ? Items().IndexOfObject(n) : -1;
    default:
        return Items().IndexOf(raw);
    }
}

// Prefers the item text at CurrentIndex. Failing that, type 4 uses the in-place text, type 3 the
// raw cell and the other types the cell's displayed text.
QString TFloatGridPopup::CurrentText()
{
    const int idx = CurrentIndex();
    if (idx >= 0)
        return Items()[idx];
    if (DataType == 4)
        return InplaceEdit ? InplaceEdit->AutoCompleteText() : QString();
    if (!FloatGrid)
        return QString();
    if (DataType == 3)
        return FloatGrid->Cells(Col, Row);
    return FloatGrid->GetCellDisplay(Col, Row);
}

void TFloatGridPopup::GetItems(const QString& Line, TGridStrings& Items, QString& Prefix)
{
    // The grid's handler, when set, replaces OnGetItems entirely.
    if (FloatGrid && FloatGrid->OnAutoCompleteGetItems)
        FloatGrid->OnAutoCompleteGetItems(FloatGrid, Line, &Items, Prefix);
    else
        TAutoCompletePopup::GetItems(Line, Items, Prefix);
}

void TFloatGridPopup::DrawItem(QPainter& Canvas, int Index, TOwnerDrawState State, const QRect& Rect,
                               const QString& Text)
{
    bool defaultDraw = true;
    // The grid's handler sees the row and column and can suppress the popup's own drawing, which
    // still offers OnDrawItem.
    if (FloatGrid && FloatGrid->OnGridComboDrawItem)
        FloatGrid->OnGridComboDrawItem(Canvas, Row, Col, Index, Text, Rect, State, defaultDraw);
    if (defaultDraw)
        TAutoCompletePopup::DrawItem(Canvas, Index, State, Rect, Text);
}

void TFloatGridPopup::Open()
{
    // Copies the font and the auto-complete characters from the grid and chooses where focus
    // returns: the in-place editor for type 4, otherwise the grid.
    if (FloatGrid)
    {
        setFont(FloatGrid->font());
        SetAutoCompleteChars(FloatGrid->AutoCompleteChars());
        if (DataType == 4 && InplaceEdit)
            FocusTarget = InplaceEdit.data();
        else
            FocusTarget = FloatGrid.data();
    }
    TAutoCompletePopup::Open();
}

void TFloatGridPopup::OpenAutoComplete(TFloatEditInplaceEdit* Edit, const TGridStrings& NewItems, const QRect& Anchor)
{
    if (!FloatGrid)
        return;
    // An open popup is cancelled first, so its pending choice is not applied to the new cell.
    if (isVisible())
        ClosePopup(true);
    DataType = 4;
    InplaceEdit = Edit;
    Col = FloatGrid->Col();
    Row = FloatGrid->Row();
    Items().Assign(NewItems);
    AutoCompleteRect = Anchor;
    Open();
}

bool TFloatGridPopup::CellMayChange() const
{
    // The cell may have become read-only, or gone, while the popup was open.
    return FloatGrid && FloatGrid->CellMayChange(Col, Row);
}

void TFloatGridPopup::LeaveAutoComplete()
{
    if (InplaceEdit)
        InplaceEdit->InAutoComplete = false;
}

void TFloatGridPopup::Dismissed()
{
    LeaveAutoComplete();
}

void TFloatGridPopup::ApplySelection(bool Cancelled)
{
    // Nothing is written when the popup was cancelled or the cell can no longer change.
    if (Cancelled || !CellMayChange())
    {
        LeaveAutoComplete();
        return;
    }
    TFloatGrid* grid = FloatGrid.data();
    const bool selected = ListBox->currentRow() >= 0;
    const QString chosen = ChosenText();
    switch (DataType)
    {
    case 0:
        grid->SetCellText(Col, Row, chosen, true);
        break;
    case 1:
    case 2: {
        // Types 1 and 2 need a selected entry found in Items; type 1 stores its position and type
        // 2 its object, both as numbers. Example: choosing the third item stores 2 for type 1.
        const int idx = selected ? Items().IndexOf(chosen) : -1;
        if (idx < 0)
        {
            LeaveAutoComplete();
            return;
        }
        grid->SetCell(Col, Row, DataType == 1 ? double(idx) : double(Items().Objects(idx)));
        break;
    }
    case 3:
        // Type 3 takes the list choice only after the user moved in the list; otherwise it writes
        // the typed text.
        grid->SetCellText(Col, Row, selected && ListboxChanged() ? chosen : Editor->text(), true);
        break;
    case 4: {
        if (!InplaceEdit)
            return;
        // A choice made in the list wins over the typed word.
        InplaceEdit->ReplaceWordUnderCaret(selected && ListboxChanged() ? chosen : Editor->text());
        grid->SetCellText(Col, Row, InplaceEdit->text(), true);
        break;
    }
    default:
        return;
    }
    // After writing, the cell is marked changed and committed as an edited cell.
    grid->MarkCellChanged(Col, Row);
    grid->SetEditingCell(Col, Row);
    grid->CommitEditedCell();
    LeaveAutoComplete();
}

// ---------------------------------------------------------------------------------------------
// The grid's side

TFloatGridPopup* TFloatGrid::ListPopup()
{
    // Created on first use and parented to the grid.
    if (!fListPopup)
        fListPopup = new TFloatGridPopup(this);  // owned by the grid
    return fListPopup;
}

void TFloatGrid::OpenListPopup(int ACol, int ARow)
{
    // Builds the items from the cell's format. A format starting with "[" gives type 1 and "$["
    // gives type 3, with inline items numbered 0, 1, 2 up to the first empty one. A format
    // containing "lookup" uses the cell's string list, and formats of neither kind open nothing.
    if (!CellMayChange(ACol, ARow))
        return;
    const QString code = GetFormat(ACol, ARow);
    const QString stripped = StripFormatPrefix(code);
    const QString lower = stripped.toLower();
    TGridStrings items;
    int dataType = 0;
    if (stripped.startsWith(QLatin1Char('[')) || stripped.startsWith(QLatin1String("$[")))
    {
        dataType = stripped.startsWith(QLatin1Char('[')) ? 1 : 3;
        const QStringList inline_ = InlineListItems(stripped);
        for (const QString& s : inline_)
        {
            if (s.isEmpty())
                break;
            items.Add(s, items.Count());
        }
    }
    else if (lower.contains(QLatin1String("lookup")))
    {
        TGridStrings* list = GetCellStrings(ACol, ARow);
        if (!list)
            throw Exception(QStringLiteral("Error, no list"));
        // The exact lookup names choose types 0, 2 and 3; any other lookup format gives type 1.
        if (lower == QLatin1String("lookuplist string"))
            dataType = 0;
        else if (lower == QLatin1String("lookuplist object"))
            dataType = 2;
        else if (lower == QLatin1String("lookupedit"))
            dataType = 3;
        else
            dataType = 1;
        // Type 2 keeps each string's object; the other types number the items by position.
        for (int i = 0; i < list->Count(); ++i)
            items.Add(list->Strings(i), dataType == 2 ? list->Objects(i) : i);
    }
    else
        return;
    // The cell is scrolled into view first, and an empty cell rectangle opens nothing.
    ClampInView(ACol, ARow);
    const QRect cell = CellRect(ACol, ARow);
    if (cell.isEmpty())
        return;
    TFloatGridPopup* popup = ListPopup();
    if (popup->isVisible())
        popup->ClosePopup(true);
    popup->DataType = dataType;
    popup->InplaceEdit = nullptr;
    popup->Col = ACol;
    popup->Row = ARow;
    popup->Items().Assign(items);
    // The anchor is the cell in global coordinates grown by 1 px on each side, so the header
    // (anchor height minus 1) ends up one pixel taller than the cell.
    popup->AutoCompleteRect = QRect(viewport()->mapToGlobal(cell.topLeft()), cell.size()).adjusted(-1, -1, 1, 1);
    popup->Open();
}
