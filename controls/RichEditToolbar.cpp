/*
 * Pairs a QTextEdit subclass that reports its changes through a callback with a toolbar that edits
 * its character and paragraph formatting and stores its text. The constructor builds the actions,
 * buttons, face list and size box. SetEditor hooks the editor's cursor, selection and undo signals
 * to SelectionChange, which copies the format under the cursor onto the controls while fUpdating
 * keeps their handlers from writing it back. Each formatting handler silences the editor's own
 * change callback while it applies a format, then calls Changed so OnChange fires once with the
 * toolbar as sender. CompressedString and SetCompressedString convert between the document and
 * RichTextCodec's compressed form.
 */
#include "controls/RichEditToolbar.h"

#include "controls/paint/DPIScaling.h"
#include "controls/paint/RichTextCodec.h"

#include <QAction>
#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QSpinBox>
#include <QTextBlock>
#include <QTextList>
#include <QToolBar>
#include <QToolButton>

TRichEdit::TRichEdit(QWidget* parent) : QTextEdit(parent)
{
    setAcceptRichText(true);
    // Typing reports the edit itself as sender; while fSuppressed is set, during a load or a
    // toolbar action, the signal is dropped so that only the toolbar's own report reaches
    // OnChange.
    connect(this, &QTextEdit::textChanged, this, [this] {
        if (!fSuppressed)
            Change(this);
    });
}

// Does nothing when no OnChange handler is set; it does not look at fSuppressed, so the toolbar's
// Changed reaches the handler even while suppressed.
void TRichEdit::Change(QObject* sender)
{
    if (OnChange)
        OnChange(sender);
}

namespace {

// The toolbar pictures, drawn at 16 x 16.
enum TGlyph { gCut, gCopy, gPaste, gUndo, gBold, gItalic, gUnderline, gLeft, gCenter, gRight, gBullets };

QIcon ToolbarImage(TGlyph glyph)
{
    // Drawn at device pixel ratio 2: the pixmap is 32 x 32 physical pixels but 16 x 16 logical, so
    // the glyph coordinates below are in 16-pixel units.
    const qreal dpr = 2;
    QPixmap pm(int(16 * dpr), int(16 * dpr));
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(40, 40, 40);
    p.setPen(QPen(ink, 1.2));
    const auto letter = [&](const QString& text, bool bold, bool italic, bool underline) {
        QFont f(QStringLiteral("Serif"));
        f.setPixelSize(14);
        f.setBold(bold);
        f.setItalic(italic);
        f.setUnderline(underline);
        p.setFont(f);
        p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, text);
    };
    // Four lines of widths 12, 8, 12, 8: align 0 starts them at x 2, align 1 ends them at x 14,
    // any other value centres them, e.g. width 8 centred starts at (16 - 8) / 2 = 4.
    const auto lines = [&](int align) {
        const int widths[] = {12, 8, 12, 8};
        for (int i = 0; i < 4; ++i) {
            const int w = widths[i];
            const int x = align == 0 ? 2 : align == 1 ? 14 - w : (16 - w) / 2;
            p.drawLine(QPointF(x, 3.5 + i * 3), QPointF(x + w, 3.5 + i * 3));
        }
    };
    switch (glyph) {
    case gCut:
        p.drawEllipse(QPointF(5, 12), 2.2, 2.2);
        p.drawEllipse(QPointF(11, 12), 2.2, 2.2);
        p.drawLine(QPointF(6, 10), QPointF(11, 2));
        p.drawLine(QPointF(10, 10), QPointF(5, 2));
        break;
    case gCopy:
        p.setBrush(Qt::white);
        p.drawRect(QRectF(2.5, 2.5, 8, 9));
        p.drawRect(QRectF(5.5, 5.5, 8, 9));
        break;
    case gPaste:
        p.setBrush(QColor(210, 170, 100));
        p.drawRect(QRectF(2.5, 3.5, 10, 11));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(6.5, 6.5, 7, 8));
        p.drawRect(QRectF(5.5, 1.5, 4, 3));
        break;
    case gUndo: {
        QPainterPath path;
        path.moveTo(4, 7);
        path.cubicTo(8, 2, 15, 5, 12, 13);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(30, 90, 180), 1.8));
        p.drawPath(path);
        p.setBrush(QColor(30, 90, 180));
        p.drawPolygon(QPolygonF({QPointF(1.5, 4), QPointF(6.5, 4.5), QPointF(3, 9.5)}));
        break;
    }
    case gBold: letter(QStringLiteral("B"), true, false, false); break;
    case gItalic: letter(QStringLiteral("I"), false, true, false); break;
    case gUnderline: letter(QStringLiteral("U"), false, false, true); break;
    // The lines codes match the Tag values of the align buttons: 0 left, 1 right, 2 centre.
    case gLeft: lines(0); break;
    case gCenter: lines(2); break;
    case gRight: lines(1); break;
    case gBullets:
        p.setBrush(ink);
        for (int i = 0; i < 3; ++i) {
            p.drawEllipse(QPointF(3, 3.5 + i * 4.5), 1.2, 1.2);
            p.drawLine(QPointF(6, 3.5 + i * 4.5), QPointF(14, 3.5 + i * 4.5));
        }
        break;
    }
    return QIcon(pm);
}

