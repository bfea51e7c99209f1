// The report page around the report area: the filter column, the rebuild and the exports.
#include "reports/report/ZentavoReportFrame.h"

#include "controls/CheckListRows.h"
#include "controls/DTPEx.h"
#include "controls/QuickHelpIntro.h"
#include "controls/paint/DPIScaling.h"
#include "platform/Colors.h"
#include "grid/GridDialogs.h"
#include "model/Clients.h"
#include "model/Invoices.h"
#include "model/Projects.h"
#include "model/Zentavo.h"
#include "model/ZentavoFolders.h"
#include "platform/core/CountingTimer.h"
#include "platform/core/DateTime.h"
#include "platform/core/Exception.h"
#include "platform/core/Format.h"
#include "model/ReportConfig.h"
#include "reports/invoices/ZentavoCreateInvoice.h"
#include "reports/printing/ZentavoPrint.h"
#include "reports/report/ZentavoReportSelectProjects.h"
#include "storage/TreeFiler.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QApplication>
#include <QGridLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QWheelEvent>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <set>

namespace {

// Option rows 0 to 3 are added first and always in this order by Initialize, so these fixed
// indexes stay valid; the optional rows that follow get their indexes at run time in idxShowUsers,
// idxShowInvoiceable and idxShowBudgets.
constexpr int OptTimeColumns = 0;
constexpr int OptPrices = 1;
constexpr int OptArchived = 2;
constexpr int OptDecimal = 3;

// Builds a bold heading that does not react to clicks; it is used for the "Projects " heading,
// whose list has no body to toggle.
QLabel* SectionLabel(const QString& Text, QWidget* Parent)
{
    auto* label = new QLabel(Text, Parent);
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    return label;
}

// The object name is set so that the list can be found by name; uniform item sizes let RowHeight
// take row 0 as the height of every row.
QListWidget* CheckList(const QString& Name, QWidget* Parent)
{
    auto* list = new QListWidget(Parent);
    list->setObjectName(Name);
    list->setUniformItemSizes(true);
    return list;
}

// With no rows there is no row to measure, so the font height plus 4 stands in; for example, a
// 13-pixel font gives 17.
int RowHeight(const QListWidget* List)
{
    return List->count() ? List->sizeHintForRow(0) : List->fontMetrics().height() + 4;
}

// The task and status lists show at most 4 rows; more scroll. (Two columns would cut the names
// in a column this narrow.)
void FitChecks(QListWidget* List)
{
    // The count is clamped to 1..4. An empty list still keeps one row of height, and a list of 7
    // tasks is sized for 4 rows and scrolls, with both frame edges and a scaled 8-pixel allowance
    // added on top.
    const int rows = std::clamp(List->count(), 1, 4);
    List->setFixedHeight(rows * RowHeight(List) + 2 * List->frameWidth() + ScaleDPI(8));
}

// Same sizing as FitChecks, with a caller-chosen row cap and a fixed 2-pixel allowance. The three
// report types get exactly 3 rows, and the options get up to 10.
void FitRows(QListWidget* List, int MaxRows)
{
    const int rows = std::max(1, std::min(List->count(), MaxRows));
    const int rowHeight = List->count() ? List->sizeHintForRow(0) : List->fontMetrics().height() + 4;
    List->setFixedHeight(rows * rowHeight + 2 * List->frameWidth() + 2);
}

bool IsChecked(const QListWidgetItem* Item)
{
    // A null item counts as unchecked, so callers may pass item(0) of an empty list.
    return Item && Item->checkState() == Qt::Checked;
}

// Project rows: a bar in the project's colour, the name and, in grey, its attributes.
class TProjectRowDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Draws a project row in three parts. The text is cleared before the style draws the item, so
    // the style paints only the background, selection and check box. The colour bar, the name and
    // the attributes are then painted by hand inside the text rectangle.
    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override
    {
        QStyleOptionViewItem opt(Option);
        initStyleOption(&opt, Index);
        const QString name = opt.text;
        opt.text.clear();
        const QWidget* widget = opt.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, Painter, widget);  // background and check box
        const QRect r = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget);
        // The row's UserRole holds the project pointer as an integer. ModelChange sets it to 0
        // before a project is freed, and in that case the row shows only its name.
        const auto* project = reinterpret_cast<const TZentavoProject*>(Index.data(Qt::UserRole).value<quintptr>());
        Painter->save();
        // Clipping to the text rectangle keeps a long name or attribute list from painting over
        // the check box or past the row.
        Painter->setClipRect(r);
        if (project)
            Painter->fillRect(QRect(r.left(), r.top() + 1, ScaleDPI(8), std::max(0, r.height() - 2)),
                              ColorToQColor(project->Color()));
        const bool selected = opt.state & QStyle::State_Selected;
        Painter->setPen(opt.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        const QRect text = r.adjusted(ScaleDPI(10), 0, 0, 0);
        Painter->drawText(text, int(Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine), name);
        if (project && !project->Attributes().isEmpty())
        {
            // The attributes are shown without '!' and with ';' turned into a comma and a space,
            // so "!Urgent;Internal" reads "Urgent, Internal".
            QString attributes = project->Attributes();
            attributes.remove(QLatin1Char('!'));
            attributes.replace(QLatin1Char(';'), QStringLiteral(", "));
            // The attributes start 15 scaled pixels after the measured end of the name. The width
            // is clamped at 0, so a name that already fills the row leaves no room and nothing is
            // drawn.
            const int x = text.left() + opt.fontMetrics.horizontalAdvance(name) + ScaleDPI(15);
            Painter->setPen(selected ? opt.palette.color(QPalette::HighlightedText) : QColor(Qt::gray));
            Painter->drawText(QRect(x, r.top(), std::max(0, r.right() - x), r.height()),
                              int(Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine), attributes);
        }
        Painter->restore();
    }
};

}  // namespace

// A section heading of the filter column; a click shows or hides its body.
class TSectionLabel : public QLabel
{
public:
    // Bold with a pointing-hand cursor, which marks it as clickable, unlike the plain SectionLabel
    // headings.
    TSectionLabel(const QString& Text, QWidget* Parent) : QLabel(Text, Parent)
    {
        QFont f = font();
        f.setBold(true);
        setFont(f);
        setCursor(Qt::PointingHandCursor);
    }
    std::function<void()> OnClick;

protected:
    void mouseReleaseEvent(QMouseEvent* Event) override
    {
        // Fires only for a left-button release inside the label, so pressing and then dragging off
        // the label cancels the toggle. A label with no OnClick set ignores clicks.
        if (Event->button() == Qt::LeftButton && rect().contains(Event->position().toPoint()) && OnClick)
            OnClick();
        QLabel::mouseReleaseEvent(Event);
    }
};

