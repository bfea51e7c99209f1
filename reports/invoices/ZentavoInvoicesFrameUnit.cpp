/*
 * The invoices page: a navigation column lists the invoices that pass a status, text, date, age
 * and same-client filter, and the right side edits the chosen invoice. The editor covers the
 * invoice's header, its billed activities and its entries, with totals, a print preview and a
 * report view that takes the page's place. The list's current row decides the invoice shown:
 * Active() reads the invoice pointer stored on that row, and every edit handler works on that
 * invoice. ModelChange clears rows whose invoices were freed, marks the list stale and posts
 * fRefill, and RefillFromModel refills only while the page is visible and not in use. fUpdating
 * and signal blockers mark updates made by the code so handlers ignore them; user edits end by
 * calling OnInvoiceChanged.
 */
#include "reports/invoices/ZentavoInvoicesFrameUnit.h"

#include "controls/CheckComboBox.h"
#include "controls/ChoiceListBox.h"
#include "controls/DTPEx.h"
#include "controls/DropDownFrameUnit.h"
#include "controls/SComboBox.h"
#include "controls/TransparentButton.h"
#include "controls/paint/DPIScaling.h"
#include "grid/FloatGrid.h"
#include "grid/GridDateTime.h"
#include "grid/GridDialogs.h"
#include "model/Clients.h"
#include "model/Zentavo.h"
#include "model/ZentavoHelpers.h"
#include "platform/core/TextFile.h"
#include "platform/Colors.h"
#include "platform/ShellOpen.h"
#include "platform/core/CountingTimer.h"
#include "platform/core/DateTime.h"
#include "platform/core/Exception.h"
#include "platform/core/Format.h"
#include "platform/core/MathUtil.h"
#include "platform/core/NumberText.h"
#include "reports/clients/ZentavoClientDialogUnit.h"
#include "reports/invoices/FilterPanel.h"
#include "reports/invoices/ZentavoInvoiceAddActivities.h"
#include "reports/invoices/ZentavoInvoiceMenuFrameUnit.h"
#include "reports/invoices/ZentavoInvoiceReportFrame.h"
#include "reports/invoices/ZentavoRecordInvoice.h"
#include "reports/printing/InvoiceRenderData.h"
#include "reports/printing/PrintPreviewLogic.h"
#include "reports/printing/ZentavoPrint.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QKeyEvent>
#include <QListWidget>
#include <QTimer>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QScrollBar>
#include <QStylePainter>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <utility>

namespace {

// Colour of the bottom bar that holds the preview button.
constexpr TColor BottomBarColor = 0x3D3D4D;
// Colour of the navigation column's bar with Add, Delete and Report.
constexpr TColor ListBarColor = 0x55585C;
// Colour of the note text under a status name when its row is not selected.
constexpr TColor StatusNoteColor = 0x353535;
// Drawn in the "FontAwesome" font set on the controls that show them; Label4Click switches
// btnCollapseActivities between the collapsed and expanded glyphs.
const QChar GlyphCollapsed(0xF054);
const QChar GlyphExpanded(0xF078);
const QChar GlyphOptions(0xF0C9);
const QChar GlyphPDF(0xF1C1);

// Position equals the status value: cbStatus indexes are cast to TZentavoInvoiceStatus, and bit i
// of the filter mask is StatusNames[i].
const QStringList StatusNames = {QStringLiteral("Draft"), QStringLiteral("Submitted"), QStringLiteral("Approved"),
                                 QStringLiteral("Paid"), QStringLiteral("Rejected")};

QFrame* Bar(QWidget* Parent, TColor Color, const char* Name)
{
    auto* bar = new QFrame(Parent);
    bar->setObjectName(QLatin1String(Name));
    bar->setAutoFillBackground(true);
    QPalette pal = bar->palette();
    pal.setColor(QPalette::Window, ColorToQColor(Color));
    bar->setPalette(pal);
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(ScaleDPI(6), ScaleDPI(4), ScaleDPI(6), ScaleDPI(4));
    layout->setSpacing(ScaleDPI(4));
    return bar;
}

// The minimum width is the caption's advance plus 24 scaled pixels. Panel1Resize places footer
// buttons at their minimum size, so this is also their laid-out size. Buttons on a bar get their
// own font colour.
TTransparentButton* Button(QWidget* Parent, const QString& Caption, const char* Name, bool OnBar)
{
    auto* b = new TTransparentButton(Parent);
    b->setObjectName(QLatin1String(Name));
    b->SetCaption(Caption);
    if (OnBar)
        b->SetFontColor(0x00FFFFFF);
    b->setMinimumSize(b->fontMetrics().horizontalAdvance(Caption) + ScaleDPI(24), ScaleDPI(24));
    return b;
}

QLabel* Caption(QWidget* Parent, const QString& Text)
{
    auto* l = new QLabel(Text, Parent);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

// Sets WindowText, the palette role a QLabel draws its text with.
void SetTextColor(QLabel* Label, TColor Color)
{
    QPalette pal = Label->palette();
    pal.setColor(QPalette::WindowText, ColorToQColor(Color));
    Label->setPalette(pal);
}

// Status rows: the name on top, what the status means below in a small grey font.
class TStatusDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Draws the row's background and selection through the style with the text removed. It then
    // draws the status name in the top 25 scaled pixels and the status's note below it in a font
    // at 80 percent of the row's font size (a 10 pt font gives 8 pt, never below 1 pt).
    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override
    {
        QStyleOptionViewItem opt(Option);
        initStyleOption(&opt, Index);
        const QString name = opt.text;
        // Clearing the text lets the style draw background, focus and selection without the name,
        // which is drawn below.
        opt.text.clear();
        QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, Painter, opt.widget);
        Painter->save();
        const bool selected = opt.state & QStyle::State_Selected;
        const QRect r = opt.rect.adjusted(ScaleDPI(4), 0, -ScaleDPI(4), 0);
        Painter->setPen(selected ? opt.palette.color(QPalette::HighlightedText) : opt.palette.color(QPalette::Text));
        Painter->setFont(opt.font);
        Painter->drawText(QRect(r.left(), r.top(), r.width(), ScaleDPI(25)), Qt::AlignLeft | Qt::AlignVCenter, name);
        QFont small(QStringLiteral("Calibri"));
        small.setPointSizeF(std::max(1.0, opt.font.pointSizeF() * 8 / 10));
        Painter->setFont(small);
        Painter->setPen(selected ? opt.palette.color(QPalette::HighlightedText) : ColorToQColor(StatusNoteColor));
        // The note is looked up by the row number, which equals the status value.
        const QString note = InvoiceStatusNote(Index.row());
        Painter->drawText(QRect(r.left(), r.top() + ScaleDPI(25), r.width(), r.height() - ScaleDPI(25)),
                          Qt::AlignLeft | Qt::AlignTop, QString(note).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        Painter->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override
    {
        // A fixed 88 scaled pixels leaves room for the name band and a few note lines.
        return QSize(QStyledItemDelegate::sizeHint(Option, Index).width(), ScaleDPI(88));
    }
};

// Rows of 30 pixels for the client and type lists, higher for a text of more lines.
class TRowDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override
    {
        const QSize size = QStyledItemDelegate::sizeHint(Option, Index);
        // At least 30 scaled pixels, otherwise the natural height plus 6: a two-line text of
        // natural height 40 gets 46.
        return QSize(size.width(), std::max(ScaleDPI(30), size.height() + ScaleDPI(6)));
    }
};

// The client box shows the whole client it holds, long lines wrapped at the width it has, and
// grows with the lines.
class TClientComboBox : public TSComboBox
{
public:
    explicit TClientComboBox(QWidget* Parent) : TSComboBox(Parent)
    {
        // A Minimum vertical policy with height-for-width lets the header's grid layout ask
        // heightForWidth for the box's height.
        QSizePolicy policy(sizePolicy().horizontalPolicy(), QSizePolicy::Minimum);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int Width) const override
    {
        const int single = TSComboBox::sizeHint().height();
        // One line's box height plus the height of the extra wrapped lines. With a single-line
        // height of 24, a font height of 16 and text wrapping to 3 lines (48), the result is 24 +
        // 48 - 16 = 56.
        return single + std::max(0, TextRect(QRect(0, 0, Width, single)).height() - fontMetrics().height());
    }
    // Both hints grow as well, so layouts that ignore height-for-width still leave room for the
    // wrapped text.
    QSize sizeHint() const override { return Grown(TSComboBox::sizeHint()); }
    QSize minimumSizeHint() const override { return Grown(TSComboBox::minimumSizeHint()); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QStylePainter painter(this);
        QStyleOptionComboBox opt;
        initStyleOption(&opt);
        // The frame, button and arrow are drawn without text; the text is drawn wrapped below.
        opt.currentText.clear();
        painter.drawComplexControl(QStyle::CC_ComboBox, opt);
        const QRect field = EditField(rect());
        const QRect text = TextRect(rect());
        // One line sits in the middle like any box's; more start at the top of the field.
        const QRect at(field.left(), std::max(field.top(), field.center().y() - text.height() / 2), field.width(),
                       text.height());
        style()->drawItemText(&painter, at, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, opt.palette, isEnabled(),
                              ShownText(), QPalette::ButtonText);
    }

private:
    // With no row chosen (index -1) the box shows its placeholder, which ChooseClientRow sets to
    // the invoice's own client.
    QString ShownText() const { return currentIndex() >= 0 ? currentText() : placeholderText(); }
    QRect EditField(const QRect& Box) const
    {
        QStyleOptionComboBox opt;
        initStyleOption(&opt);
        opt.rect = Box;
        // Insets the style's edit field by 2 pixels on each side.
        return style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this).adjusted(2, 0, -2, 0);
    }
    // The text's wrapped size in the edit field of a box of that size.
    QRect TextRect(const QRect& Box) const
    {
        // The height of 1 << 20 leaves wrapping limited only by the width, and a width of at least
        // 1 keeps the rectangle non-empty before the box is laid out.
        return fontMetrics().boundingRect(QRect(0, 0, std::max(1, EditField(Box).width()), 1 << 20),
                                          Qt::AlignLeft | Qt::TextWordWrap, ShownText());
    }
    QSize Grown(QSize Size) const
    {
        // Uses the box's current width once it has one, otherwise the hint's own width.
        Size.setHeight(std::max(Size.height(), heightForWidth(width() > 0 ? width() : Size.width())));
        return Size;
    }
};

// A list row keeps its invoice and, apart from it, the number: the number stays safe to read
// when the model was reloaded while the page was away.
constexpr int NumberRole = Qt::UserRole + 1;

// Set on a row the filter hides.
constexpr int FilteredOutRole = Qt::UserRole + 2;

// A row the filter hides, kept because its invoice is the one shown, is grey and italic.
void MarkFilteredOut(QListWidgetItem* Item, bool FilteredOut)
{
    // Also clears the italic font, the foreground and the tooltip when false, so a row that passes
    // again loses every mark.
    Item->setData(FilteredOutRole, FilteredOut);
    QFont font = Item->font();
    font.setItalic(FilteredOut);
    Item->setFont(font);
    Item->setForeground(FilteredOut ? QBrush(ColorToQColor(clGrayText)) : QBrush());
    Item->setToolTip(FilteredOut ? QStringLiteral("Hidden by the filter") : QString());
}

QListWidgetItem* AddInvoiceRow(QListWidget* List, TZentavoInvoice* Invoice)
{
    auto* item = new QListWidgetItem(Invoice->PrettyText(), List);
    // Stored as void*; Active and RowOf read it back, and ModelChange sets it to null when the
    // invoice is freed.
    item->setData(Qt::UserRole, QVariant::fromValue<void*>(Invoice));
    item->setData(NumberRole, Invoice->Number());
    return item;
}

}  // namespace