// The text before "|" of a two-part hint.
QString ShortHint(const QString& hint)
{
    // Section 0 is everything before the first "|", or the whole string without one:
    // "Bullets|Enter bullet mode" gives "Bullets".
    return hint.section(QLatin1Char('|'), 0, 0);
}

} // namespace

TRichEditToolbar::TRichEditToolbar(QWidget* aOwner) : QWidget(aOwner)
{
    setObjectName(QString());
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    StandardToolBar = new QToolBar(this);
    StandardToolBar->setObjectName(QStringLiteral("StandardToolBar"));
    StandardToolBar->setMovable(false);
    StandardToolBar->setFloatable(false);
    StandardToolBar->setIconSize(QSize(16, 16));
    StandardToolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    StandardToolBar->setContentsMargins(ScaleDPI(4), 0, 0, 0);
    StandardToolBar->setFixedHeight(ScaleDPI(31));
    layout->addWidget(StandardToolBar);

    // Actions are parented to the toolbar, so they live as long as it does, and each carries a
    // "Category" property of "Edit".
    const auto action = [this](const QString& name, const QString& caption) {
        auto* a = new QAction(caption, this);
        a->setObjectName(name);
        a->setProperty("Category", QStringLiteral("Edit"));
        return a;
    };
    EditCutCmd = action(QStringLiteral("EditCutCmd"), QStringLiteral("Cu&t"));
    EditCopyCmd = action(QStringLiteral("EditCopyCmd"), QStringLiteral("&Copy"));
    EditPasteCmd = action(QStringLiteral("EditPasteCmd"), QStringLiteral("&Paste"));
    EditUndoCmd = action(QStringLiteral("EditUndoCmd"), QStringLiteral("&Undo"));
    EditFontCmd = action(QStringLiteral("EditFontCmd"), QStringLiteral("&Font...")); // does nothing
    // Each edit command checks fEditor because the toolbar may have no editor, or the editor's
    // destroyed handler may have cleared it.
    connect(EditCutCmd, &QAction::triggered, this, [this] {
        if (fEditor)
            fEditor->cut();
    });
    connect(EditCopyCmd, &QAction::triggered, this, [this] {
        if (fEditor)
            fEditor->copy();
    });
    connect(EditPasteCmd, &QAction::triggered, this, [this] {
        if (fEditor)
            fEditor->paste();
    });
    connect(EditUndoCmd, &QAction::triggered, this, [this] {
        if (fEditor)
            fEditor->undo();
    });

    // The action becomes the button's default action, so the button triggers it and follows its
    // enabled state from UpdateActions; the icon and hint are copied onto the action first, since
    // the default action replaces the button's icon and tooltip with its own.
    const auto actionButton = [this](const QString& name, const QString& hint, QAction* a, TGlyph glyph) {
        QToolButton* b = AddButton(name, hint, ToolbarImage(glyph), false);
        a->setIcon(b->icon());
        a->setToolTip(hint);
        b->setDefaultAction(a);
        return b;
    };
    CutButton = actionButton(QStringLiteral("CutButton"), QStringLiteral("Delete selected item"), EditCutCmd, gCut);
    CopyButton = actionButton(QStringLiteral("CopyButton"), QStringLiteral("Copy selected item to clipboard"),
                              EditCopyCmd, gCopy);
    PasteButton = actionButton(QStringLiteral("PasteButton"), QStringLiteral("Paste contents of clipboard"),
                               EditPasteCmd, gPaste);
    UndoButton = actionButton(QStringLiteral("UndoButton"), QStringLiteral("Undo the last action"), EditUndoCmd,
                              gUndo);
    StandardToolBar->addSeparator();

    FontName = new QComboBox(StandardToolBar);
    FontName->setObjectName(QStringLiteral("FontName"));
    FontName->setFixedWidth(ScaleDPI(173));
    FontName->setMaxVisibleItems(10);
    // Sorted case-insensitively so faces with lower-case names sit among the others rather than
    // after them.
    QStringList faces = QFontDatabase::families();
    faces.sort(Qt::CaseInsensitive);
    FontName->addItems(faces);
    FontName->setToolTip(ShortHint(QStringLiteral("Font Name|Select font name")));
    StandardToolBar->addWidget(FontName);
    // activated fires only on a user choice, not on the setCurrentIndex calls of SelectionChange.
    connect(FontName, &QComboBox::activated, this, [this] { FontNameChange(); });
    StandardToolBar->addSeparator();

    FontSize = new QSpinBox(StandardToolBar);
    FontSize->setObjectName(QStringLiteral("FontSize"));
    FontSize->setRange(1, 1638);
    FontSize->setValue(10);
    FontSize->setFixedWidth(ScaleDPI(42) + ScaleDPI(16));
    FontSize->setToolTip(ShortHint(QStringLiteral("Font Size|Select font size")));
    StandardToolBar->addWidget(FontSize);
    // valueChanged also fires on the setValue of SelectionChange; the fUpdating check in
    // FontSizeChange keeps that from being merged back into the text.
    connect(FontSize, &QSpinBox::valueChanged, this, [this] { FontSizeChange(); });
    StandardToolBar->addSeparator();

    BoldButton = AddButton(QStringLiteral("BoldButton"), QStringLiteral("Bold"), ToolbarImage(gBold), true);
    ItalicButton = AddButton(QStringLiteral("ItalicButton"), QStringLiteral("Italic"), ToolbarImage(gItalic), true);
    UnderlineButton = AddButton(QStringLiteral("UnderlineButton"), QStringLiteral("Underline"),
                                ToolbarImage(gUnderline), true);
    connect(BoldButton, &QToolButton::clicked, this, [this] { BoldButtonClick(); });
    connect(ItalicButton, &QToolButton::clicked, this, [this] { ItalicButtonClick(); });
    connect(UnderlineButton, &QToolButton::clicked, this, [this] { UnderlineButtonClick(); });
    StandardToolBar->addSeparator();

    LeftAlign = AddButton(QStringLiteral("LeftAlign"), QStringLiteral("Align Left"), ToolbarImage(gLeft), true);
    CenterAlign = AddButton(QStringLiteral("CenterAlign"), QStringLiteral("Center"), ToolbarImage(gCenter), true);
    RightAlign = AddButton(QStringLiteral("RightAlign"), QStringLiteral("Align Right"), ToolbarImage(gRight), true);
    // The Tag indexes the alignment table of AlignButtonClick: 0 left, 1 right, 2 centre.
    LeftAlign->setProperty("Tag", 0);
    CenterAlign->setProperty("Tag", 2);
    RightAlign->setProperty("Tag", 1);
    // Only these three are auto-exclusive among the toolbar's checkable buttons, so checking one
    // align button unchecks the other two while Bold, Italic, Underline and Bullets stay
    // independent.
    LeftAlign->setAutoExclusive(true);
    CenterAlign->setAutoExclusive(true);
    RightAlign->setAutoExclusive(true);
    LeftAlign->setChecked(true);
    for (QToolButton* b : {LeftAlign, CenterAlign, RightAlign})
        connect(b, &QToolButton::clicked, this, [this, b] { AlignButtonClick(b); });
    StandardToolBar->addSeparator();

    BulletsButton = AddButton(QStringLiteral("BulletsButton"), QStringLiteral("Bullets|Enter bullet mode"),
                              ToolbarImage(gBullets), true);
    connect(BulletsButton, &QToolButton::clicked, this, [this] { BulletsButtonClick(); });

    setFixedHeight(ScaleDPI(31));
    SetColor(clSkyBlue);
    // With no editor yet this disables all four edit actions and, through them, their buttons.
    UpdateActions();
}