// Builds the whole page: the filter column on the left, then the report area with the button bar
// below it on the right. ScrollBox1 must already exist when this runs, because it becomes the
// first page of pnlReportArea. Signal connections are made last, after every control exists.
void TReportFrame::CreatePage()
{
    pnlNavigation = new QWidget(this);
    pnlNavigation->setObjectName(QStringLiteral("pnlNavigation"));
    pnlNavigation->setFixedWidth(260);
    // The column hides section bodies to fit; it must not hold the window's height up.
    pnlNavigation->setMinimumHeight(ScaleDPI(120));
    auto* nav = new QVBoxLayout(pnlNavigation);
    nav->setContentsMargins(6, 6, 6, 6);
    nav->setSpacing(3);

    pnActiveProjects = new QWidget(pnlNavigation);
    pnActiveProjects->setObjectName(QStringLiteral("pnActiveProjects"));
    auto* header = new QHBoxLayout(pnActiveProjects);
    header->setContentsMargins(0, 0, 0, 0);
    auto* headerLabel = new QLabel(QStringLiteral("Report filters"), pnActiveProjects);
    QFont hf = headerLabel->font();
    hf.setPointSizeF(hf.pointSizeF() * 1.3);
    hf.setBold(true);
    headerLabel->setFont(hf);
    header->addWidget(headerLabel, 1);
    // The first three actions (store, delete and the separator) are fixed. UpdateSettingsMenu
    // keeps exactly these three and rebuilds everything after them.
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    QAction* store = PopupMenu1->addAction(QStringLiteral("Store current settings"));
    QFont bold = store->font();
    bold.setBold(true);
    store->setFont(bold);
    PopupMenu1->setDefaultAction(store);
    connect(store, &QAction::triggered, this, [this] { Storecurrentsettings1Click(); });
    QAction* del = PopupMenu1->addAction(QStringLiteral("Delete setting"));
    connect(del, &QAction::triggered, this, [this] { Deletesetting1Click(); });
    PopupMenu1->addSeparator();
    btnProjectMenu = new QToolButton(pnActiveProjects);
    btnProjectMenu->setObjectName(QStringLiteral("btnProjectMenu"));
    btnProjectMenu->setPopupMode(QToolButton::InstantPopup);
    btnProjectMenu->setToolTip(QStringLiteral("Report settings"));
    btnProjectMenu->setArrowType(Qt::DownArrow);
    btnProjectMenu->setMenu(PopupMenu1);
    header->addWidget(btnProjectMenu);
    nav->addWidget(pnActiveProjects);

    // A section label toggles its body.
    auto section = [this, nav](const char* Name, const QString& Text) {
        auto* label = new TSectionLabel(Text, pnlNavigation);
        label->setObjectName(QString::fromLatin1(Name));
        label->OnClick = [this, label] { Label1Click(label); };
        nav->addWidget(label);
        return label;
    };

    Label3 = section("Label3", QStringLiteral("Report types"));
    clbReportTypes = CheckList(QStringLiteral("clbReportTypes"), pnlNavigation);
    // The order of these rows matters: BuildReports, CurrentSetting and ApplySetting address them
    // as rows 0, 1 and 2.
    for (const char* t : {"Overviews", "Details", "Timeline"})
        AddCheckRow(clbReportTypes, QString::fromLatin1(t), false);
    FitRows(clbReportTypes, 3);
    nav->addWidget(clbReportTypes);

    auto* projectRow = new QHBoxLayout;
    Label2 = SectionLabel(QStringLiteral("Projects "), pnlNavigation);
    projectRow->addWidget(Label2);
    Label10 = new QLabel(QStringLiteral("<a href=\"#\">Select...</a>"), pnlNavigation);
    Label10->setObjectName(QStringLiteral("Label10"));
    Label10->setTextFormat(Qt::RichText);
    connect(Label10, &QLabel::linkActivated, this, [this] { LabelProjectSelectClick(); });
    projectRow->addWidget(Label10);
    projectRow->addStretch(1);
    nav->addLayout(projectRow);
    clbProjects = CheckList(QStringLiteral("clbProjects"), pnlNavigation);
    clbProjects->setItemDelegate(new TProjectRowDelegate(clbProjects));
    // The project list is the only row with a stretch factor, so it takes whatever height the
    // other sections leave free.
    nav->addWidget(clbProjects, 1);

    Label1 = section("Label1", QStringLiteral("Tasks"));
    clbTasks = CheckList(QStringLiteral("clbTasks"), pnlNavigation);
    nav->addWidget(clbTasks);
    Label8 = section("Label8", QStringLiteral("Status"));
    clbStatus = CheckList(QStringLiteral("clbStatus"), pnlNavigation);
    nav->addWidget(clbStatus);

    Label7 = section("Label7", QStringLiteral("Report Period "));
    pnlPeriodFilterInner = new QWidget(pnlNavigation);
    pnlPeriodFilterInner->setObjectName(QStringLiteral("pnlPeriodFilterInner"));
    auto* period = new QVBoxLayout(pnlPeriodFilterInner);
    period->setContentsMargins(0, 0, 0, 0);
    period->setSpacing(2);
    cbPeriodType = new QComboBox(pnlPeriodFilterInner);
    cbPeriodType->setObjectName(QStringLiteral("cbPeriodType"));
    // The combo index is read directly as a TZentavoPeriodType in BuildReports and stored as a
    // number in set-ups, so this order must match that enum, starting with "None".
    cbPeriodType->addItems({QStringLiteral("None"), QStringLiteral("Per day"), QStringLiteral("Per week"),
                            QStringLiteral("Per month"), QStringLiteral("Per quarter"), QStringLiteral("Per year")});
    period->addWidget(cbPeriodType);
    auto* dates = new QGridLayout;
    dates->setHorizontalSpacing(ScaleDPI(5));
    dates->setVerticalSpacing(0);
    dates->addWidget(new QLabel(QStringLiteral("From date"), pnlPeriodFilterInner), 0, 0);
    dates->addWidget(new QLabel(QStringLiteral("To date"), pnlPeriodFilterInner), 0, 1);
    dtFrom = new TDateTimePickerEx(pnlPeriodFilterInner);
    dtFrom->setObjectName(QStringLiteral("dtFrom"));
    dtToDate = new TDateTimePickerEx(pnlPeriodFilterInner);
    dtToDate->setObjectName(QStringLiteral("dtToDate"));
    for (TDateTimePickerEx* picker : {dtFrom, dtToDate})
    {
        picker->SetShowCheckbox(true);
        picker->SetFormatString(TDateTimePickerEx::ShortDateFormat());  // whole days
        picker->setMinimumWidth(0);
        // The Ignored horizontal policy lets the two pickers share the narrow column evenly
        // instead of pushing it wider.
        picker->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }
    dates->addWidget(dtFrom, 1, 0);
    dates->addWidget(dtToDate, 1, 1);
    dates->setColumnStretch(0, 1);
    dates->setColumnStretch(1, 1);
    period->addLayout(dates);
    nav->addWidget(pnlPeriodFilterInner);

    Label4 = section("Label4", QStringLiteral("Report options"));
    clbOptions = CheckList(QStringLiteral("clbOptions"), pnlNavigation);
    nav->addWidget(clbOptions);
    Label9 = section("Label9", QStringLiteral("Report per client"));
    cbClient = new QComboBox(pnlNavigation);
    cbClient->setObjectName(QStringLiteral("cbClient"));
    nav->addWidget(cbClient);
    Label11 = section("Label11", QStringLiteral("Report per user"));
    cbUsers = new QComboBox(pnlNavigation);
    cbUsers->setObjectName(QStringLiteral("cbUsers"));
    nav->addWidget(cbUsers);
    // Resize events of the column reach eventFilter, which rechecks which section bodies still
    // fit.
    pnlNavigation->installEventFilter(this);

    AeroPanel1 = new QWidget(this);
    AeroPanel1->setObjectName(QStringLiteral("AeroPanel1"));
    AeroPanel1->setAutoFillBackground(true);
    QPalette pal = AeroPanel1->palette();
    pal.setColor(QPalette::Window, ColorToQColor(0x3D3D4D));
    AeroPanel1->setPalette(pal);
    auto* bar = new QHBoxLayout(AeroPanel1);
    bar->setContentsMargins(8, 4, 8, 4);
    btnHTML = new QPushButton(QStringLiteral("HTML"), AeroPanel1);
    btnHTML->setObjectName(QStringLiteral("btnHTML"));
    JvTransparentButton1 = new QPushButton(QStringLiteral("Print"), AeroPanel1);
    JvTransparentButton1->setObjectName(QStringLiteral("JvTransparentButton1"));
    btnExport = new QPushButton(QStringLiteral("Export"), AeroPanel1);
    btnExport->setObjectName(QStringLiteral("btnExport"));
    btnAddToInvoice = new QPushButton(QStringLiteral("Make invoice"), AeroPanel1);
    btnAddToInvoice->setObjectName(QStringLiteral("btnAddToInvoice"));
    bar->addWidget(btnHTML);
    bar->addWidget(JvTransparentButton1);
    bar->addWidget(btnExport);
    bar->addWidget(btnAddToInvoice);
    bar->addStretch(1);
    connect(btnHTML, &QPushButton::clicked, this, [this] { btnHTMLClick(); });
    connect(JvTransparentButton1, &QPushButton::clicked, this, [this] { JvTransparentButton1Click(); });
    connect(btnExport, &QPushButton::clicked, this, [this] { btnExportClick(); });
    connect(btnAddToInvoice, &QPushButton::clicked, this, [this] { btnAddToInvoiceClick(); });

    auto* reportArea = new QWidget(this);
    reportArea->setObjectName(QStringLiteral("pnlReportArea"));
    pnlReportArea = new QStackedLayout(reportArea);
    pnlReportArea->addWidget(ScrollBox1);
    auto* right = new QVBoxLayout;
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(0);
    right->addWidget(reportArea, 1);
    right->addWidget(AeroPanel1);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(pnlNavigation);
    layout->addLayout(right, 1);

    // Every UpdateReports call restarts this timer, and BuildReports runs once the requests stop
    // arriving. A burst of check changes therefore causes only one build.
    tmUpdate = new TCountingTimer(50, 4, [this] { BuildReports(); }, this);
    ScrollBox1->verticalScrollBar()->setSingleStep(ScaleDPI(8));
    RegisterIntroHints();

    // The project, task and status lists go through HandleSelectAllChange before a rebuild is
    // requested. The report-type list has no "[Select all]" row and skips that step.
    for (QListWidget* list : {clbReportTypes, clbProjects, clbTasks, clbStatus})
        connect(list, &QListWidget::itemChanged, this,
                [this, list](QListWidgetItem* item) { clbReportTypesClickCheck(list, item); });
    connect(clbOptions, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) { clbOptionsClickCheck(item); });
    for (QComboBox* box : {cbPeriodType, cbClient, cbUsers})
        connect(box, &QComboBox::currentIndexChanged, this, [this] { UpdateReports(); });
    // The pickers report changes through an OnChange callback rather than a Qt signal. This is why
    // ApplySetting clears it by hand, since a QSignalBlocker does not stop it.
    dtFrom->OnChange = [this](QWidget*) { UpdateReports(); };
    dtToDate->OnChange = [this](QWidget*) { UpdateReports(); };
}