TZTAVInvoicesFrame::TZTAVInvoicesFrame(QWidget* aOwner) : QFrame(aOwner)
{
    // Model notifications reach ModelChange.
    fSubscription = ModelNotifier().Subscribe([this](const TZentavoModelChange& Change) { ModelChange(Change); });
    setObjectName(QStringLiteral("Invoices"));
    fMainArea = new QWidget(this);
    auto* main = new QHBoxLayout(fMainArea);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // fMainArea fills the outer layout; the report frame is later added to the same layout so that
    // one can replace the other.
    outer->addWidget(fMainArea);

    auto* left = fNavigation = new QWidget(fMainArea);
    left->setObjectName(QStringLiteral("pnlNavigation"));
    left->setFixedWidth(ScaleDPI(280));
    // The filter's Resize case calls pnlNavigationResize for this column.
    left->installEventFilter(this);
    BuildLeft(left);
    main->addWidget(left);

    auto* right = new QWidget(fMainArea);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->setSpacing(0);
    fInvoiceArea = new QWidget(right);
    auto* areaLayout = new QVBoxLayout(fInvoiceArea);
    areaLayout->setContentsMargins(0, 0, 0, 0);
    ScrollBox1 = new QScrollArea(fInvoiceArea);
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    ScrollBox1->setFrameShape(QFrame::NoFrame);
    ScrollBox1->setWidgetResizable(false);
    // A resize of the viewport lays Panel1 out again (see eventFilter).
    ScrollBox1->viewport()->installEventFilter(this);
    Panel1 = new QWidget;
    Panel1->setObjectName(QStringLiteral("Panel1"));
    // Not resizable by the scroll area: Panel1Resize sets Panel1's fixed size.
    ScrollBox1->setWidget(Panel1);
    areaLayout->addWidget(ScrollBox1);
    rightLayout->addWidget(fInvoiceArea, 1);
    BuildInvoicePanel();
    BuildTables();

    QFrame* bottom = Bar(right, BottomBarColor, "AeroPanel1");
    AeroPanel1 = bottom;
    btnPreview = Button(bottom, QStringLiteral("Print or PDF"), "btnPreview", true);
    bottom->layout()->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding));
    bottom->layout()->addWidget(btnPreview);
    btnPreview->OnClick = [this](QWidget*) { btnPreviewClick(); };
    rightLayout->addWidget(bottom);
    main->addWidget(right, 1);

    // By the counting the report frame's own comment describes, 100 ms ticks acting at the third,
    // the list refills about 300 ms after the last filter change; FillInvoiceList is called
    // directly.
    tmFilter = new TCountingTimer(100, 3, [this] { FillInvoiceList(); }, this);
    // Opens the client dialog by default; cbClientChange calls it when row 0 of the client box is
    // chosen.
    OnNewClient = [](QWidget* Parent) { return TClientDialog::NewClient(Parent); };
    // Starts with the editor hidden and the edit buttons disabled until an invoice is shown.
    InvoiceToGUI(nullptr, false);
}

TZTAVInvoicesFrame::~TZTAVInvoicesFrame()
{
    // The preview and the report are children; they go with the frame.
    OnInvoiceChanged = nullptr;
}

void TZTAVInvoicesFrame::BuildLeft(QWidget* Parent)
{
    auto* column = new QVBoxLayout(Parent);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* inner = new QVBoxLayout;
    inner->setContentsMargins(ScaleDPI(8), ScaleDPI(8), ScaleDPI(8), ScaleDPI(4));
    inner->setSpacing(ScaleDPI(4));
    pnActiveProjects = new QLabel(QStringLiteral("Invoices"), Parent);
    pnActiveProjects->setObjectName(QStringLiteral("pnActiveProjects"));
    QFont hf(QStringLiteral("Segoe UI"));
    hf.setPointSize(12);
    pnActiveProjects->setFont(hf);
    inner->addWidget(pnActiveProjects);
    // The invoice shown is the list's chosen row, whatever chose it (a click, a key, the page).
    lbInvoices = new TChoiceListBox(Parent);
    lbInvoices->setObjectName(QStringLiteral("lbInvoices"));
    lbInvoices->installEventFilter(this);
    lbInvoices->viewport()->installEventFilter(this);
    // Changes of the current row made under fUpdating, as by SelectRow or a refill, do not reach
    // lbInvoicesClick.
    connect(lbInvoices, &QListWidget::currentRowChanged, this, [this] {
        if (!fUpdating)
            lbInvoicesClick();
    });
    inner->addWidget(lbInvoices, 1);

    pnlFilters = new TFilterPanel(Parent);
    pnlFilters->OnReset = [this] { FilterLabelClick(); };
    pnlFilterHeader = pnlFilters->Header;
    btnFilterToggle = pnlFilters->Toggle;
    FilterLabel = pnlFilters->Label;
    pnlFilterInternal = pnlFilters->Body;
    pnlFilterInternal->setObjectName(QStringLiteral("pnlFilterInternal"));
    auto* body = new QGridLayout(pnlFilterInternal);
    body->setContentsMargins(0, 0, 0, 0);
    body->setHorizontalSpacing(ScaleDPI(5));
    // Rows 0 to 3 span both columns; the two date pickers share row 5.
    body->addWidget(new QLabel(QStringLiteral("Filter on status"), pnlFilterInternal), 0, 0, 1, 2);
    clbFilterStatus = new TCheckComboBox(pnlFilterInternal);
    clbFilterStatus->setObjectName(QStringLiteral("clbFilterStatus"));
    clbFilterStatus->SetItems(StatusNames);
    clbFilterStatus->OnChange = [this](QObject*) { clbFilterStatusChange(); };
    body->addWidget(clbFilterStatus, 1, 0, 1, 2);
    body->addWidget(new QLabel(QStringLiteral("Filter on text"), pnlFilterInternal), 2, 0, 1, 2);
    edFilterText = new QLineEdit(pnlFilterInternal);
    edFilterText->setObjectName(QStringLiteral("edFilterText"));
    // Typing goes through the same handler as the status checks, so it also sets fFilterChanged.
    connect(edFilterText, &QLineEdit::textEdited, this, [this] { clbFilterStatusChange(); });
    body->addWidget(edFilterText, 3, 0, 1, 2);
    body->addWidget(new QLabel(QStringLiteral("From date"), pnlFilterInternal), 4, 0);
    body->addWidget(new QLabel(QStringLiteral("To date"), pnlFilterInternal), 4, 1);
    auto picker = [&](const char* Name) {
        auto* p = new TDateTimePickerEx(pnlFilterInternal);
        p->setObjectName(QLatin1String(Name));
        p->SetKind(TDateTimePickerEx::dtkDate);
        p->SetFormatString(TDateTimePickerEx::ShortDateFormat());  // whole days
        p->SetShowCheckbox(true);
        // The pickers check fUpdating themselves, because LoadFilterSettings does not block their
        // signals.
        p->OnChange = [this](QWidget*) {
            if (!fUpdating)
                clbFilterStatusChange();
        };
        return p;
    };
    dtFrom = picker("dtFrom");
    dtToDate = picker("dtToDate");
    body->addWidget(dtFrom, 5, 0);
    body->addWidget(dtToDate, 5, 1);
    cbFilterOlderYear = new QCheckBox(QStringLiteral("Hide invoices older than one year"), pnlFilterInternal);
    cbFilterOlderYear->setObjectName(QStringLiteral("cbFilterOlderYear"));
    connect(cbFilterOlderYear, &QCheckBox::clicked, this, [this] { clbFilterStatusChange(); });
    body->addWidget(cbFilterOlderYear, 6, 0, 1, 2);
    // Sets SameClients in CurrentFilter.
    cbFilterClients = new QCheckBox(QStringLiteral("Hide invoices from other client"), pnlFilterInternal);
    cbFilterClients->setObjectName(QStringLiteral("cbFilterClients"));
    connect(cbFilterClients, &QCheckBox::clicked, this, [this] { clbFilterStatusChange(); });
    body->addWidget(cbFilterClients, 7, 0, 1, 2);
    inner->addWidget(pnlFilters);
    column->addLayout(inner, 1);

    QFrame* bar = Bar(Parent, ListBarColor, "AeroPanel2");
    AeroPanel2 = bar;
    // A double click on this bar reaches AeroPanel2DblClick through the event filter.
    bar->installEventFilter(this);
    btnAddInvoice = Button(bar, QStringLiteral("Add"), "btnAddInvoice", true);
    btnDeleteInvoice = Button(bar, QStringLiteral("Delete"), "btnDeleteInvoice", true);
    JvTransparentButton1 = Button(bar, QStringLiteral("Report"), "JvTransparentButton1", true);
    bar->layout()->addWidget(btnAddInvoice);
    bar->layout()->addWidget(btnDeleteInvoice);
    bar->layout()->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding));
    bar->layout()->addWidget(JvTransparentButton1);
    btnAddInvoice->OnClick = [this](QWidget*) { btnAddInvoiceClick(); };
    btnDeleteInvoice->OnClick = [this](QWidget*) { btnDeleteInvoiceClick(); };
    JvTransparentButton1->OnClick = [this](QWidget*) { JvTransparentButton1Click(); };
    column->addWidget(bar);
}