TRichEditToolbar::~TRichEditToolbar()
{
    for (const auto& c : fConnections)
        disconnect(c);
}

// NoFocus keeps a click from taking keyboard focus out of the editor; the tooltip is only the part
// of the hint before "|".
QToolButton* TRichEditToolbar::AddButton(const QString& name, const QString& hint, const QIcon& icon, bool checkable)
{
    auto* b = new QToolButton(StandardToolBar);
    b->setObjectName(name);
    b->setIcon(icon);
    b->setCheckable(checkable);
    b->setToolTip(ShortHint(hint));
    b->setAutoRaise(true);
    b->setFixedSize(ScaleDPI(26), ScaleDPI(23));
    b->setFocusPolicy(Qt::NoFocus);
    StandardToolBar->addWidget(b);
    return b;
}

// The previous editor's connections go first so it no longer drives the buttons; a destroyed
// editor clears fEditor so no handler touches it afterwards, and a new editor is read at once by
// SelectionChange.
void TRichEditToolbar::SetEditor(TRichEdit* value)
{
    for (const auto& c : fConnections)
        disconnect(c);
    fConnections.clear();
    fEditor = value;
    if (fEditor) {
        const auto follow = [this] { SelectionChange(); };
        fConnections << connect(fEditor, &QTextEdit::cursorPositionChanged, this, follow)
                     << connect(fEditor, &QTextEdit::selectionChanged, this, follow)
                     << connect(fEditor, &QTextEdit::undoAvailable, this, follow)
                     << connect(fEditor, &QObject::destroyed, this, [this] {
                            fEditor = nullptr;
                            UpdateActions();
                        });
        SelectionChange();
    } else {
        UpdateActions();
    }
}