void TReportFrame::clbReportTypesClickCheck(QListWidget* List, QListWidgetItem* Item)
{
    if (List != clbReportTypes)
        HandleSelectAllChange(List, Item);
    UpdateReports();
}

void TReportFrame::clbOptionsClickCheck(QListWidgetItem* Item)
{
    // Archived projects change the project list only; the checks stay by name.
    if (clbOptions->row(Item) == OptArchived)
    {
        FillProjectList(nullptr, true);
        return;
    }
    UpdateReports();
}

bool TReportFrame::OptionChecked(int Index) const
{
    // Out-of-range indexes, including the -1 of an option that was not offered, read as unchecked.
    return Index >= 0 && Index < clbOptions->count() && IsChecked(clbOptions->item(Index));
}

void TReportFrame::Initialize(TZentavoProject* SelectedProject)
{
    // Fills every list from the model. The whole body runs with the lists' signals blocked, so it
    // causes one UpdateReports at its end instead of a rebuild per row.
    const TZentavo* root = GetZentavo();
    btnAddToInvoice->setVisible(root->Invoices() && root->Invoices()->Use());
    const QSignalBlocker b1(clbReportTypes), b2(clbOptions), b3(clbTasks), b4(clbStatus), b5(cbClient), b6(cbUsers);
    clbReportTypes->item(0)->setCheckState(Qt::Checked);
    clbReportTypes->item(1)->setCheckState(Qt::Checked);

    // The four fixed rows come first. The optional rows record their index as they are added; for
    // example, with cloud use and invoices on, user names is row 4, invoiceable is 5 and budgets
    // is 6, while without cloud use they are 4 and 5.
    clbOptions->clear();
    AddCheckRow(clbOptions, QStringLiteral("Show in and out time columns"), true);
    AddCheckRow(clbOptions, QStringLiteral("Show prices"), true);
    AddCheckRow(clbOptions, QStringLiteral("Show archived projects"), false);
    AddCheckRow(clbOptions, QStringLiteral("Show decimal times"), false);
    idxShowUsers = idxShowInvoiceable = -1;
    if (root->CloudConnectionAllowed())
    {
        idxShowUsers = clbOptions->count();
        AddCheckRow(clbOptions, QStringLiteral("Show user names"), false);
    }
    if (root->Invoices()->Use())
    {
        idxShowInvoiceable = clbOptions->count();
        AddCheckRow(clbOptions, QStringLiteral("Show only invoiceable activities"), false);
    }
    idxShowBudgets = clbOptions->count();
    AddCheckRow(clbOptions, QStringLiteral("Show budgets"), false);
    FitRows(clbOptions, 10);

    FillProjectList(SelectedProject, false);
    UpdateSettingsMenu();

    clbTasks->clear();
    AddCheckRow(clbTasks, QStringLiteral("[Select all]"), true);
    // Tasks are listed once per name: the first task met with a name keeps the row and its
    // pointer. Tasks of the whole set come first, then each project's own tasks.
    QStringList taskNames;
    auto addTask = [&](TZentavoTask* t) {
        if (!t || taskNames.contains(t->Name()))
            return;
        taskNames << t->Name();
        AddCheckRow(clbTasks, t->Name(), true, QVariant::fromValue(quintptr(t)));
    };
    for (int i = 0; i < root->Tasks()->Count(); ++i)
        addTask(root->Tasks()->GetTask(i));
    for (int p = 0; p < root->Projects()->Count(); ++p)
    {
        TZentavoTaskList* tasks = root->Projects()->GetProject(p)->ProjectTasks();
        for (int i = 0; i < tasks->Count(); ++i)
            addTask(tasks->GetTask(i));
    }
    UpdateSelectAll(clbTasks);

    // A std::set gives a sorted user list without duplicates. Names that are empty after trimming
    // are skipped, but the name is stored as written.
    std::set<QString> users;
    for (int p = 0; p < root->Projects()->Count(); ++p)
    {
        const TZentavoActivityListOwner* acts = root->Projects()->GetProject(p)->Activities();
        for (int i = 0; i < acts->Count(); ++i)
            if (!acts->Items(i)->UserName().trimmed().isEmpty())
                users.insert(acts->Items(i)->UserName());
    }
    cbUsers->clear();
    cbUsers->addItem(QStringLiteral("(None)"));
    for (const QString& u : users)
        cbUsers->addItem(u);
    cbUsers->setCurrentIndex(0);
    // The user filter is shown only when the user-names option is offered, which happens only when
    // a cloud connection is allowed.
    Label11->setVisible(idxShowUsers >= 0);
    cbUsers->setVisible(idxShowUsers >= 0);

    cbClient->clear();
    cbClient->addItem(QStringLiteral("(None)"));
    for (int i = 0; i < root->Clients()->Count(); ++i)
    {
        const TZentavoClient* c = root->Clients()->GetClient(i);
        // The client number is kept as item data; GetClientFilter and set-ups use it instead of
        // the display text.
        cbClient->addItem(c->DisplayText(), c->Number());
    }
    cbClient->setCurrentIndex(0);

    clbStatus->clear();
    AddCheckRow(clbStatus, QStringLiteral("[Select all]"), true);
    for (int i = 0; i < root->Statuses()->Count(); ++i)
    {
        TZentavoStatus* s = root->Statuses()->GetStatus(i);
        // Only statuses of the open type start checked, so a new page reports open work by
        // default.
        AddCheckRow(clbStatus, s->Name(), s->StatusType() == ptsOpen, QVariant::fromValue(quintptr(s)));
    }
    UpdateSelectAll(clbStatus);
    FitChecks(clbTasks);
    FitChecks(clbStatus);
    pnlNavigationExResize();

    const QDate today = QDate::currentDate();
    // Both dates start at today but unchecked, so no date limit applies until the user ticks a
    // picker.
    dtFrom->SetDateTime(QDateToDateTime(today));
    dtFrom->SetChecked(false);
    dtToDate->SetDateTime(QDateToDateTime(today));
    dtToDate->SetChecked(false);

    // A project opened from elsewhere gets the filters last remembered for it; BuildReports stores
    // these whenever exactly one project is checked.
    if (SelectedProject)
        LoadSetting(ProjectSettingName(SelectedProject->Name()));
    // Cleared even after a project set-up loads, so "Delete setting" works only for a set-up
    // picked from the menu.
    ActiveSetting.clear();
    UpdateReports();
    QuickHelpIntro()->Execute(QStringLiteral("Report"), 1000);
}