void TZTAVInvoicesFrame::BuildInvoicePanel()
{
    // Captions go in column 0 and fields span columns 1 to 3; Label4, its button and Label3 sit on
    // Panel1 directly and are placed by Panel1Resize.
    pnlInvoiceHeader = new QWidget(Panel1);
    // Its height follows its fields (the client box grows with its client): see eventFilter.
    pnlInvoiceHeader->installEventFilter(this);
    auto* g = new QGridLayout(pnlInvoiceHeader);
    g->setContentsMargins(0, 0, 0, 0);
    g->setHorizontalSpacing(ScaleDPI(8));
    g->setVerticalSpacing(ScaleDPI(4));

    g->addWidget(Caption(pnlInvoiceHeader, QStringLiteral("Invoice")), 0, 0);
    edNumber = new QLineEdit(pnlInvoiceHeader);
    edNumber->setObjectName(QStringLiteral("edNumber"));
    edNumber->setPlaceholderText(QStringLiteral("Number"));
    edNumber->setToolTip(QStringLiteral("Number"));
    // The number is taken when its editing ends: a typed prefix may be another invoice's number.
    connect(edNumber, &QLineEdit::editingFinished, this, [this] {
        // Nothing is done without an invoice shown or when the text still equals the number.
        if (Active() && edNumber->text() != Active()->Number())
            InvoiceChanged(edNumber);
    });
    edDescription = new QLineEdit(pnlInvoiceHeader);
    edDescription->setObjectName(QStringLiteral("edDescription"));
    edDescription->setPlaceholderText(QStringLiteral("Description"));
    edDescription->setToolTip(QStringLiteral("Description"));
    // The description is written to the invoice on every keystroke.
    connect(edDescription, &QLineEdit::textEdited, this, [this] { InvoiceChanged(edDescription); });
    dtDate = new TDateTimePickerEx(pnlInvoiceHeader);
    dtDate->setObjectName(QStringLiteral("dtDate"));
    dtDate->SetKind(TDateTimePickerEx::dtkDate);
    dtDate->SetFormatString(TDateTimePickerEx::ShortDateFormat());
    dtDate->OnChange = [this](QWidget*) { InvoiceChanged(dtDate); };
    auto* numberRow = new QHBoxLayout;
    numberRow->addWidget(edNumber, 1);
    numberRow->addWidget(edDescription, 3);
    numberRow->addWidget(dtDate, 1);
    g->addLayout(numberRow, 0, 1, 1, 3);

    g->addWidget(Caption(pnlInvoiceHeader, QStringLiteral("Client")), 1, 0);
    cbClient = new TClientComboBox(pnlInvoiceHeader);
    cbClient->setObjectName(QStringLiteral("cbClient"));
    cbClient->setItemDelegate(new TRowDelegate(cbClient));
    cbClient->setPlaceholderText(QStringLiteral("(No client...)"));
    // activated fires only for a user choice, never for setCurrentIndex, so ChooseClientRow's
    // selections do not reach cbClientChange.
    connect(cbClient, qOverload<int>(&QComboBox::activated), this, [this] { cbClientChange(); });
    g->addWidget(cbClient, 1, 1, 1, 3);

    g->addWidget(Caption(pnlInvoiceHeader, QStringLiteral("Invoice status")), 2, 0);
    cbStatus = new TSComboBox(pnlInvoiceHeader);
    cbStatus->setObjectName(QStringLiteral("cbStatus"));
    cbStatus->addItems(StatusNames);
    cbStatus->setItemDelegate(new TStatusDelegate(cbStatus));
    connect(cbStatus, qOverload<int>(&QComboBox::activated), this, [this] { cbStatusChange(); });
    auto* statusRow = new QHBoxLayout;
    statusRow->addWidget(cbStatus, 1);
    statusRow->addWidget(Caption(pnlInvoiceHeader, QStringLiteral("Invoice type")));
    cbInvoiceKind = new TSComboBox(pnlInvoiceHeader);
    cbInvoiceKind->setObjectName(QStringLiteral("cbInvoiceKind"));
    cbInvoiceKind->addItems({QStringLiteral("Activities"), QStringLiteral("Budget"), QStringLiteral("Overspend"),
                             QStringLiteral("No activities")});
    cbInvoiceKind->setItemDelegate(new TRowDelegate(cbInvoiceKind));
    // The kinds are listed in the order of TZentavoInvoiceKind, whose values the handler casts the
    // index to.
    connect(cbInvoiceKind, qOverload<int>(&QComboBox::activated), this, [this] { cbIncludeActivityPricesClick(); });
    statusRow->addWidget(cbInvoiceKind, 1);
    btnProjectMenu = new QToolButton(pnlInvoiceHeader);
    btnProjectMenu->setObjectName(QStringLiteral("btnProjectMenu"));
    btnProjectMenu->setFont(QFont(QStringLiteral("FontAwesome")));
    btnProjectMenu->setText(GlyphOptions);
    btnProjectMenu->setToolTip(QStringLiteral("Invoice options"));
    btnProjectMenu->setAutoRaise(true);
    connect(btnProjectMenu, &QToolButton::clicked, this, [this] { btnProjectMenuClick(); });
    statusRow->addWidget(btnProjectMenu);
    g->addLayout(statusRow, 2, 1, 1, 3);
    // The status list's button is as wide as the client list is high.
    cbStatus->SetButtonWidth(cbClient->sizeHint().height());

    g->addWidget(Caption(pnlInvoiceHeader, QStringLiteral("Info")), 3, 0, Qt::AlignTop);
    mmExtra = new QPlainTextEdit(pnlInvoiceHeader);
    mmExtra->setObjectName(QStringLiteral("mmExtra"));
    // The memo keeps a fixed height, so the header grows only through the client box and the PDF
    // row.
    mmExtra->setFixedHeight(ScaleDPI(54));
    connect(mmExtra, &QPlainTextEdit::textChanged, this, [this] { mmExtraChange(); });
    g->addWidget(mmExtra, 3, 1, 1, 3);

    auto* pdfRow = new QHBoxLayout;
    imPDFFileName = new QLabel(GlyphPDF, pnlInvoiceHeader);
    imPDFFileName->setObjectName(QStringLiteral("imPDFFileName"));
    imPDFFileName->setFont(QFont(QStringLiteral("FontAwesome")));
    imPDFFileName->setCursor(Qt::PointingHandCursor);
    // Clicks on the icon and the label go to imPDFFileNameClick through eventFilter.
    imPDFFileName->installEventFilter(this);
    lbPDFFileName = new QLabel(pnlInvoiceHeader);
    lbPDFFileName->setObjectName(QStringLiteral("lbPDFFileName"));
    lbPDFFileName->setCursor(Qt::PointingHandCursor);
    lbPDFFileName->installEventFilter(this);
    SetTextColor(lbPDFFileName, 0x00CC6600);
    pdfRow->addWidget(imPDFFileName);
    pdfRow->addWidget(lbPDFFileName, 1);
    g->addLayout(pdfRow, 4, 1, 1, 3);
    // Column 1 takes all extra width, so the fields widen with the page.
    g->setColumnStretch(1, 1);

    Label4 = Caption(Panel1, QStringLiteral("Zentavo data"));
    Label4->setObjectName(QStringLiteral("Label4"));
    Label4->setCursor(Qt::PointingHandCursor);
    // A left-button release on the caption toggles the activities section, like its button.
    Label4->installEventFilter(this);
    btnCollapseActivities = new QToolButton(Panel1);
    btnCollapseActivities->setObjectName(QStringLiteral("btnCollapseActivities"));
    btnCollapseActivities->setFont(QFont(QStringLiteral("FontAwesome")));
    btnCollapseActivities->setText(GlyphExpanded);
    btnCollapseActivities->setAutoRaise(true);
    connect(btnCollapseActivities, &QToolButton::clicked, this, [this] { Label4Click(); });
    Label3 = Caption(Panel1, QStringLiteral("Invoice entries"));
    Label3->setObjectName(QStringLiteral("Label3"));
}

void TZTAVInvoicesFrame::BuildTables()
{
    // Common setup for both grids. Height is automatic, width is not: Panel1Resize sets the column
    // widths and the grid width.
    auto table = [this](const char* Name) {
        auto* grid = new TFloatGrid(Panel1);
        grid->setObjectName(QLatin1String(Name));
        grid->SetFixedCols(0);
        grid->SetFixedRows(1);
        grid->SetDefaultRowHeight(ScaleDPI(18));
        grid->SetMayAddDelRows(false);
        grid->SetMayAddDelCols(false);
        grid->SetAutoSizeWidth(false);
        grid->SetAutoSizeHeight(true);
        grid->SetDefaultDateTimeFormat(QStringLiteral("dd-mm-yyyy"));
        grid->SetScrollBars(ssNone);
        grid->setFrameShape(QFrame::NoFrame);
        return grid;
    };
    fgActivities = table("fgActivities");
    fgActivities->SetMayEdit(false);
    fgActivities->SetColCount(7);
    fgActivities->SetColumnHeaders(TGridStrings{"Date", "Description", "Task", "Hours", "Price", "VAT", "Total"});
    // Code reads and writes cells by these value names, not by column: the "Hours" column is
    // "Amount".
    fgActivities->SetValueNames(TGridStrings{"Date", "Description", "Task", "Amount", "Price", "VAT", "Total"});
    // Hours as the invoice bills them, in the document's form; prices and totals get the
    // currency in Initialize.
    fgActivities->SetFormats(TGridStrings{"&Date", "$", "$", AmountPattern(), PricePattern(), "0.0%", "r0.00"});
    // Unscaled widths; Panel1Resize later widens columns to their texts and gives Description the
    // remaining width.
    const int actWidths[] = {94, 365, 90, 64, 64, 64, 64};
    for (int c = 0; c < 7; ++c)
        fgActivities->SetColWidths(c, ScaleDPI(actWidths[c]));
    fgActivities->SetRowCount(1);
    fgActivities->Loaded();
    fgActivities->OnGetCellFont = [this](QObject*, int Col, int Row, QFont& Font) {
        TZentavoInvoice* inv = Active();
        // The row check skips the header row and rows left over when the invoice has fewer
        // activities than the grid shows.
        if (!inv || Row < 1 || Row > inv->Activities()->Count())
            return;
        const TZentavoInvoiceActivity* a = inv->Activities()->GetItem(Row - 1);
        const QString name = fgActivities->GetSafeValueName(Col);
        // A price or VAT that differs from the activity's original is shown bold.
        if ((name == QLatin1String("Price") && a->Price() != a->OriginalPrice())
            || (name == QLatin1String("VAT") && a->VAT() != a->OriginalVAT()))
            Font.setBold(true);
    };
    fgActivities->OnGetCellFormat = [this](QObject*, int, int Row, QString&, TGridStrings*&, bool& Enabled) {
        if (Row > 0)
            Enabled = Active() && Active()->Status() == isDraft;
    };

    pnlActivitiesFooter = new QWidget(Panel1);
    btnAddActivities = Button(pnlActivitiesFooter, QStringLiteral("Add activities"), "btnAddActivities", false);
    btnDeleteActivities = Button(pnlActivitiesFooter, QStringLiteral("Delete activities"), "btnDeleteActivities", false);
    btnAddActivities->OnClick = [this](QWidget*) { btnAddActivitiesClick(); };
    btnDeleteActivities->OnClick = [this](QWidget*) { btnDeleteActivitiesClick(); };
    lbTotalHoursCaption = new QLabel(QStringLiteral("Total hours"), pnlActivitiesFooter);
    lbTotalHours = new QLabel(pnlActivitiesFooter);
    lbTotalHours->setObjectName(QStringLiteral("lbTotalHours"));
    lbTotalCaption = new QLabel(QStringLiteral("Total:"), pnlActivitiesFooter);
    lbTotalAmount = new QLabel(pnlActivitiesFooter);
    lbTotalAmount->setObjectName(QStringLiteral("lbTotalAmount"));

    fgInvoiceItems = table("fgInvoiceItems");
    fgInvoiceItems->SetMayEdit(true);
    fgInvoiceItems->SetColCount(8);
    fgInvoiceItems->SetColumnHeaders(
        TGridStrings{"Show", "Task", "Description", "Amount", "Unit", "Price", "VAT", "Total"});
    fgInvoiceItems->SetValueNames(
        TGridStrings{"Visible", "Task", "Description", "Amount", "ItemUnit", "Price", "VAT", "Total"});
    // A quantity shows with the decimals it has, as the document prints it.
    fgInvoiceItems->SetFormats(
        TGridStrings{"b", "lookuplist string", "$", PricePattern(), "$", PricePattern(), "0.0%", "r0.00"});
    const int itemWidths[] = {50, 94, 311, 67, 90, 64, 64, 64};
    for (int c = 0; c < 8; ++c)
        fgInvoiceItems->SetColWidths(c, ScaleDPI(itemWidths[c]));
    fgInvoiceItems->SetRowCount(1);
    fgInvoiceItems->Loaded();
    fgInvoiceItems->OnGetCellFormat = [this](QObject*, int Col, int Row, QString& Format, TGridStrings*& Strings,
                                             bool& Enabled) {
        const QString name = fgInvoiceItems->GetSafeValueName(Col);
        // Every row of the Task column, including the header, gets the task lookup list.
        if (name == QLatin1String("Task"))
            Strings = &fTasks;
        TZentavoInvoice* inv = Active();
        if (!inv || Row < 1 || Row > inv->Items()->Count())
            return;
        const TZentavoInvoiceItem* item = inv->Items()->GetItem(Row - 1);
        Format = InvoiceItemCellFormat(*item, name, Format);
        // A cell is enabled only when the grid allows it, the item allows that field and the
        // invoice is a Draft.
        Enabled = Enabled && InvoiceItemCellEnabled(*item, name) && inv->Status() == isDraft;
    };
    fgInvoiceItems->OnGetCellFont = [this](QObject*, int Col, int Row, QFont& Font) {
        TZentavoInvoice* inv = Active();
        if (inv && Row >= 1 && Row <= inv->Items()->Count()
            && InvoiceItemCellBold(*inv->Items()->GetItem(Row - 1), fgInvoiceItems->GetSafeValueName(Col)))
            Font.setBold(true);
    };
    // InvoiceChanged sees the grid as sender and routes the edit to ItemCellChanged.
    fgInvoiceItems->OnChanged = [this](QObject*) { InvoiceChanged(fgInvoiceItems); };

    pnlItemsFooter = new QWidget(Panel1);
    btnAddEntry = Button(pnlItemsFooter, QStringLiteral("Add entry"), "btnAddEntry", false);
    btnDeleteEntry = Button(pnlItemsFooter, QStringLiteral("Delete entry"), "btnDeleteEntry", false);
    btnAddEntry->OnClick = [this](QWidget*) { btnAddEntryClick(); };
    btnDeleteEntry->OnClick = [this](QWidget*) { btnDeleteEntryClick(); };
    lbExclCaption = new QLabel(QStringLiteral("Total excl. VAT"), pnlItemsFooter);
    lbVATCaption = new QLabel(QStringLiteral("VAT"), pnlItemsFooter);
    lbInclCaption = new QLabel(QStringLiteral("Total incl. VAT"), pnlItemsFooter);
    lbTotalExclVAT = new QLabel(pnlItemsFooter);
    lbTotalExclVAT->setObjectName(QStringLiteral("lbTotalExclVAT"));
    lbTotalVAT = new QLabel(pnlItemsFooter);
    lbTotalVAT->setObjectName(QStringLiteral("lbTotalVAT"));
    lbTotalIncVAT = new QLabel(pnlItemsFooter);
    lbTotalIncVAT->setObjectName(QStringLiteral("lbTotalIncVAT"));
    for (QLabel* l : {lbTotalHours, lbTotalAmount, lbTotalExclVAT, lbTotalVAT, lbTotalIncVAT})
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont bold = lbTotalIncVAT->font();
    bold.setBold(true);
    lbTotalIncVAT->setFont(bold);
    lbInclCaption->setFont(bold);
    // Panel1Resize places this rule between the VAT line and the total including VAT.
    lbRule = new QFrame(pnlItemsFooter);
    lbRule->setFrameShape(QFrame::HLine);
    lbRule->setFixedHeight(1);
    lbRule->setStyleSheet(QStringLiteral("background: #808080;"));
}