void TRichEditToolbar::SetColor(TColor aColor)
{
    fColor = aColor;
    // The colour's "#rrggbb" name fills both %1 places of the style sheet.
    const QString c = ColorToQColor(aColor).name();
    // both gradient colours are the toolbar's colour
    StandardToolBar->setStyleSheet(
        QStringLiteral("QToolBar { border: 0px; padding: 2px; background: qlineargradient(x1:0, y1:0, x2:0, y2:1, "
                       "stop:0 %1, stop:1 %1); }")
            .arg(c));
}

// No editor or an empty document gives ""; a document unchanged since SetCompressedString gives
// fLoaded verbatim, even if it did not decode; otherwise the text is written as RTF and
// compressed. An unchanged document with an empty fLoaded is rebuilt, which for a cleared document
// again gives "".
QString TRichEditToolbar::CompressedString() const
{
    if (!fEditor)
        return {};
    QTextDocument* doc = fEditor->document();
    if (!doc->isModified() && !fLoaded.isEmpty())
        return fLoaded;
    if (RichTextCodec::DocumentIsEmpty(doc))
        return {};
    return RichTextCodec::CompressRtf(RichTextCodec::DocumentToRtf(doc));
}

void TRichEditToolbar::SetCompressedString(const QString& value)
{
    if (!fEditor)
        return;
    // The caller's suppression state is saved and restored, so a load never fires OnChange and a
    // caller that was already suppressing stays so.
    const bool was = fEditor->ChangeSuppressed();
    fEditor->SetChangeSuppressed(true);
    // Kept even when decoding fails, so CompressedString hands the same string back while the text
    // stays untouched.
    fLoaded = value;
    QTextDocument* doc = fEditor->document();
    QByteArray rtf;
    // An empty string is not decoded at all; a failed decompression or RTF read also leaves the
    // document cleared.
    if (value.isEmpty() || !RichTextCodec::DecompressToRtf(value, rtf) || !RichTextCodec::RtfToDocument(rtf, doc))
        doc->clear();
    // a fresh text: nothing to undo
    doc->clearUndoRedoStacks();
    // Clearing the modified flag is what lets CompressedString return fLoaded until the user
    // edits.
    doc->setModified(false);
    fEditor->SetChangeSuppressed(was);
    SelectionChange();
}