void TReportFrame::Finalize()
{
    // Stopping the timer first keeps a pending build from refilling the report after it is
    // cleared.
    tmUpdate->Stop();
    ClearReport();
}

void TReportFrame::FillProjectList(TZentavoProject* SelectedProject, bool KeepChecked)
{
    // Signals are blocked so that rebuilding the rows does not run HandleSelectAllChange and
    // UpdateReports for each row.
    const QSignalBlocker blocker(clbProjects);
    QStringList remembered;
    // Checks are remembered by name, from row 1 on to skip "[Select all]". Two projects with the
    // same name are therefore both checked if either was.
    if (KeepChecked)
        for (int i = 1; i < clbProjects->count(); ++i)
            if (IsChecked(clbProjects->item(i)))
                remembered << clbProjects->item(i)->text();
    clbProjects->clear();
    AddCheckRow(clbProjects, QStringLiteral("[Select all]"), false);
    const TZentavo* root = GetZentavo();
    const bool archived = OptionChecked(OptArchived);
    for (int i = 0; i < root->Projects()->Count(); ++i)
    {
        TZentavoProject* p = root->Projects()->GetProject(i);
        if (p->Archived() && !archived)
            continue;
        // On a fresh fill with no chosen project every row is checked; with one chosen, only that
        // project's row is checked.
        const bool checked = KeepChecked ? remembered.contains(p->Name()) : (!SelectedProject || p == SelectedProject);
        AddCheckRow(clbProjects, p->Name(), checked, QVariant::fromValue(quintptr(p)));
    }
    UpdateSelectAll(clbProjects);
}

void TReportFrame::UpdateReports()
{
    tmUpdate->Start();
}

TReportFilterChecks TReportFrame::FilterChecks() const
{
    TReportFilterChecks checks;
    // Row 0 is "[Select all]", so a list with only that row has no real rows. The Listed flags
    // tell FillReportFilter whether an empty selection means anything.
    checks.StatusRowsListed = clbStatus->count() > 1;
    for (int i = 1; i < clbStatus->count(); ++i)
        if (IsChecked(clbStatus->item(i)))
            checks.Statuses << clbStatus->item(i)->text();
    checks.TaskRowsListed = clbTasks->count() > 1;
    // An empty task list, or its "[Select all]" row checked, means every task counts whatever the
    // rows say.
    checks.AllTasks = clbTasks->count() == 0 || IsChecked(clbTasks->item(0));
    for (int i = 1; i < clbTasks->count(); ++i)
        if (IsChecked(clbTasks->item(i)))
            checks.Tasks << clbTasks->item(i)->text();
    if (dtFrom->Checked())
        checks.From = DateTimeToQDate(dtFrom->DateTime());
    if (dtToDate->Checked())
        checks.To = DateTimeToQDate(dtToDate->DateTime());
    if (cbUsers->currentIndex() > 0)
        checks.User = cbUsers->currentText();
    // When the invoiceable option is not offered, OnlyInvoiceable keeps the default of
    // TReportFilterChecks.
    if (idxShowInvoiceable >= 0)
        checks.OnlyInvoiceable = OptionChecked(idxShowInvoiceable) ? 1 : 0;
    return checks;
}