// ---- filter ------------------------------------------------------------------------------------

TInvoiceListFilter TZTAVInvoicesFrame::CurrentFilter() const
{
    // Built the same way as the report's filter: bit i stands for StatusNames[i].
    TInvoiceListFilter f;
    f.StatusMask = 0;
    for (int i = 0; i < clbFilterStatus->Count(); ++i)
        if (clbFilterStatus->Checked(i))
            f.StatusMask |= 1 << i;
    f.Text = edFilterText->text();
    f.FromChecked = dtFrom->Checked();
    f.From = Trunc(dtFrom->DateTime());
    f.ToChecked = dtToDate->Checked();
    f.To = Trunc(dtToDate->DateTime());
    f.HideOlderThanYear = cbFilterOlderYear->isChecked();
    f.SameClients = cbFilterClients->isChecked();
    return f;
}

void TZTAVInvoicesFrame::LoadFilterSettings()
{
    const TZentavoInvoiceList* list = GetZentavo()->Invoices();
    // Without an invoice list an empty string is parsed.
    const TInvoiceListFilter f = TInvoiceListFilter::FromSettings(list ? list->FilterSettings() : QString(), Now());
    QScopedValueRollback<bool> guard(fUpdating, true);
    // The status box's OnChange and the pickers' OnChange reach handlers that return under
    // fUpdating, so only these three need blocking.
    const QSignalBlocker b1(edFilterText), b2(cbFilterOlderYear), b3(cbFilterClients);
    for (int i = 0; i < clbFilterStatus->Count(); ++i)
        clbFilterStatus->SetChecked(i, (f.StatusMask & (1 << i)) != 0);
    edFilterText->setText(f.Text);
    dtFrom->SetDateTime(f.From);
    dtFrom->SetChecked(f.FromChecked);
    dtToDate->SetDateTime(f.To);
    dtToDate->SetChecked(f.ToChecked);
    cbFilterOlderYear->setChecked(f.HideOlderThanYear);
    cbFilterClients->setChecked(f.SameClients);
}

void TZTAVInvoicesFrame::clbFilterStatusChange()
{
    if (fUpdating)
        return;
    // Marks the coming refill as a filter change, after which FillInvoiceList drops the shown
    // invoice if it no longer passes.
    fFilterChanged = true;
    tmFilter->Start();
}

void TZTAVInvoicesFrame::tmFilterTimer()
{
    // Stops the timer, then refills at once.
    tmFilter->Stop();
    FillInvoiceList();
}

void TZTAVInvoicesFrame::FilterLabelClick()
{
    // Clears the stored filter before the controls are reloaded from it.
    if (TZentavoInvoiceList* list = GetZentavo()->Invoices())
        list->SetFilterSettings(QString());
    // An empty string means all statuses, but the default pickers would hide nothing either.
    {
        QScopedValueRollback<bool> guard(fUpdating, true);
        for (int i = 0; i < clbFilterStatus->Count(); ++i)
            clbFilterStatus->SetChecked(i, true);
    }
    LoadFilterSettings();
    // Handled as a filter change: the reset filter is obeyed, even by the invoice shown.
    fFilterChanged = true;
    tmFilter->Start();
}

void TZTAVInvoicesFrame::btnFilterToggleClick()
{
    pnlFilters->SetExpanded(!pnlFilters->Expanded());
}

void TZTAVInvoicesFrame::pnlNavigationResize()
{
    // The two pickers share the status list's width with a 5-pixel gap; the grid layout keeps it.
    const int w = (clbFilterStatus->width() - ScaleDPI(5)) / 2;
    // For example, a 255-pixel status box gives (255 - 5) / 2 = 125 pixels per picker; before
    // layout the width may be small, hence the floor of 0.
    dtFrom->setMinimumWidth(std::max(0, w));
    dtToDate->setMinimumWidth(std::max(0, w));
}

// ---- list --------------------------------------------------------------------------------------

TZentavoInvoice* TZTAVInvoicesFrame::Active() const
{
    const QListWidgetItem* item = lbInvoices->currentItem();
    // Null when there is no current row or when ModelChange has cleared the row's pointer.
    return item ? static_cast<TZentavoInvoice*>(item->data(Qt::UserRole).value<void*>()) : nullptr;
}

int TZTAVInvoicesFrame::RowOf(const TZentavoInvoice* Invoice) const
{
    // A null invoice returns -1 at once; rows cleared to null never match a live invoice.
    for (int i = 0; Invoice && i < lbInvoices->count(); ++i)
        if (lbInvoices->item(i)->data(Qt::UserRole).value<void*>() == Invoice)
            return i;
    return -1;
}

// Changes the current row without calling lbInvoicesClick; callers call it themselves when the
// editor must follow.
void TZTAVInvoicesFrame::SelectRow(int Row)
{
    QScopedValueRollback<bool> guard(fUpdating, true);
    const QSignalBlocker block(lbInvoices);
    lbInvoices->setCurrentRow(Row);
}

void TZTAVInvoicesFrame::FillInvoiceList()
{
    TZentavoInvoiceList* list = GetZentavo()->Invoices();
    if (!list)
        return;
    // Filled from the model as it is now.
    fModelStale = false;
    fRowsDropped = false;
    // Sorts the model's list itself, so rows come in number order.
    list->SortByNumber();
    const TInvoiceListFilter filter = CurrentFilter();

    TZentavoInvoice* wanted = Active();
    bool announce = false;
    if (!fInitSelectInvoice.isEmpty())
    {
        // A pending number is looked up in the model as it is now, so a pointer from a reloaded
        // model is never used; the lookup may find nothing.
        wanted = list->GetByName(fInitSelectInvoice);
        fInitSelectInvoice.clear();
        announce = true;
    }
    const TDateTime now = Now();
    // The invoice shown stays listed when its own change hides it (a status recorded, a date
    // moved): the user goes on with it until picking another. A new filter is obeyed.
    const bool keepWanted = !std::exchange(fFilterChanged, false);

    int wantedRow = -1;
    {
        QScopedValueRollback<bool> guard(fUpdating, true);
        const QSignalBlocker block(lbInvoices);
        // The list is cleared and rebuilt under the guard and the blocker, so the removal of the
        // current row does not reach lbInvoicesClick.
        lbInvoices->clear();
        for (int i = 0; i < list->Count(); ++i)
        {
            TZentavoInvoice* inv = list->GetInvoice(i);
            const bool passes = filter.Passes(*inv, now, wanted);
            // A row is added when its invoice passes the filter, or when it is the invoice wanted
            // and this refill was not caused by a filter change.
            if (!passes && !(keepWanted && inv == wanted))
                continue;
            QListWidgetItem* row = AddInvoiceRow(lbInvoices, inv);
            // Marks the kept, non-passing row grey and italic, and clears the marks of passing
            // rows.
            MarkFilteredOut(row, !passes);
            if (inv == wanted)
                wantedRow = lbInvoices->count() - 1;
        }
    }
    if (wantedRow >= 0)
    {
        SelectRow(wantedRow);
        if (announce || wanted != nullptr)
            lbInvoicesClick();
    }
    else
    {
        // When the wanted invoice is not listed, the last row is shown: the highest number after
        // the sort. An empty list gives row -1, and lbInvoicesClick hides the editor.
        SelectRow(lbInvoices->count() - 1);
        lbInvoicesClick();
    }

    const bool active = filter.IsActive();
    pnlFilters->SetActive(active);
    // An inactive filter is stored as an empty string.
    list->SetFilterSettings(active ? filter.SettingsString() : QString());
}

void TZTAVInvoicesFrame::ModelChange(const TZentavoModelChange& Change)
{
    // Changes that only affect layout leave the list alone.
    if (!lbInvoices || Change.LayoutOnly())
        return;
    if (Change.Frees())
    {
        // The whole model is affected for a root change or a replacement without a project, and
        // every row is cleared; removing a list item clears only that invoice's row.
        const bool whole = Change.Subject == csRoot || (Change.Action == caReplacing && !Change.Project);
        const bool listItem = Change.Subject == csListItem && Change.Action == caRemoving;
        for (int i = 0; (whole || listItem) && i < lbInvoices->count(); ++i)
        {
            QListWidgetItem* item = lbInvoices->item(i);
            void* invoice = item->data(Qt::UserRole).value<void*>();
            if (!invoice || (!whole && invoice != Change.Object))
                continue;
            // The invoice shown comes back by its number when the model still has one.
            if (item == lbInvoices->currentItem() && fInitSelectInvoice.isEmpty())
                fInitSelectInvoice = item->data(NumberRole).toString();
            // Nulling the pointer means Active and RowOf never reach the freed invoice; the row
            // keeps its text until the refill.
            item->setData(Qt::UserRole, QVariant::fromValue<void*>(nullptr));
            // A dropped row forces the refill even while the user works on the page (see
            // RefillFromModel).
            fRowsDropped = true;
        }
    }
    else if (Change.Subject == csActivity || Change.Subject == csSettings)
        // The invoice's own edits write activities; its fields show what the user typed.
        return;
    fModelStale = true;
    fRefill.Post();
}

void TZTAVInvoicesFrame::RefillFromModel()
{
    // A hidden page waits; showEvent posts the refill again.
    if (!fModelStale || !isVisible())
        return;
    // Not under the user's hands, unless a row lost its invoice.
    if (!fRowsDropped && isAncestorOf(QApplication::focusWidget()))
        return;
    // Clears both marks before FillInvoiceList, which clears them again.
    fModelStale = false;
    fRowsDropped = false;
    FillInvoiceList();
}