QString TRichEditToolbar::DecompressString(const QString& Memo)
{
    // Static, so stored strings can be read as plain text without an editor.
    return RichTextCodec::CompressedToPlainText(Memo);
}

// Needs fEditor; every caller reaches it only past TOOLBAR_ACTION_GUARD.
void TRichEditToolbar::MergeFormat(const QTextCharFormat& format)
{
    // the selection's attributes with a selection, else those typed next
    fEditor->mergeCurrentCharFormat(format);
}

// Needs fEditor; reports the toolbar as sender, then refreshes the actions because a format change
// makes undo available.
void TRichEditToolbar::Changed()
{
    fEditor->Change(this);
    UpdateActions();
}

// Opens each handler in its own scope: it returns while SelectionChange is pushing state into the
// controls or when there is no editor, and declares wasSuppressed, which every handler restores
// before calling Changed.
#define TOOLBAR_ACTION_GUARD                                                                                       \
    if (fUpdating || !fEditor)                                                                                     \
        return;                                                                                                    \
    const bool wasSuppressed = fEditor->ChangeSuppressed();                                                        \
    fEditor->SetChangeSuppressed(true);

void TRichEditToolbar::BoldButtonClick()
{
    TOOLBAR_ACTION_GUARD
    QTextCharFormat f;
    // One weight is applied to the whole selection: checked gives Bold, unchecked Normal, even
    // where the selection mixed weights.
    f.setFontWeight(BoldButton->isChecked() ? QFont::Bold : QFont::Normal);
    MergeFormat(f);
    fEditor->SetChangeSuppressed(wasSuppressed);
    Changed();
}

void TRichEditToolbar::ItalicButtonClick()
{
    TOOLBAR_ACTION_GUARD
    QTextCharFormat f;
    f.setFontItalic(ItalicButton->isChecked());
    MergeFormat(f);
    fEditor->SetChangeSuppressed(wasSuppressed);
    Changed();
}

void TRichEditToolbar::UnderlineButtonClick()
{
    TOOLBAR_ACTION_GUARD
    QTextCharFormat f;
    f.setFontUnderline(UnderlineButton->isChecked());
    MergeFormat(f);
    fEditor->SetChangeSuppressed(wasSuppressed);
    Changed();
}

void TRichEditToolbar::FontNameChange()
{
    TOOLBAR_ACTION_GUARD
    QTextCharFormat f;
    // Replaces the family list with the single chosen face.
    f.setFontFamilies(QStringList{FontName->currentText()});
    MergeFormat(f);
    fEditor->SetChangeSuppressed(wasSuppressed);
    Changed();
}

void TRichEditToolbar::FontSizeChange()
{
    TOOLBAR_ACTION_GUARD
    QTextCharFormat f;
    // The spin box holds whole points, so the size is integral.
    f.setFontPointSize(FontSize->value());
    MergeFormat(f);
    fEditor->SetChangeSuppressed(wasSuppressed);
    Changed();
}

void TRichEditToolbar::AlignButtonClick(QToolButton* button)
{
    TOOLBAR_ACTION_GUARD
    static const Qt::Alignment kByTag[] = {Qt::AlignLeft | Qt::AlignAbsolute, Qt::AlignRight | Qt::AlignAbsolute,
                                           Qt::AlignHCenter};
    // The Tag is clamped to 0..2 before indexing, e.g. RightAlign's Tag 1 gives AlignRight |
    // AlignAbsolute; AlignAbsolute keeps left and right from swapping in right-to-left paragraphs.
    fEditor->setAlignment(kByTag[std::clamp(button->property("Tag").toInt(), 0, 2)]);
    fEditor->SetChangeSuppressed(wasSuppressed);
    Changed();
}