bool TReportFrame::FillFilter(TZentavoFilter& Filter) const
{
    return FillReportFilter(FilterChecks(), Filter);
}

QString TReportFrame::GetClientFilter() const
{
    // Index 0 is "(None)". Other items carry the client number stored by Initialize, not the shown
    // text.
    return cbClient->currentIndex() > 0 ? cbClient->currentData().toString() : QString();
}

std::vector<TZentavoProject*> TReportFrame::SelectedProjects() const
{
    std::vector<TZentavoProject*> checked;
    for (int i = 1; i < clbProjects->count(); ++i)
        if (IsChecked(clbProjects->item(i)))
            if (const quintptr p = clbProjects->item(i)->data(Qt::UserRole).value<quintptr>())
                checked.push_back(reinterpret_cast<TZentavoProject*>(p));
    return SelectReportProjects(checked, OptionChecked(idxShowInvoiceable), GetClientFilter());
}

void TReportFrame::BuildReports()
{
    // Stopping the timer makes a direct call, such as the one from LabelProjectSelectClick, cancel
    // a build that is still queued.
    tmUpdate->Stop();
    // Panel1 stays hidden while the old objects are freed and new ones are placed, and is shown
    // again once it has its final size.
    Panel1->hide();
    ClearReport();
    // Clamping keeps a combo index of -1 (no item) or an extra item inside the enum range.
    Options.PeriodType = TZentavoPeriodType(std::clamp(cbPeriodType->currentIndex(), 0, int(ptYear)));
    Options.ShowTimeColumns = OptionChecked(OptTimeColumns);
    Options.ShowPrices = OptionChecked(OptPrices);
    Options.ShowDecimalTimes = OptionChecked(OptDecimal);
    Options.ShowUserNames = OptionChecked(idxShowUsers);
    Options.ShowBudgets = OptionChecked(idxShowBudgets);
    DisplayUsers = Options.ShowUserNames;
    Options.Filter = TZentavoFilter();
    // When the checks leave nothing to report, the project list is emptied, so every part is built
    // over no projects.
    if (FillFilter(Options.Filter))
        Options.Projects = SelectedProjects();
    else
        Options.Projects.clear();
    // The parts are built in a fixed order (overviews, details, timeline), each below the last at
    // fPanelPositionTop.
    if (IsChecked(clbReportTypes->item(0)))
        UpdateOverViews();
    if (IsChecked(clbReportTypes->item(1)))
        UpdateDetails();
    if (IsChecked(clbReportTypes->item(2)))
        UpdateChrono();
    // The panel is made as tall as the placed content plus 10 and at least as wide as the
    // viewport, so the scroll area scrolls to exactly the end of the report.
    Panel1->resize(std::max(Panel1->width(), ScrollBox1->viewport()->width()), fPanelPositionTop + 10);
    Panel1->show();
    // An open print preview is refilled so that it matches the new report.
    if (fPrintPreview && !fPrintPreview->isHidden())
    {
        FillRenderData(fPrintPreview->RenderData());
        fPrintPreview->UpdatePreview();
    }

    // One project's filters are remembered for the next report of that project.
    int checkedRow = -1;
    for (int i = 1; i < clbProjects->count(); ++i)
        if (IsChecked(clbProjects->item(i)))
        {
            // A second checked row resets to -1 and stops the scan. For example, with rows 2 and 4
            // checked nothing is stored, while with only row 3 checked the filters are stored
            // under that project's setting name.
            if (checkedRow >= 0)
            {
                checkedRow = -1;
                break;
            }
            checkedRow = i;
        }
    if (checkedRow > 0)
        StoreSetting(ProjectSettingName(clbProjects->item(checkedRow)->text()), false);
}

void TReportFrame::ExportReport(const QString& FileName, int FilterIndex)
{
    // FilterIndex follows the rek values, which are 1-based. An index no case matches writes
    // nothing and raises no error.
    switch (FilterIndex)
    {
    case rekCSV:
    case rekText:
    case rekHTML:
    {
        std::unique_ptr<TExportFileDocument> doc;
        if (FilterIndex == rekCSV)
            doc = std::make_unique<TCSVDocument>();
        else if (FilterIndex == rekText)
            doc = std::make_unique<TCSVDocument>(QStringLiteral("\t"));
        else
            doc = std::make_unique<THTMLDocument>();
        doc->Execute(fObjects);
        doc->SaveToFile(FileName);
        break;
    }
    case rekXML:
    {
        // XML is written from the same render-data tree that printing uses, not from the report
        // objects. A failed save is turned into an exception for the caller.
        TTreeFilerNode node;
        FillRenderData(&node);
        if (!node.SaveToXML(FileName, false))
            throw EInOutError(QStringLiteral("Cannot write %1").arg(FileName));
        break;
    }
    case rekDetailCSV:
    {
        TExportDetailDocument doc;
        doc.Execute(fObjects);
        doc.SaveToFile(FileName);
        break;
    }
    default: break;
    }
}

void TReportFrame::btnHTMLClick()
{
    // The HTML goes to a fixed file in the data folder, overwriting the last export.
    const QString name = QDir(GetDataFolder()).filePath(QStringLiteral("export.html"));
    try
    {
        // The old file is removed first, so a failed write does not leave the last export to be
        // opened.
        QFile::remove(name);
        THTMLDocument doc;
        doc.Execute(fObjects);
        doc.SaveToFile(name);
    }
    catch (const std::exception& e)
    {
        GridDialogs().ShowMessage(this, QString::fromUtf8(e.what()));
        return;
    }
    // The path is quoted so that one containing spaces reaches BrowseURLOrTell as a single
    // argument.
    BrowseURLOrTell(this, QLatin1Char('"') + name + QLatin1Char('"'), false);
}

void TReportFrame::btnExportClick()
{
    QString name;
    int filter = 0;
    // The dialog returns a 0-based filter, and ExportReport and ReportExportFileName take it
    // 1-based, hence the +1 below.
    if (!GridDialogs().SaveFileName(this, QStringLiteral("Export..."), ReportExportFilters(), name, filter))
        return;
    try
    {
        ExportReport(ReportExportFileName(name, filter + 1), filter + 1);
    }
    catch (const std::exception& e)
    {
        GridDialogs().ShowMessage(this, QString::fromUtf8(e.what()));
    }
}

void TReportFrame::LabelProjectSelectClick()
{
    // The project lists' signals are blocked only while the picker changes the checks. One build
    // then follows if anything changed, instead of one per row.
    TZentavoProjectSelect picker(this);
    bool changed;
    {
        const QSignalBlocker blocker(clbProjects);
        changed = picker.Execute(clbProjects);
    }
    if (changed)
        BuildReports();
}