void TZTAVInvoicesFrame::showEvent(QShowEvent* Event)
{
    QFrame::showEvent(Event);
    // After what the page does on being shown: it may fill the list itself.
    if (fModelStale)
        fRefill.Post();
}

void TZTAVInvoicesFrame::SelectInvoice(const QString& aInvoiceNumber)
{
    // Stored first, so if no row has the invoice yet, the next FillInvoiceList selects it.
    fInitSelectInvoice = aInvoiceNumber;
    // Rows are matched with the model's invoice of that number: rows of a reloaded model are
    // never read.
    const TZentavoInvoiceList* list = GetZentavo()->Invoices();
    const int row = RowOf(list ? list->GetByName(aInvoiceNumber) : nullptr);
    if (row < 0)
        return;
    // The row exists, so the pending number is dropped and the invoice is shown at once.
    fInitSelectInvoice.clear();
    SelectRow(row);
    lbInvoicesClick();
}

// Updates a row after an edit: the stored number (a renamed invoice), the text only when it
// changed, and the filtered-out mark under the current filter. The row stays even when the invoice
// no longer passes.
void TZTAVInvoicesFrame::UpdateListRow(TZentavoInvoice* Invoice)
{
    const int row = RowOf(Invoice);
    if (row < 0)
        return;
    const QSignalBlocker block(lbInvoices);
    QListWidgetItem* item = lbInvoices->item(row);
    item->setData(NumberRole, Invoice->Number());
    if (item->text() != Invoice->PrettyText())
        item->setText(Invoice->PrettyText());
    MarkFilteredOut(item, !CurrentFilter().Passes(*Invoice, Now(), Invoice));
}

void TZTAVInvoicesFrame::DropFilteredOutRows()
{
    QScopedValueRollback<bool> guard(fUpdating, true);
    const QSignalBlocker block(lbInvoices);
    // Runs backwards so removing a row does not shift rows still to be checked; the current row is
    // always kept.
    for (int i = lbInvoices->count() - 1; i >= 0; --i)
        if (lbInvoices->item(i) != lbInvoices->currentItem() && lbInvoices->item(i)->data(FilteredOutRole).toBool())
            delete lbInvoices->takeItem(i);
}

void TZTAVInvoicesFrame::lbInvoicesClick()
{
    if (fUpdating)
        return;
    // A row the filter hides was kept only while its invoice was the one shown. A click takes
    // it out once released: during the press the list still selects by the rows' places.
    if (!fListPressed)
        DropFilteredOutRows();
    TZentavoInvoice* inv = Active();
    // A full refresh, header included.
    InvoiceToGUI(inv, false);
    // The preview shows the invoice shown, or goes; also while the page itself is hidden (it is
    // filled again on its way back, after edits on other pages).
    if (fPrintPreview && !fPrintPreview->isHidden())
    {
        if (inv)
            RefreshPreview(inv);
        else
            fPrintPreview->hide();
    }
}

// ---- page --------------------------------------------------------------------------------------

void TZTAVInvoicesFrame::Initialize()
{
    // Applies the settings' grid font and currency formats to both grids, reloads the filter and
    // rebuilds the list from invoice numbers, so rows of a reloaded model are never read.
    const TZentavo* root = GetZentavo();
    QFont gridFont(root->GridFontName());
    if (root->GridFontSize() > 0)
        gridFont.setPointSize(root->GridFontSize());
    for (QWidget* w : std::initializer_list<QWidget*>{fgActivities, fgInvoiceItems, lbTotalHours, lbTotalAmount,
                                                      lbTotalExclVAT, lbTotalVAT, lbExclCaption, lbVATCaption,
                                                      lbTotalHoursCaption, lbTotalCaption})
        w->setFont(gridFont);
    QFont bold = gridFont;
    bold.setBold(true);
    lbTotalIncVAT->setFont(bold);
    lbInclCaption->setFont(bold);
    const QString currency = root->CurrencyGridFormat();
    for (TFloatGrid* g : {fgActivities, fgInvoiceItems})
    {
        TGridStrings formats = g->Formats();
        // Price and Total are found by value name. Total keeps the "r" prefix that BuildTables
        // gave it, ahead of the currency format.
        formats.SetStrings(g->GetValueIndex(QStringLiteral("Price")), root->CurrencyPriceGridFormat());
        formats.SetStrings(g->GetValueIndex(QStringLiteral("Total")), QStringLiteral("r") + currency);
        g->SetFormats(formats);
        // Rows are at least 18 scaled pixels, or the font height plus 2 when that is more.
        g->SetDefaultRowHeight(std::max(ScaleDPI(18), QFontMetrics(gridFont).height() + 2));
    }
    LoadFilterSettings();
    // The rows may point at invoices of a model reloaded meanwhile: the list is rebuilt from
    // the numbers, keeping the selected one.
    if (QListWidgetItem* current = lbInvoices->currentItem(); current && fInitSelectInvoice.isEmpty())
        fInitSelectInvoice = current->data(NumberRole).toString();
    {
        QScopedValueRollback<bool> guard(fUpdating, true);
        const QSignalBlocker block(lbInvoices);
        // Cleared under the guard, so the emptied list does not show an invoice in between.
        lbInvoices->clear();
    }
    if (TZentavoInvoiceList* list = GetZentavo()->Invoices())
        list->UpdateInvoiceItems(nullptr);
    FillInvoiceList();
    FillTaskAndClientLists();
    // Shown again after the client rows are rebuilt, so ChooseClientRow finds the invoice's client
    // among the new rows.
    lbInvoicesClick();
}

void TZTAVInvoicesFrame::SetNavigationWidth(int Width)
{
    // Never narrower than 200 scaled pixels.
    fNavigation->setFixedWidth(std::max(ScaleDPI(200), Width));
}

void TZTAVInvoicesFrame::FillTaskAndClientLists()
{
    const TZentavo* root = GetZentavo();
    // fTasks is the lookup list of the items grid's Task column.
    fTasks.Clear();
    for (const QString& t : InvoiceTaskItems(*root))
        fTasks.Add(t);
    // Read before the box is cleared; only a real client (index above 0) is chosen again.
    const QString previous = ClientRowNumber(cbClient->currentIndex());
    const bool hadChoice = cbClient->currentIndex() > 0;
    QScopedValueRollback<bool> guard(fUpdating, true);
    const QSignalBlocker block(cbClient);
    cbClient->clear();
    const TZentavoClientList* clients = root->Clients();
    // Row 0 has an empty number; choosing it in the box starts a new client (see cbClientChange).
    cbClient->addItem(InvoiceClientRowText(*clients, QString()), QString());
    // Clients are added in reverse order of the client list.
    for (int i = clients->Count() - 1; i >= 0; --i)
    {
        const QString number = clients->Items(i)->Number();
        cbClient->addItem(InvoiceClientRowText(*clients, number), number);
    }
    // No row: the box shows its placeholder until a client is chosen.
    cbClient->setCurrentIndex(-1);
    if (hadChoice)
        ChooseClientRow(previous);
}

QString TZTAVInvoicesFrame::ClientRowNumber(int Row) const
{
    // Any row out of range, including -1, gives an empty number, the same as row 0's.
    return Row >= 0 && Row < cbClient->count() ? cbClient->itemData(Row).toString() : QString();
}

void TZTAVInvoicesFrame::ChooseClientRow(const QString& Number)
{
    const QSignalBlocker block(cbClient);
    const TZentavoInvoice* inv = Active();
    // A deleted client's number may be another client's now: such an invoice shows no row.
    const bool listed = !(inv && inv->ClientDeleted() && inv->ClientNumber() == Number);
    int row = -1;
    // Starts at row 1, skipping the new-client row; an empty number chooses no row, and with
    // duplicate numbers the last match is chosen. Example: an invoice of deleted client 17, while
    // a live client now has 17, gets no row and the placeholder "17 (Unknown)" when Client() is
    // null.
    for (int i = 1; listed && !Number.isEmpty() && i < cbClient->count(); ++i)
        if (cbClient->itemData(i).toString() == Number)
            row = i;
    cbClient->setCurrentIndex(row);
    // Without a row the closed list shows the invoice's own client (a frozen copy may outlive it).
    cbClient->setPlaceholderText(inv && !inv->ClientNumber().isEmpty()
                                     ? (inv->Client() ? InvoiceClientText(inv->Client())
                                                      : Format("%s (Unknown)", {inv->ClientNumber()}))
                                     : QStringLiteral("(No client...)"));
    // The text may wrap into a different number of lines; the header's LayoutRequest then reaches
    // eventFilter, which lays the panel out again.
    cbClient->updateGeometry();
}

// Sets the shown status without signals; also used to put back a status change that was refused.
void TZTAVInvoicesFrame::SetStatusIndex(int Index)
{
    const QSignalBlocker block(cbStatus);
    cbStatus->setCurrentIndex(Index);
}

void TZTAVInvoicesFrame::InvoiceToGUI(TZentavoInvoice* aInvoice, bool ItemsOnly)
{
    // Without an invoice the editor and the PDF link are hidden and every edit button except Add
    // is disabled.
    if (!aInvoice)
    {
        Panel1->hide();
        for (QWidget* w : std::initializer_list<QWidget*>{btnDeleteInvoice, btnAddEntry, btnDeleteEntry,
                                                          btnAddActivities, btnDeleteActivities, btnPreview})
            w->setEnabled(false);
        imPDFFileName->hide();
        lbPDFFileName->hide();
        return;
    }
    // Entries and activity prices are recomputed first, so the grids show current figures.
    aInvoice->ComputeInvoiceEntries(false);
    aInvoice->UpdateActivityPrices();

    // Every control written below, including the memo through textChanged, then finds fUpdating
    // set and ignores the change.
    QScopedValueRollback<bool> guard(fUpdating, true);
    Panel1->show();
    // ItemsOnly skips the header fields; entry, activity and kind changes use it because the
    // header does not change.
    if (!ItemsOnly)
    {
        const QSignalBlocker b1(edNumber), b2(edDescription), b3(mmExtra), b4(cbInvoiceKind);
        edNumber->setText(aInvoice->Number());
        edDescription->setText(aInvoice->Description());
        SetStatusIndex(int(aInvoice->Status()));
        ChooseClientRow(aInvoice->ClientNumber());
        dtDate->SetDateTime(aInvoice->Date());
        // Stored line breaks become the editor's form; mmExtraChange converts back with
        // StoredLineBreaks before comparing.
        mmExtra->setPlainText(EditorLineBreaks(aInvoice->Memo()));
        cbInvoiceKind->setCurrentIndex(int(aInvoice->InvoiceKind()));
        ShowPDFLink(aInvoice->LastPDFFileName());
    }

    const TZentavoInvoiceItemList* items = aInvoice->Items();
    fgInvoiceItems->BeginUpdate();
    fgInvoiceItems->SetRowCount(1 + items->Count());
    for (int i = 0; i < items->Count(); ++i)
    {
        const TZentavoInvoiceItem* item = items->GetItem(i);
        const int r = i + 1;
        fgInvoiceItems->SetValueAsBool(QStringLiteral("Visible"), r, item->Visible());
        fgInvoiceItems->SetValueAsString(QStringLiteral("Task"), r, item->Task());
        fgInvoiceItems->SetValueAsString(QStringLiteral("Description"), r, item->Description());
        fgInvoiceItems->SetValueAsDouble(QStringLiteral("Amount"), r, item->BilledAmount());
        fgInvoiceItems->SetValueAsString(QStringLiteral("ItemUnit"), r, item->ItemUnit());
        fgInvoiceItems->SetValueAsDouble(QStringLiteral("Price"), r, item->Price());
        // VAT is stored as a fraction and shown as a percentage: 0.21 shows as 21; ItemCellChanged
        // divides by 100 again.
        fgInvoiceItems->SetValueAsDouble(QStringLiteral("VAT"), r, item->VAT() * 100);
        fgInvoiceItems->SetValueAsDouble(QStringLiteral("Total"), r, item->Total());
    }
    fgInvoiceItems->ClearUpdate();
    fgInvoiceItems->EndUpdate();
    FillActivities(aInvoice);
    ShowInvoiceTotals();
    UpdateEditState();
    // Laid out last, when both grids have their new row counts and heights.
    Panel1Resize();
}