void TRichEditToolbar::BulletsButtonClick()
{
    TOOLBAR_ACTION_GUARD
    QTextCursor c = fEditor->textCursor();
    // One edit block makes the whole list change a single undo step.
    c.beginEditBlock();
    if (BulletsButton->isChecked()) {
        if (!c.currentList())
            c.createList(QTextListFormat::ListDisc);
    } else if (QTextList* list = c.currentList()) {
        // every paragraph of the selection leaves the list
        const int from = std::min(c.selectionStart(), c.selectionEnd());
        const int to = std::max(c.selectionStart(), c.selectionEnd());
        // The block test uses <= so the paragraph holding the selection's end is included; with no
        // selection from equals to and only the cursor's paragraph is handled.
        for (QTextBlock b = fEditor->document()->findBlock(from); b.isValid() && b.position() <= to; b = b.next()) {
            if (QTextList* l = b.textList()) {
                l->remove(b);
                QTextCursor bc(b);
                QTextBlockFormat bf = b.blockFormat();
                // The paragraph goes back to indent 0 once it has left the list.
                bf.setIndent(0);
                bc.setBlockFormat(bf);
            }
        }
        Q_UNUSED(list);
    }
    c.endEditBlock();
    fEditor->SetChangeSuppressed(wasSuppressed);
    Changed();
}

#undef TOOLBAR_ACTION_GUARD

void TRichEditToolbar::SelectionChange()
{
    // Guards against re-entry from signals the control updates below may raise.
    if (fUpdating)
        return;
    if (fEditor) {
        fUpdating = true;
        const QTextCursor c = fEditor->textCursor();
        const QTextCharFormat f = fEditor->currentCharFormat();
        // DemiBold or heavier shows as bold: weight 600 checks the button, Medium 500 does not.
        BoldButton->setChecked(f.fontWeight() >= QFont::DemiBold);
        ItalicButton->setChecked(f.fontItalic());
        UnderlineButton->setChecked(f.fontUnderline());
        BulletsButton->setChecked(c.currentList() != nullptr);
        // A format without its own size falls back to the document's default font; if that is also
        // not positive, as for a pixel-sized font, the spin box keeps its value. 10.5 points shows
        // as 11.
        const double pt = f.fontPointSize() > 0 ? f.fontPointSize() : fEditor->document()->defaultFont().pointSizeF();
        if (pt > 0)
            FontSize->setValue(qRound(pt));
        const QStringList fams = f.fontFamilies().toStringList();
        const QString face = fams.isEmpty() ? fEditor->document()->defaultFont().family() : fams.front();
        // MatchFixedString compares case-insensitively, so the face is found whatever its case.
        const int idx = FontName->findText(face, Qt::MatchFixedString);
        if (idx >= 0)
            FontName->setCurrentIndex(idx);
        else
            FontName->setEditText(face);
        // Centre wins over the other bits; right counts only without a left bit, e.g. AlignRight |
        // AlignAbsolute checks RightAlign; anything else, including no alignment or justify,
        // checks LeftAlign.
        const Qt::Alignment a = c.blockFormat().alignment();
        if (a & Qt::AlignHCenter)
            CenterAlign->setChecked(true);
        else if ((a & Qt::AlignRight) && !(a & Qt::AlignLeft))
            RightAlign->setChecked(true);
        else
            LeftAlign->setChecked(true);
        fUpdating = false;
    }
    // Runs with or without an editor so the actions always match the current state.
    UpdateActions();
}

void TRichEditToolbar::UpdateActions()
{
    // Cut and copy need a selection, undo the document's undo stack, paste the editor's canPaste;
    // without an editor all four are off.
    const bool sel = fEditor && fEditor->textCursor().hasSelection();
    EditCutCmd->setEnabled(sel);
    EditCopyCmd->setEnabled(sel);
    EditUndoCmd->setEnabled(fEditor && fEditor->document()->isUndoAvailable());
    EditPasteCmd->setEnabled(fEditor && fEditor->canPaste());
}