namespace {

// Reads rows by position from row 1, after "[Select all]", as parallel lists of texts and check
// states.
TReportSettingList ReadList(const QListWidget* List)
{
    TReportSettingList result;
    result.All = List->count() > 0 && IsChecked(List->item(0));
    for (int i = 1; i < List->count(); ++i)
    {
        result.Rows << List->item(i)->text();
        result.Checked << IsChecked(List->item(i));
    }
    return result;
}

void WriteList(QListWidget* List, const TReportSettingList& Setting)
{
    // Applies checks by position, up to the shorter of the list and the stored checks. Rows past
    // the stored count keep their current state, and "[Select all]" is then brought in line with
    // the rows.
    for (int i = 1; i < List->count() && i - 1 < Setting.Checked.size(); ++i)
        List->item(i)->setCheckState(Setting.Checked[i - 1] ? Qt::Checked : Qt::Unchecked);
    UpdateSelectAll(List);
}

// Set-up names compare exactly here; the list's own lookup ignores case.
TZentavoReportConfig* FindSetting(const QString& Name)
{
    // Returns the first config whose name matches exactly, including case.
    TZentavoReportConfigList* list = GetZentavo()->ReportConfigs();
    for (int i = 0; i < list->Count(); ++i)
        if (list->Items(i)->Name() == Name)
            return list->Items(i);
    return nullptr;
}

}  // namespace

TReportSetting TReportFrame::CurrentSetting() const
{
    TReportSetting s;
    // The report types are always the three rows that CreatePage adds.
    for (int i = 0; i < 3; ++i)
        s.Types[i] = IsChecked(clbReportTypes->item(i));
    s.Projects = ReadList(clbProjects);
    s.Tasks = ReadList(clbTasks);
    s.Status = ReadList(clbStatus);
    s.PeriodType = std::max(0, cbPeriodType->currentIndex());
    if (dtFrom->Checked())
        s.FromDate = dtFrom->DateTime();
    if (dtToDate->Checked())
        s.ToDate = dtToDate->DateTime();
    if (cbUsers->currentIndex() > 0)
        s.User = cbUsers->currentText();
    s.Client = GetClientFilter();
    // Only the four fixed options are always stored. The optional ones are set only when offered,
    // so a set-up made without them leaves them unset.
    for (int i = 0; i < 4; ++i)
        s.Options[i] = OptionChecked(i);
    if (idxShowUsers >= 0)
        s.ShowUsers = OptionChecked(idxShowUsers);
    if (idxShowInvoiceable >= 0)
        s.ShowInvoiceable = OptionChecked(idxShowInvoiceable);
    if (idxShowBudgets >= 0)
        s.ShowBudgets = OptionChecked(idxShowBudgets);
    return s;
}

void TReportFrame::ApplySetting(const TReportSetting& Setting)
{
    // Signals are blocked so that applying a set-up causes no rebuild per control. The caller asks
    // for the rebuild, as SettingMenuClick and Initialize do.
    const QSignalBlocker b1(clbReportTypes), b2(clbProjects), b3(clbTasks), b4(clbStatus), b5(clbOptions),
        b6(cbPeriodType), b7(cbUsers), b8(cbClient);
    // Row indexes out of range, such as -1 for an option not offered, are skipped.
    auto check = [](QListWidget* list, int row, bool on) {
        if (row >= 0 && row < list->count())
            list->item(row)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    };
    for (int i = 0; i < 3; ++i)
        check(clbReportTypes, i, Setting.Types[i]);
    WriteList(clbProjects, Setting.Projects);
    WriteList(clbTasks, Setting.Tasks);
    WriteList(clbStatus, Setting.Status);
    cbPeriodType->setCurrentIndex(std::clamp(Setting.PeriodType, 0, cbPeriodType->count() - 1));
    auto setDate = [](TDateTimePickerEx* picker, const std::optional<double>& date) {
        // The callback is saved, cleared and restored around the change, because the signal
        // blockers above do not cover OnChange.
        const auto saved = picker->OnChange;
        picker->OnChange = nullptr;
        picker->SetChecked(date.has_value());
        if (date)
            picker->SetDateTime(*date);
        picker->OnChange = saved;
    };
    setDate(dtFrom, Setting.FromDate);
    setDate(dtToDate, Setting.ToDate);
    // A user or client that no longer exists falls back to index 0, "(None)", so no filter applies
    // instead of a stale one.
    const int user = Setting.User.isEmpty() ? -1 : cbUsers->findText(Setting.User, Qt::MatchExactly);
    cbUsers->setCurrentIndex(std::max(0, user));
    const int client = Setting.Client.isEmpty() ? -1 : cbClient->findData(Setting.Client);
    cbClient->setCurrentIndex(std::max(0, client));
    for (int i = 0; i < 4; ++i)
        check(clbOptions, i, Setting.Options[i]);
    // Optional options are applied only when the set-up holds them; otherwise the current check
    // stays.
    if (Setting.ShowUsers)
        check(clbOptions, idxShowUsers, *Setting.ShowUsers);
    if (Setting.ShowInvoiceable)
        check(clbOptions, idxShowInvoiceable, *Setting.ShowInvoiceable);
    if (Setting.ShowBudgets)
        check(clbOptions, idxShowBudgets, *Setting.ShowBudgets);
}

bool TReportFrame::LoadSetting(const QString& Name)
{
    const TZentavoReportConfig* config = FindSetting(Name);
    if (!config)
        return false;
    // The current setting is the base, and the stored data is read over it. Anything the stored
    // data does not hold therefore keeps the page's current value.
    TReportSetting setting = CurrentSetting();
    LoadReportSetting(config->Data(), setting);
    // The projects the set-up lists are checked by name among the rows shown: the archived ones
    // are listed (or left out) by its own "Show archived projects" before that.
    if (setting.Options[OptArchived] != OptionChecked(OptArchived))
    {
        {
            // The options signal is blocked so that clbOptionsClickCheck does not run; the project
            // list is refilled right after by hand.
            const QSignalBlocker blocker(clbOptions);
            clbOptions->item(OptArchived)->setCheckState(setting.Options[OptArchived] ? Qt::Checked : Qt::Unchecked);
        }
        FillProjectList(nullptr, true);
        // The setting is read again, because the project rows just changed and their checks now
        // come from the refilled list.
        setting = CurrentSetting();
        LoadReportSetting(config->Data(), setting);
    }
    ApplySetting(setting);
    return true;
}