void TZTAVInvoicesFrame::ShowPDFLink(const QString& FileName)
{
    const bool show = !FileName.isEmpty();
    imPDFFileName->setVisible(show);
    lbPDFFileName->setVisible(show);
    if (!show)
        return;
    // The link adds a line to the header: the panel is laid out again.
    QMetaObject::invokeMethod(this, [this] { Panel1Resize(); }, Qt::QueuedConnection);
    const QFileInfo info(FileName);
    // For example, a full path to invoice.pdf shows as "invoice.pdf in " followed by its folder,
    // with the platform's separators.
    const QString text = Format("%s in %s", {info.fileName(), QDir::toNativeSeparators(info.absolutePath())});
    lbPDFFileName->setText(text);
    lbPDFFileName->setToolTip(text);
    imPDFFileName->setToolTip(text);
}

void TZTAVInvoicesFrame::FillActivities(TZentavoInvoice* Invoice)
{
    const TZentavoInvoiceActivityList* acts = Invoice->Activities();
    const std::vector<TInvoiceActivityFigures> figures = Invoice->ActivityFigures();
    fgActivities->BeginUpdate();
    fgActivities->SetRowCount(1 + acts->Count());
    for (int i = 0; i < acts->Count(); ++i)
    {
        const TZentavoInvoiceActivity* a = acts->GetItem(i);
        const int r = i + 1;
        fgActivities->SetValueAsDateTime(QStringLiteral("Date"), r, a->StartTime());
        fgActivities->SetValueAsString(QStringLiteral("Description"), r,
                                       a->ProjectName() + QStringLiteral(" - ") + a->Description());
        fgActivities->SetValueAsString(QStringLiteral("Task"), r, a->Task());
        // Hours and totals come from the invoice's figures for each activity, index by index; the
        // price comes from the activity itself.
        fgActivities->SetValueAsDouble(QStringLiteral("Amount"), r, figures[size_t(i)].Hours);
        fgActivities->SetValueAsDouble(QStringLiteral("Price"), r, a->Price());
        // The amount the invoice bills for it, as its details print it.
        fgActivities->SetValueAsDouble(QStringLiteral("Total"), r, figures[size_t(i)].Total);
        fgActivities->SetValueAsDouble(QStringLiteral("VAT"), r, a->VAT() * 100);
    }
    fgActivities->ClearUpdate();
    fgActivities->EndUpdate();
    lbTotalHours->setText(AmountToStr(Invoice->TotalBilledHours()));
    lbTotalAmount->setText(Format(GetZentavo()->CurrencyFormat(), {Invoice->TotalEuroHours()}));
}

void TZTAVInvoicesFrame::ShowInvoiceTotals()
{
    // Works on Active(), not a passed invoice, and shows nothing without one.
    const TZentavoInvoice* inv = Active();
    if (!inv)
        return;
    const QString fmt = GetZentavo()->CurrencyFormat();
    lbTotalExclVAT->setText(Format(fmt, {inv->TotalExclVAT()}));
    lbTotalVAT->setText(Format(fmt, {inv->TotalVAT()}));
    lbTotalIncVAT->setText(Format(fmt, {inv->TotalIncVAT()}));
}

void TZTAVInvoicesFrame::UpdateEditState()
{
    const TZentavoInvoice* inv = Active();
    // Delete and preview are enabled for any invoice; btnDeleteInvoiceClick itself refuses
    // finalized ones. The status box is never disabled here, so finalized invoices can still
    // change status.
    btnDeleteInvoice->setEnabled(inv != nullptr);
    btnPreview->setEnabled(inv != nullptr);
    const bool draft = inv && inv->Status() == isDraft;
    for (QWidget* w : std::initializer_list<QWidget*>{edNumber, edDescription, cbClient, cbInvoiceKind, dtDate,
                                                      btnAddEntry, btnDeleteEntry, btnAddActivities,
                                                      btnDeleteActivities})
        w->setEnabled(draft);
    // A memo that takes no typing is not white: it shows on the face colour, its text still
    // readable, scrollable and copyable.
    mmExtra->setReadOnly(!draft);
    QPalette memo = mmExtra->palette();
    const QPalette standard = QApplication::palette(mmExtra);
    // A Draft's memo uses the application's Base brush; any other invoice's memo uses Window.
    memo.setBrush(QPalette::Base, standard.brush(draft ? QPalette::Base : QPalette::Window));
    mmExtra->setPalette(memo);
    fgInvoiceItems->SetMayEdit(draft);
    fgInvoiceItems->SetCellsEnabled(draft);
    fgActivities->SetMayEdit(false);
    fgActivities->SetCellsEnabled(draft);
    // Totals of finalized invoices are grey.
    const TColor colour = draft ? clWindowText : clGrayText;
    for (QLabel* l : {lbTotalHours, lbTotalAmount, lbTotalExclVAT, lbTotalVAT, lbTotalIncVAT, lbExclCaption,
                      lbVATCaption, lbInclCaption, lbTotalHoursCaption, lbTotalCaption})
        SetTextColor(l, colour);
}

// ---- changes -----------------------------------------------------------------------------------

void TZTAVInvoicesFrame::ItemCellChanged(TZentavoInvoice* Invoice)
{
    TFloatGrid* g = fgInvoiceItems;
    const int row = g->ChangedRow();
    // The changed row must be a data row of an existing item; header or leftover rows are ignored.
    if (row < 1 || row > Invoice->Items()->Count())
        return;
    TZentavoInvoiceItem* item = Invoice->Items()->GetItem(row - 1);
    const QString name = g->GetSafeValueName(g->ChangedCol());
    if (name == QLatin1String("Task"))
    {
        double price = g->GetValueAsDouble(QStringLiteral("Price"), row);
        double vat = g->GetValueAsDouble(QStringLiteral("VAT"), row);
        // ApplyInvoiceTaskCell receives the shown price and VAT by reference and may change them;
        // the grid then shows what it left.
        ApplyInvoiceTaskCell(*GetZentavo(), *item, g->GetValueAsString(QStringLiteral("Task"), row), price, vat);
        g->SetValueAsDouble(QStringLiteral("Price"), row, price);
        g->SetValueAsDouble(QStringLiteral("VAT"), row, vat);
        // When the item keeps no task, the cell is emptied to match.
        if (item->Task().isEmpty())
            g->SetValueAsString(QStringLiteral("Task"), row, QString());
    }
    else if (name == QLatin1String("Visible"))
        item->SetVisible(g->GetValueAsBool(name, row));
    else if (name == QLatin1String("Amount"))
        item->SetAmount(g->GetValueAsDouble(name, row));
    else if (name == QLatin1String("Description"))
        item->SetDescription(g->GetValueAsString(name, row));
    else if (name == QLatin1String("ItemUnit"))
        item->SetItemUnit(g->GetValueAsString(name, row));
    else if (name == QLatin1String("VAT") || name == QLatin1String("Price"))
    {
        if (name == QLatin1String("VAT"))
            item->SetVAT(g->GetValueAsDouble(name, row) / 100);
        else
            item->SetPrice(g->GetValueAsDouble(name, row));
        // The item's price and VAT feed the activity prices, so the activities grid is refilled.
        Invoice->UpdateActivityPrices();
        FillActivities(Invoice);
    }
    // Every edit ends by showing the item's recomputed total.
    g->SetValueAsDouble(QStringLiteral("Total"), row, item->Total());
    g->ClearUpdate();
}

void TZTAVInvoicesFrame::InvoiceChanged(QObject* Sender)
{
    TZentavoInvoice* inv = Active();
    // Ignores writes made by InvoiceToGUI and the other guarded updates, and does nothing without
    // an invoice.
    if (fUpdating || !inv)
        return;
    {
        QScopedValueRollback<bool> guard(fUpdating, true);
        if (Sender == fgInvoiceItems)
            ItemCellChanged(inv);
        else if (inv->IsDraft())
        {
            // Finalized invoices keep their header: the controls are read-only for them.
            if (edNumber->text() != inv->Number() && !inv->ChangeInvoiceNumber(edNumber->text()))
            {
                const QSignalBlocker block(edNumber);
                edNumber->setText(inv->Number());
            }
            inv->SetDescription(edDescription->text());
            // Only a choice in the client list changes the client: an invoice whose client is no
            // longer listed shows no row, and a status change must not take that as "none".
            if (Sender == cbClient)
                inv->SetClientNumber(ClientRowNumber(cbClient->currentIndex()));
            inv->UpdatePersistentClient();
            // The picker shows days: an unchanged day keeps the invoice's time.
            if (Trunc(dtDate->DateTime()) != Trunc(inv->Date()))
                inv->SetDate(Trunc(dtDate->DateTime()));
            // The row's text and filter mark follow the edited number, description and date.
            UpdateListRow(inv);
        }
        ShowInvoiceTotals();
        // Repaints the items grid, so the bold and format callbacks see the new values.
        fgInvoiceItems->viewport()->update();
    }
    // Called outside the guard, after every edit the frame accepts.
    if (OnInvoiceChanged)
        OnInvoiceChanged();
}

void TZTAVInvoicesFrame::mmExtraChange()
{
    TZentavoInvoice* inv = Active();
    const QString memo = StoredLineBreaks(mmExtra->toPlainText());
    // Compared in the stored form, so the memo does not count as changed when only the line-break
    // form differs; writes under fUpdating are ignored.
    if (fUpdating || !inv || inv->Memo() == memo)
        return;
    inv->SetMemo(memo);
    if (OnInvoiceChanged)
        OnInvoiceChanged();
}

void TZTAVInvoicesFrame::ApplyStatus(TZentavoInvoice* Invoice, TZentavoInvoiceStatus NewStatus)
{
    const TZentavoInvoiceStatus old = Invoice->Status();
    // InvoiceStatusStep decides the step for the move from the old status to the new one: nothing,
    // a record dialog, a direct change, or a restore to Draft.
    switch (InvoiceStatusStep(old, NewStatus))
    {
    case issNone:
        return;
    case issRecord:
    {
        TProjectInvoicesRecordDialog dialog(this);
        if (!dialog.Execute(Invoice, NewStatus))
            SetStatusIndex(int(Invoice->Status()));
        return;
    }
    case issSet:
        Invoice->SetStatus(NewStatus);
        // A direct change sets the final date only for steps that StatusStepSetsFinalDate accepts.
        if (StatusStepSetsFinalDate(old, NewStatus))
            Invoice->SetFinalDate(Now());
        return;
    case issRestore:
    {
        int missings = 0, errors = 0;
        // Counts the original activities that are missing or in error; the question then defaults
        // to No when it carries a warning.
        Invoice->Activities()->CheckOriginalActivities(missings, errors);
        bool warning = false;
        const QString question = RestoreInvoiceQuestion(missings, errors, warning);
        if (GridDialogs().AskYesNo(this, question, warning ? TGridDialogs::gaNo : TGridDialogs::gaYes)
            != TGridDialogs::gaYes)
        {
            SetStatusIndex(int(Invoice->Status()));
            return;
        }
        Invoice->SetStatus(NewStatus);
        Invoice->SetFinalDate(Now());
        // A Draft bills its activities as they are now.
        if (TZentavoInvoiceList* list = Invoice->List())
            list->UpdateInvoiceItems(Invoice);
        Invoice->ComputeInvoiceEntries(false);
        // Items only: the header already shows the new status.
        InvoiceToGUI(Invoice, true);
        return;
    }
    }
}

void TZTAVInvoicesFrame::cbStatusChange()
{
    TZentavoInvoice* inv = Active();
    if (fUpdating || !inv)
        return;
    const int index = cbStatus->currentIndex();
    // Indexes outside the status range, such as -1, are ignored.
    if (index < isDraft || index > isRejected)
        return;
    const TZentavoInvoiceStatus before = inv->Status();
    {
        QScopedValueRollback<bool> guard(fUpdating, true);
        ApplyStatus(inv, TZentavoInvoiceStatus(index));
        UpdateListRow(inv);
    }
    // The status may have made the invoice a Draft or finalized it, which changes what can be
    // edited.
    UpdateEditState();
    // Outside the guard, so the change reaches the main window and leaving the page saves it.
    if (inv->Status() != before)
        InvoiceChanged(cbStatus);
}

void TZTAVInvoicesFrame::cbClientChange()
{
    TZentavoInvoice* inv = Active();
    if (fUpdating || !inv)
        return;
    // Row 0 starts a new client. After a new client is made, the client rows are rebuilt before
    // choosing, so its row exists; after a cancel the box shows no row.
    if (cbClient->currentIndex() == 0)
    {
        TZentavoClient* client = OnNewClient ? OnNewClient(this) : nullptr;
        if (client)
        {
            FillTaskAndClientLists();
            QScopedValueRollback<bool> guard(fUpdating, true);
            ChooseClientRow(client->Number());
        }
        else
        {
            const QSignalBlocker block(cbClient);
            cbClient->setCurrentIndex(-1);
        }
    }
    UpdateEditState();
    // Stores the number of the box's current row on the invoice.
    InvoiceChanged(cbClient);
    // Then the box shows the client the invoice now holds.
    ChooseClientRow(inv->ClientNumber());
}

void TZTAVInvoicesFrame::cbIncludeActivityPricesClick()
{
    TZentavoInvoice* inv = Active();
    // An index of -1 is ignored.
    if (fUpdating || !inv || cbInvoiceKind->currentIndex() < 0)
        return;
    inv->SetInvoiceKind(TZentavoInvoiceKind(cbInvoiceKind->currentIndex()));
    // Items only: the kind changes the computed entries but not the header.
    InvoiceToGUI(inv, true);
    if (OnInvoiceChanged)
        OnInvoiceChanged();
}

// ---- commands ----------------------------------------------------------------------------------

void TZTAVInvoicesFrame::btnAddInvoiceClick()
{
    TZentavoInvoiceList* list = GetZentavo()->Invoices();
    // Without an invoice list, or when the question is not answered Yes, nothing happens.
    if (!list || GridDialogs().AskYesNo(this, QStringLiteral("Start a new invoice?")) != TGridDialogs::gaYes)
        return;
    TZentavoInvoice* inv = nullptr;
    try
    {
        // AddNew may throw; the message is shown and no row is added.
        inv = list->AddNew();
    }
    catch (const Exception& e)
    {
        GridDialogs().ShowMessage(this, e.Message());
        return;
    }
    {
        QScopedValueRollback<bool> guard(fUpdating, true);
        const QSignalBlocker block(lbInvoices);
        // Appended as the last row whatever the filter; the next FillInvoiceList sorts the rows
        // and applies the filter.
        AddInvoiceRow(lbInvoices, inv);
    }
    SelectRow(lbInvoices->count() - 1);
    lbInvoicesClick();
    if (OnInvoiceChanged)
        OnInvoiceChanged();
}

void TZTAVInvoicesFrame::btnDeleteInvoiceClick()
{
    TZentavoInvoice* inv = Active();
    TZentavoInvoiceList* list = GetZentavo()->Invoices();
    if (!inv || !list)
        return;
    // Only Drafts can be deleted.
    if (!inv->IsDraft())
    {
        GridDialogs().ShowMessage(this, QStringLiteral("Cannot delete finalized invoices"));
        return;
    }
    if (GridDialogs().AskYesNo(this, Format("Delete invoice %s?", {inv->Number()})) != TGridDialogs::gaYes)
        return;
    const int row = lbInvoices->currentRow();
    {
        QScopedValueRollback<bool> guard(fUpdating, true);
        const QSignalBlocker block(lbInvoices);
        // The row goes before the invoice, so no row is left pointing at the deleted invoice.
        delete lbInvoices->takeItem(row);
        list->DeleteInvoice(inv);
    }
    // Keeps the same row position, or the new last row: deleting row 3 of 4 selects the next row
    // at 3, and deleting row 3 of 4 when it is the last selects row 2. An empty list gives -1 and
    // hides the editor.
    SelectRow(std::min(row, lbInvoices->count() - 1));
    lbInvoicesClick();
    if (OnInvoiceChanged)
        OnInvoiceChanged();
}

void TZTAVInvoicesFrame::btnAddEntryClick()
{
    TZentavoInvoice* inv = Active();
    if (!inv)
        return;
    // A new entry of item type iiuAmount, added at the end.
    inv->Items()->Add()->SetItemType(iiuAmount);
    InvoiceToGUI(inv, true);
    if (OnInvoiceChanged)
        OnInvoiceChanged();
}

void TZTAVInvoicesFrame::btnDeleteEntryClick()
{
    TZentavoInvoice* inv = Active();
    if (!inv || inv->Items()->Count() == 0)
        return;
    if (GridDialogs().AskYesNo(this, QStringLiteral("Delete selected invoice entries?")) != TGridDialogs::gaYes)
        return;
    const TGridRect sel = fgInvoiceItems->Selection();
    // The selection is clamped to data rows (at least row 1, at most the item count) and deleted
    // from the bottom up, so earlier indexes stay valid. Selected rows 2 to 5 with 3 items delete
    // rows 3 and 2.
    for (int r = std::min(sel.Bottom, inv->Items()->Count()); r >= std::max(1, sel.Top); --r)
        inv->Items()->Delete(r - 1);
    InvoiceToGUI(inv, true);
    if (OnInvoiceChanged)
        OnInvoiceChanged();
}

void TZTAVInvoicesFrame::btnAddActivitiesClick()
{
    TZentavoInvoice* inv = Active();
    if (!inv)
        return;
    TAddInvoiceActivitiesForm form(this);
    // A cancelled form changes nothing.
    if (!form.Execute(inv))
        return;
    InvoiceToGUI(inv, true);
    if (OnInvoiceChanged)
        OnInvoiceChanged();
}

void TZTAVInvoicesFrame::btnDeleteActivitiesClick()
{
    TZentavoInvoice* inv = Active();
    if (!inv || inv->Activities()->Count() == 0)
        return;
    if (GridDialogs().AskYesNo(this, QStringLiteral("Delete selected activities from invoice?")) != TGridDialogs::gaYes)
        return;
    const TGridRect sel = fgActivities->Selection();
    // The same clamped bottom-up removal, by activity pointer.
    for (int r = std::min(sel.Bottom, inv->Activities()->Count()); r >= std::max(1, sel.Top); --r)
        inv->Activities()->RemoveActivity(inv->Activities()->GetItem(r - 1));
    // A full refresh, header included.
    InvoiceToGUI(inv, false);
    if (OnInvoiceChanged)
        OnInvoiceChanged();
}

void TZTAVInvoicesFrame::btnProjectMenuClick()
{
    TZentavoInvoice* inv = Active();
    // Nothing happens without an invoice or when TDropDownFrame::CanClick refuses the button.
    if (!inv || !TDropDownFrame::CanClick(btnProjectMenu))
        return;
    auto* menu = new TInvoiceMenuFrame;
    menu->fInvoice = inv;
    menu->OnRequireUpdate = [this, inv] {
        // A refresh requested after another invoice has been chosen is ignored.
        if (Active() != inv)
            return;
        InvoiceToGUI(inv, true);
        if (OnInvoiceChanged)
            OnInvoiceChanged();
    };
    menu->Fill();
    TDropDownFrame::Execute(btnProjectMenu, nullptr, menu, true, true, true);
}

void TZTAVInvoicesFrame::RefreshPreview(TZentavoInvoice* Invoice)
{
    TZentavoInvoiceList* list = GetZentavo()->Invoices();
    // Without an invoice list the open-PDF option is on.
    fPrintPreview->SetOpenPDF(list ? list->OpenPDF() : true);
    FillRenderData(Invoice, fPrintPreview->RenderData());
    fPrintPreview->SetFileName(Invoice->ComputeFileName());
    fPrintPreview->SetFieldsText(Invoice->PreviewFields());
    // Uses the template name kept from the last PreviewFieldChanged.
    fPrintPreview->UpdatePreview(fTemplateDLL);
}

void TZTAVInvoicesFrame::btnPreviewClick()
{
    TZentavoInvoice* inv = Active();
    if (!inv)
    {
        GridDialogs().ShowMessage(this, QStringLiteral("Please select an invoice first"));
        return;
    }
    // A second click on the button closes the visible preview.
    if (fPrintPreview && fPrintPreview->isVisible())
    {
        fPrintPreview->hide();
        return;
    }
    // Created once, in the invoice area's layout next to ScrollBox1, with an event filter so its
    // Hide event can give the place back to the editor.
    if (!fPrintPreview)
    {
        fPrintPreview = new TPrintPreviewFrame(fInvoiceArea);
        fPrintPreview->setObjectName(QStringLiteral("PrintPreview"));
        fInvoiceArea->layout()->addWidget(fPrintPreview);
        fPrintPreview->installEventFilter(this);
        fPrintPreview->SetInvoiceSettings(true);
        fPrintPreview->SetRendererType(rtInvoice);
        fPrintPreview->OnFieldChanged = [this](TPrintPreviewFrame*) { PreviewFieldChanged(); };
    }
    // The preview takes the editor's place while it is shown.
    ScrollBox1->hide();
    fPrintPreview->show();
    RefreshPreview(inv);
}

void TZTAVInvoicesFrame::PreviewFieldChanged()
{
    TZentavoInvoice* inv = Active();
    if (!inv || !fPrintPreview)
        return;
    // The preview's fields are stored on the invoice; the template name stays on the frame for
    // later refreshes.
    inv->SetPreviewFields(fPrintPreview->FieldsText());
    fTemplateDLL = PrintPreview::ValueOf(fPrintPreview->Fields(), PrintPreview::KeyTemplateDLL);
    // Only a non-empty PDF name replaces the invoice's last one.
    if (!fPrintPreview->PDFFileName().isEmpty())
    {
        inv->SetLastPDFFileName(fPrintPreview->PDFFileName());
        ShowPDFLink(inv->LastPDFFileName());
    }
    if (TZentavoInvoiceList* list = GetZentavo()->Invoices())
        list->SetOpenPDF(fPrintPreview->cbOpenPDF->isChecked());
    if (OnInvoiceChanged)
        OnInvoiceChanged();
}

void TZTAVInvoicesFrame::imPDFFileNameClick()
{
    const TZentavoInvoice* inv = Active();
    if (!inv)
        return;
    // The name comes from the data file: only an existing PDF file is handed to the desktop.
    const QFileInfo info(inv->LastPDFFileName());
    // The case of the "pdf" suffix does not matter.
    if (info.isFile() && info.suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0)
        ShellOpen(QUrl::fromLocalFile(info.absoluteFilePath()).toString());
}