void TReportFrame::StoreSetting(const QString& Name, bool Ask)
{
    TZentavoReportConfig* config = FindSetting(Name);
    if (!config)
    {
        // A new name is added without asking; only overwriting an existing set-up asks.
        config = GetZentavo()->ReportConfigs()->Add();
        config->SetName(Name);
    }
    else if (Ask && GridDialogs().AskYesNo(this, QStringLiteral("This setting already exist, update?")) !=
                        TGridDialogs::gaYes)
        return;
    // The data is saved as XML before and after writing, so that an unchanged set-up sends no
    // change notice.
    QStringList before;
    config->Data()->SaveToXML(before);
    StoreReportSetting(CurrentSetting(), config->Data());
    // A set-up is kept in the data file and shown by no view: a new content is told so that the
    // save that follows writes it (a crash no longer loses it); the same content is not news.
    QStringList after;
    config->Data()->SaveToXML(after);
    if (after != before)
        NotifyModelChange(csLayout, caChanged, config);
}

void TReportFrame::UpdateSettingsMenu()
{
    const QList<QAction*> actions = PopupMenu1->actions();
    // Everything after the first three fixed actions is removed and deleted, then rebuilt from the
    // stored set-ups.
    for (int i = 3; i < actions.size(); ++i)
    {
        PopupMenu1->removeAction(actions[i]);
        delete actions[i];
    }
    const TZentavoReportConfigList* list = GetZentavo()->ReportConfigs();
    for (int i = 0; i < list->Count(); ++i)
    {
        const QString name = list->Items(i)->Name();
        // Project set-ups, stored automatically by BuildReports, do not appear in the menu.
        if (IsProjectSettingName(name))
            continue;
        // The caption shows the name as it is; the entry loads by its data, not its caption.
        QAction* entry = PopupMenu1->addAction(CaptionText(name));
        // The exact name is kept as data, because the caption passes through CaptionText and may
        // differ from the name.
        entry->setData(name);
        connect(entry, &QAction::triggered, this, [this, entry] { SettingMenuClick(entry->data().toString()); });
    }
}

void TReportFrame::SettingMenuClick(const QString& Name)
{
    if (!LoadSetting(Name))
        return;
    // Only a set-up that loaded becomes active, which is what Deletesetting1Click needs before it
    // deletes.
    ActiveSetting = Name;
    UpdateReports();
}

void TReportFrame::Storecurrentsettings1Click()
{
    QString name;
    if (!GridDialogs().InputQuery(this, QStringLiteral("Store settings"), QStringLiteral("Enter name"), name))
        return;
    // Asks before overwriting, then rebuilds the menu so a new name appears.
    StoreSetting(name, true);
    UpdateSettingsMenu();
}

void TReportFrame::Deletesetting1Click()
{
    // Only a set-up picked from the menu can be deleted; after Initialize none is active.
    if (ActiveSetting.isEmpty())
    {
        GridDialogs().ShowMessage(this, QStringLiteral("Please activate the setting before deleting it"));
        return;
    }
    const QString name = ActiveSetting;
    // Cleared before the question, so after a "No" the set-up has to be picked again before it can
    // be deleted.
    ActiveSetting.clear();
    if (GridDialogs().AskYesNo(this, Format("Delete setting \"%s\"?", {name})) != TGridDialogs::gaYes)
        return;
    TZentavoReportConfigList* list = GetZentavo()->ReportConfigs();
    // Walks backwards so that deleting a match does not shift the indexes still to be checked.
    // Every set-up with exactly that name goes.
    for (int i = list->Count() - 1; i >= 0; --i)
        if (list->Items(i)->Name() == name)
            list->Delete(i);
    UpdateSettingsMenu();
}

void TReportFrame::JvTransparentButton1Click()
{
    // A second click while the preview shows goes back to the report.
    if (fPrintPreview && !fPrintPreview->isHidden())
    {
        pnlReportArea->setCurrentWidget(ScrollBox1);
        return;
    }
    if (!fPrintPreview)
    {
        // The preview is created on first use and then kept. The event filter returns to the
        // report when the preview hides itself.
        fPrintPreview = new TPrintPreviewFrame(this);
        fPrintPreview->setObjectName(QStringLiteral("fPrintPreview"));
        fPrintPreview->installEventFilter(this);  // its own "Close preview" hides it
        pnlReportArea->addWidget(fPrintPreview);
        pnlReportArea->setCurrentWidget(fPrintPreview);
        fPrintPreview->SetRendererType(rtReport);
    }
    else
        pnlReportArea->setCurrentWidget(fPrintPreview);
    // Every time the preview is shown, it is refilled from the report as built now.
    FillRenderData(fPrintPreview->RenderData());
    fPrintPreview->UpdatePreview();
}

bool TReportFrame::btnAddToInvoiceClick()
{
    // The same filter and project choice as the report decide which activities go on the invoice.
    TZentavoFilter filter;
    const bool matches = FillFilter(filter);
    const TMakeInvoiceCheck check = CheckMakeInvoice(SelectedProjects(), filter, matches);
    const QString message = MakeInvoiceMessage(check);
    // A non-empty message means the invoice cannot be made; it is shown and nothing else happens.
    if (!message.isEmpty())
    {
        GridDialogs().ShowMessage(this, message);
        return false;
    }
    TProjectInvoicesDialog dialog(GetZentavo(), window());
    for (TZentavoActivity* a : check.Activities)
        dialog.fActivities.Add(a);
    if (!dialog.Execute())
        return false;
    // The stamped activities leave an "only invoiceable" report.
    UpdateReports();
    // The callback is optional; without it the invoice is still made and true is returned.
    if (OnInvoiceCreated)
        OnInvoiceCreated(dialog.fInvoiceNumber);
    return true;
}

void TReportFrame::RegisterIntroHints()
{
    TQuickHelpIntro* intro = QuickHelpIntro();
    const QString group = QStringLiteral("Report");
    intro->Add<TQuickHelpIntroControlItem>(
        group, QStringLiteral("Report filters"),
        QStringLiteral("Here you can modifyt the filters that will be applied to the report directly. "), pnActiveProjects,
        bpRightDown, 0, 0);
    intro->Add<TQuickHelpIntroControlItem>(
        group, QStringLiteral("Export to HTML"),
        QStringLiteral("Exports the report to HTML, that can be copied into a Word document or Email."), btnHTML,
        bpRightUp, 0, 4);
    intro->Add<TQuickHelpIntroControlItem>(
        group, QStringLiteral("Print report"),
        QStringLiteral("Prints the report to a printer and can be used to create PDF files."), JvTransparentButton1,
        bpRightUp, 0, 4);
    intro->Add<TQuickHelpIntroControlItem>(group, QStringLiteral("Export"),
                                           QStringLiteral("Exports the report to a data file, like csv, tab or xml."),
                                           btnExport, bpRightUp, 0, 4);
}