void TZTAVInvoicesFrame::FillRenderData(TZentavoInvoice* Invoice, TTreeFilerNode* Node)
{
    // Does nothing without both an invoice and a node.
    if (Invoice && Node)
        FillInvoiceRenderData(Node, Invoice);
}

void TZTAVInvoicesFrame::JvTransparentButton1Click()
{
    // Created once as a child in the frame's outer layout; closing it through its own button shows
    // the main area again.
    if (!fInvoiceReport)
    {
        fInvoiceReport = new TInvoiceReportFrame(this);
        fInvoiceReport->OnClose = [this] { fMainArea->show(); };
        fInvoiceReport->hide();
        layout()->addWidget(fInvoiceReport);
    }
    if (fInvoiceReport->isVisible())
    {
        fInvoiceReport->hide();
        fMainArea->show();
        return;
    }
    // Initialized on every opening, so it reflects the model as it is now.
    fInvoiceReport->Initialize();
    fMainArea->hide();
    fInvoiceReport->show();
}

void TZTAVInvoicesFrame::AeroPanel2DblClick()
{
    if (!fInvoiceReport)
        return;
    // deleteLater destroys it after the current event; the next Report click creates a new one.
    fInvoiceReport->deleteLater();
    fInvoiceReport = nullptr;
    fMainArea->show();
}

void TZTAVInvoicesFrame::Label4Click()
{
    // The collapsed state is read by Panel1Resize, which hides or shows the activities grid and
    // its footer.
    fActivitiesCollapsed = !fActivitiesCollapsed;
    btnCollapseActivities->setText(fActivitiesCollapsed ? GlyphCollapsed : GlyphExpanded);
    Panel1Resize();
}

// ---- layout and events -------------------------------------------------------------------------

void TZTAVInvoicesFrame::Panel1Resize()
{
    // Lays out Panel1 by hand: the header at the width the viewport leaves (at least 500 scaled
    // pixels), then the activities caption, grid and footer unless collapsed, then the entries
    // caption, grid and totals footer. Panel1's height is the sum.
    const int margin = ScaleDPI(10);
    const int width = std::max(ScaleDPI(500), ScrollBox1->viewport()->width() - 2 * margin);
    Panel1->setFixedWidth(width + 2 * margin);
    const int inner = width;

    QLayout* header = pnlInvoiceHeader->layout();
    // Invalidating and activating the layout makes HeaderHeight use the fields' current hints.
    header->invalidate();
    header->activate();
    // The client box grows with the lines its client wraps into at this width.
    pnlInvoiceHeader->setGeometry(margin, margin, inner, HeaderHeight(inner));
    int y = pnlInvoiceHeader->geometry().bottom() + ScaleDPI(12);

    // Figures (prices with all their decimals, large totals) show whole; the Description column
    // takes the width the others leave (each with a 1-pixel line).
    auto fit = [inner](TFloatGrid* g) {
        g->WidenColumnsToTexts();
        int others = 0;
        const int desc = g->GetValueIndex(QStringLiteral("Description"));
        for (int c = 0; c < g->ColCount(); ++c)
            if (c != desc)
                others += g->ColWidths(c) + 1;
        g->SetColWidths(desc, std::max(ScaleDPI(60), inner - others - 1));
        g->setFixedWidth(inner);
        g->UpdateSize();
    };
    // A column's left edge is the sum of the widths before it, each plus a 1-pixel line: widths 50
    // and 94 put column 2 at 146.
    auto colLeft = [](TFloatGrid* g, int Col) {
        int x = 0;
        for (int c = 0; c < Col; ++c)
            x += g->ColWidths(c) + 1;
        return x;
    };
    // One footer line is the font height plus 4 scaled pixels.
    const int line = fontMetrics().height() + ScaleDPI(4);

    const int labelH = std::max(Label4->sizeHint().height(), btnCollapseActivities->sizeHint().height());
    Label4->setGeometry(margin, y, Label4->sizeHint().width(), labelH);
    btnCollapseActivities->setGeometry(margin + Label4->sizeHint().width() + ScaleDPI(4), y,
                                       btnCollapseActivities->sizeHint().width(), labelH);
    y += labelH + ScaleDPI(5);
    fgActivities->setVisible(!fActivitiesCollapsed);
    pnlActivitiesFooter->setVisible(!fActivitiesCollapsed);
    if (!fActivitiesCollapsed)
    {
        fit(fgActivities);
        fgActivities->move(margin, y);
        y += fgActivities->height() + ScaleDPI(4);
        const int fh = std::max(btnAddActivities->minimumHeight(), line);
        pnlActivitiesFooter->setGeometry(margin, y, inner, fh);
        btnAddActivities->setGeometry(0, 0, btnAddActivities->minimumWidth(), fh);
        btnDeleteActivities->setGeometry(btnAddActivities->width() + ScaleDPI(4), 0,
                                         btnDeleteActivities->minimumWidth(), fh);
        // Puts a footer label under grid columns: its width is the span of the columns minus a
        // 4-pixel scaled gap. The hours go under the Hours column and the amount under the Total
        // column.
        auto place = [&](QLabel* l, int col, int span) {
            l->setGeometry(colLeft(fgActivities, col), 0,
                           colLeft(fgActivities, col + span) - colLeft(fgActivities, col) - ScaleDPI(4), fh);
        };
        place(lbTotalHoursCaption, 2, 1);
        place(lbTotalHours, 3, 1);
        place(lbTotalCaption, 5, 1);
        place(lbTotalAmount, 6, 1);
        y += fh + ScaleDPI(20);
    }
    Label3->setGeometry(margin, y, Label3->sizeHint().width(), labelH);
    y += labelH + ScaleDPI(5);
    fit(fgInvoiceItems);
    fgInvoiceItems->move(margin, y);
    y += fgInvoiceItems->height() + ScaleDPI(4);

    // In the entries footer, captions run from the Price column to the Total column, and amounts
    // from Total to the right edge.
    const int priceX = colLeft(fgInvoiceItems, fgInvoiceItems->GetValueIndex(QStringLiteral("Price")));
    const int totalX = colLeft(fgInvoiceItems, fgInvoiceItems->GetValueIndex(QStringLiteral("Total")));
    const int amountW = inner - totalX - ScaleDPI(4);
    // Three lines plus 3 scaled pixels for the rule, or the buttons' height if that is more.
    const int footerH = std::max(3 * line + ScaleDPI(3), btnAddEntry->minimumHeight());
    pnlItemsFooter->setGeometry(margin, y, inner, footerH);
    btnAddEntry->setGeometry(0, 0, btnAddEntry->minimumWidth(), btnAddEntry->minimumHeight());
    btnDeleteEntry->setGeometry(btnAddEntry->width() + ScaleDPI(4), 0, btnDeleteEntry->minimumWidth(),
                                btnDeleteEntry->minimumHeight());
    lbExclCaption->setGeometry(priceX, 0, totalX - priceX, line);
    lbTotalExclVAT->setGeometry(totalX, 0, amountW, line);
    lbVATCaption->setGeometry(priceX, line, totalX - priceX, line);
    lbTotalVAT->setGeometry(totalX, line, amountW, line);
    lbRule->setGeometry(priceX, 2 * line + ScaleDPI(1), inner - priceX, 1);
    lbInclCaption->setGeometry(priceX, 2 * line + ScaleDPI(3), totalX - priceX, line);
    lbTotalIncVAT->setGeometry(totalX, 2 * line + ScaleDPI(3), amountW, line);
    y += footerH + margin;
    // The final height becomes the area the scroll box scrolls over.
    Panel1->setFixedHeight(y);
}

int TZTAVInvoicesFrame::HeaderHeight(int Width) const
{
    const QLayout* header = pnlInvoiceHeader->layout();
    // Without height-for-width the layout's plain size hint is used.
    return header->hasHeightForWidth() ? header->totalHeightForWidth(Width) : header->sizeHint().height();
}

void TZTAVInvoicesFrame::resizeEvent(QResizeEvent* Event)
{
    QFrame::resizeEvent(Event);
    // Only lays out an editor that is shown or has an invoice; the navigation column is always
    // resized.
    if (Panel1->isVisible() || Active())
        Panel1Resize();
    pnlNavigationResize();
}

void TZTAVInvoicesFrame::HandleMouseWheel(QWheelEvent* Msg, bool& Handled)
{
    if (!Msg || !isVisible())
        return;
    const QPoint global = Msg->globalPosition().toPoint();
    auto over = [&](QWidget* w) { return w->isVisible() && w->rect().contains(w->mapFromGlobal(global)); };
    // Over the list the wheel only gives the list focus and is left unhandled, so the list scrolls
    // itself.
    if (over(lbInvoices))
    {
        lbInvoices->setFocus();
        return;
    }
    if (!over(ScrollBox1))
        return;
    QScrollBar* bar = ScrollBox1->verticalScrollBar();
    // 120 units make one notch, and the integer division drops partial steps: a delta of 240 moves
    // the bar by 4 single steps, and a delta of 60 does nothing.
    const int notches = Msg->angleDelta().y() / 120;
    if (notches == 0)
        return;
    // Clamped to the bar's range; Handled is set only when the bar was moved.
    bar->setValue(std::clamp(bar->value() - notches * 2 * bar->singleStep(), 0, bar->maximum()));
    Handled = true;
}

bool TZTAVInvoicesFrame::eventFilter(QObject* Watched, QEvent* Event)
{
    const QEvent::Type type = Event->type();
    // Insert and Delete in the list add and delete invoices, with the same questions.
    if (type == QEvent::KeyPress && Watched == lbInvoices)
    {
        const int key = static_cast<QKeyEvent*>(Event)->key();
        if (key == Qt::Key_Insert || key == Qt::Key_Delete)
        {
            if (key == Qt::Key_Insert)
                btnAddInvoiceClick();
            else
                btnDeleteInvoiceClick();
            // Insert and Delete are consumed, so the list does not also handle them.
            return true;
        }
    }
    if (lbInvoices && Watched == lbInvoices->viewport() && (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease))
    {
        // Tracks the button held on the list. lbInvoicesClick drops filtered-out rows only when no
        // button is held; a release drops them here, and the event still goes on to the list.
        fListPressed = type == QEvent::MouseButtonPress;
        if (!fListPressed)
            DropFilteredOutRows();
    }
    // A left-button release on the PDF icon or label opens the file, and on Label4 it toggles the
    // activities section.
    if (type == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(Event)->button() == Qt::LeftButton)
    {
        if (Watched == imPDFFileName || Watched == lbPDFFileName)
            imPDFFileNameClick();
        else if (Watched == Label4)
            Label4Click();
    }
    else if (type == QEvent::MouseButtonDblClick && Watched == AeroPanel2)
        AeroPanel2DblClick();
    // Only the preview's own closing gives the place back to the editor, not the page's hiding.
    else if (type == QEvent::Hide && Watched == fPrintPreview && fPrintPreview->isHidden())
        ScrollBox1->show();
    else if (type == QEvent::Resize && Watched == ScrollBox1->viewport() && Active())
        Panel1Resize();
    // A field of the header changed its size (a client of more lines chosen or shown): the panel
    // is laid out again at once, not at the next resize. Once the height fits nothing is done,
    // so the layout's own request that follows ends here.
    else if (type == QEvent::LayoutRequest && Watched == pnlInvoiceHeader && Panel1->isVisible()
             && pnlInvoiceHeader->height() != HeaderHeight(pnlInvoiceHeader->width()))
        Panel1Resize();
    else if (type == QEvent::Resize && Watched == fNavigation)
        pnlNavigationResize();
    // Every other event goes on unchanged; only Insert and Delete in the list are consumed.
    return QFrame::eventFilter(Watched, Event);
}