// Maps a section label to the widget it toggles. The projects heading has no body, and any unknown
// label gets null.
QWidget* TReportFrame::SectionBody(const QLabel* Label) const
{
    if (Label == Label1)
        return clbTasks;
    if (Label == Label8)
        return clbStatus;
    if (Label == Label4)
        return clbOptions;
    if (Label == Label3)
        return clbReportTypes;
    if (Label == Label7)
        return pnlPeriodFilterInner;
    if (Label == Label11)
        return cbUsers;
    if (Label == Label9)
        return cbClient;
    return nullptr;
}

void TReportFrame::Label1Click(QLabel* Label)
{
    // The sections below the project list keep their place at the bottom: the project list
    // takes whatever height a hidden body frees.
    if (QWidget* body = SectionBody(Label))
        body->setVisible(body->isHidden());
}

void TReportFrame::pnlNavigationExResize()
{
    if (!pnlNavigation)
        return;
    auto* layout = static_cast<QVBoxLayout*>(pnlNavigation->layout());
    const int spacing = layout->spacing();
    const QMargins margins = layout->contentsMargins();
    // A widget whose minimum and maximum heights are equal counts at that fixed height; others
    // count at their size hint. Each adds one layout spacing.
    auto height = [spacing](const QWidget* w) {
        const int h = w->minimumHeight() == w->maximumHeight() ? w->maximumHeight() : w->sizeHint().height();
        return h + spacing;
    };
    const bool userSection = !Label11->isHidden();
    TReportNavigationHeights h;
    h.Column = pnlNavigation->height() - margins.top() - margins.bottom();
    // Fixed sums the parts that always show: the header, every section heading, the report types
    // and the taller of the two project heading labels. The user heading counts only when it is
    // shown.
    h.Fixed = height(pnActiveProjects) + height(Label3) + height(clbReportTypes) +
              std::max(height(Label2), height(Label10)) + height(Label1) + height(Label8) + height(Label7) +
              height(Label4) + height(Label9) + (userSection ? height(Label11) : 0) + spacing;
    h.ProjectRow = RowHeight(clbProjects);
    h.UserSection = userSection;
    h.UserList = height(cbUsers);
    h.ClientSection = !Label9->isHidden();
    h.ClientList = height(cbClient);
    h.OptionList = height(clbOptions);
    h.PeriodPanel = height(pnlPeriodFilterInner);
    h.StatusList = height(clbStatus);
    h.TaskList = height(clbTasks);
    // ReportNavigationLayout decides which bodies still fit, and the visibilities below follow its
    // answer.
    const TReportNavigationLayout l = ReportNavigationLayout(h);
    // The user list shows only when its section is offered as well as fitting.
    cbUsers->setVisible(userSection && l.UserList);
    cbClient->setVisible(l.ClientList);
    clbOptions->setVisible(l.OptionList);
    pnlPeriodFilterInner->setVisible(l.PeriodPanel);
    clbStatus->setVisible(l.StatusList);
    clbTasks->setVisible(l.TaskList);
    // The report-type list is always shown, even if a click on its label hid it before.
    clbReportTypes->setVisible(true);
}

void TReportFrame::SetNavigationWidth(int Width)
{
    // The width is held at no less than 160 scaled pixels whatever the main window asks for.
    pnlNavigation->setFixedWidth(std::max(ScaleDPI(160), Width));
}

void TReportFrame::ModelChange(const TZentavoModelChange& Change)
{
    // Layout-only changes alter neither the project rows nor the report.
    if (Change.LayoutOnly())
        return;
    // A root change, or a replace with no project, affects every project, so every row is unlinked
    // instead of only the one that matches.
    const bool whole = Change.Subject == csRoot || (Change.Action == caReplacing && !Change.Project);
    if (Change.Frees())
    {
        // Only removing a project frees one that the rows point at. Its row is found by comparing
        // the stored pointer with the changed object.
        const bool projectGoes = Change.Subject == csProject && Change.Action == caRemoving;
        if (whole || projectGoes)
            for (int i = 1; i < clbProjects->count(); ++i)
            {
                QListWidgetItem* item = clbProjects->item(i);
                if (whole || item->data(Qt::UserRole).value<quintptr>() == quintptr(Change.Object))
                    item->setData(Qt::UserRole, QVariant::fromValue(quintptr(0)));
            }
        // The report's rows point at activities: the tables keep their text until the rebuild.
        fTables.clear();
        fContent.Entries.clear();
    }
    // Activity changes leave the project list as it is; only the report needs rebuilding.
    if (Change.Subject != csActivity)
        fProjectsStale = true;
    fReportStale = true;
    // Posting merges many changes into one RebuildFromModel call.
    fRebuild.Post();
}

void TReportFrame::RebuildFromModel()
{
    if (fProjectsStale)
    {
        fProjectsStale = false;
        // Checks are kept by name, so rows whose pointer was set to 0 come back linked to the
        // current projects.
        FillProjectList(nullptr, true);
    }
    // A hidden page keeps its report stale; showEvent requests the rebuild when the page next
    // shows.
    if (fReportStale && isVisible())
    {
        fReportStale = false;
        UpdateReports();
    }
}

void TReportFrame::showEvent(QShowEvent* Event)
{
    QFrame::showEvent(Event);
    // A report built while the page was hidden would show what the model held then.
    if (fReportStale)
    {
        fReportStale = false;
        UpdateReports();
    }
}

bool TReportFrame::eventFilter(QObject* Watched, QEvent* Event)
{
    // A resize of the filter column rechecks which section bodies still fit.
    if (Watched == pnlNavigation && Event->type() == QEvent::Resize)
        pnlNavigationExResize();
    else if (Watched == fPrintPreview && Event->type() == QEvent::HideToParent &&
             pnlReportArea->currentWidget() == fPrintPreview)
        pnlReportArea->setCurrentWidget(ScrollBox1);
    // Events are never consumed here; they go on to the base class.
    return QFrame::eventFilter(Watched, Event);
}

void TReportFrame::HandleMouseWheel(QWheelEvent* Msg, bool& Handled)
{
    // Only wheel events over the report area, to the right of the filter column and inside this
    // frame, are handled.
    if (!Msg || isHidden())
        return;
    const QPoint global = Msg->globalPosition().toPoint();
    const QPoint local = mapFromGlobal(global);
    if (!rect().contains(local) || local.x() < ScrollBox1->mapTo(this, QPoint(0, 0)).x())
        return;
    if (fPrintPreview && !fPrintPreview->isHidden())
        return;  // the preview scrolls itself
    // One notch is 120 units of angle delta. Smaller deltas, as from fine-grained devices, divide
    // to 0 and are ignored.
    const int notches = Msg->angleDelta().y() / 120;
    if (notches == 0)
        return;
    QScrollBar* bar = ScrollBox1->verticalScrollBar();
    // Each notch moves 10 single steps, clamped to the scroll range. For example, with a step of 8
    // at value 500, one notch up gives 420.
    bar->setValue(std::clamp(bar->value() - notches * 10 * bar->singleStep(), 0, bar->maximum()));
    Handled = true;
}
