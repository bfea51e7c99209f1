/*
 * Runs a dialog for picking projects for a report, or cloud projects for this device, by moving
 * rows between an "available" list and a "selected" list. Every candidate is stored once in
 * fItems, and each list row carries only its index there under ItemRole; one shared delegate uses
 * that index to paint the colour bar, name and note. fAvailableProjects holds the indexes that are
 * not selected, and FilterAvailable rebuilds the available list from it through
 * TProjectPickFilter, started by Timer1 after edits. Execute and ExecuteList fill both lists, run
 * the dialog and, only when it is accepted, write the choice back to their argument.
 */
#include "reports/report/ZentavoReportSelectProjects.h"

#include "controls/CheckComboBox.h"
#include "controls/paint/CheckStates.h"
#include "controls/paint/DPIScaling.h"
#include "grid/GridDialogs.h"
#include "model/Projects.h"
#include "model/SmallRecords.h"
#include "model/Zentavo.h"
#include "platform/Colors.h"
#include "platform/core/DateText.h"
#include "platform/core/DateTime.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

// Row data role holding an index into the dialog's fItems; Qt::UserRole itself is left for the
// caller's project pointers read in Execute.
constexpr int ItemRole = Qt::UserRole + 1;

// Strips every '!' and turns ';' separators into ", ", so "!a;b" shows as "a, b".
QString AttributeDisplay(const QString& Attributes)
{
    QString text = Attributes;
    text.remove(QLatin1Char('!'));
    text.replace(QLatin1String(";"), QLatin1String(", "));
    return text;
}

// The picker's rows: a colour bar, the name and a grey or navy note after it.
class TPickRowDelegate : public QStyledItemDelegate
{
public:
    // Holds a reference to the vector itself, not to its elements, so appending to fItems and
    // reallocating it keeps the delegate valid.
    TPickRowDelegate(const std::vector<TProjectPickItem>& Items, QObject* Parent)
        : QStyledItemDelegate(Parent), fItems(Items)
    {
    }

    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override
    {
        // A row whose index is out of range is left unpainted rather than read past the vector.
        const int n = Index.data(ItemRole).toInt();
        if (n < 0 || n >= int(fItems.size()))
            return;
        const TProjectPickItem& item = fItems[size_t(n)];
        const bool selected = Option.state & QStyle::State_Selected;
        const QPalette& pal = Option.palette;
        Painter->save();
        Painter->fillRect(Option.rect, selected ? pal.highlight() : pal.base());
        // Project rows take the project's colour, cloud rows the info's colour, and a row with
        // neither gets colour 0.
        const TColor color = item.Project ? item.Project->Color() : TColor(item.Info ? item.Info->Color : 0);
        // The colour bar is a fixed 8 pixels wide and is not DPI scaled, while the text starts
        // ScaleDPI(10) in.
        Painter->fillRect(QRect(Option.rect.left(), Option.rect.top(), 8, Option.rect.height()), ColorToQColor(color));
        QRect r = Option.rect.adjusted(ScaleDPI(10), 0, 0, 0);
        Painter->setPen(selected ? pal.highlightedText().color() : pal.text().color());
        Painter->drawText(r, Qt::AlignVCenter | Qt::AlignLeft, item.Name);
        QString note;
        QColor noteColor = ColorToQColor(clGray);
        if (item.Info)
        {
            // A SyncCode of -1 marks the "(empty)" note; otherwise "(changed)" in navy shows when
            // the last activity is less than 31 TDateTime units before Now().
            if (item.Info->SyncCode == -1)
                note = QStringLiteral("(empty)");
            else if (Now() - UnixToDateTime(item.Info->Lastactivity) < 31)
            {
                note = QStringLiteral("(changed)");
                noteColor = ColorToQColor(clNavy);
            }
        }
        else if (item.Project)
            note = AttributeDisplay(item.Project->Attributes());
        if (!note.isEmpty())
        {
            const int advance = Option.fontMetrics.horizontalAdvance(item.Name);
            // r is already ScaleDPI(10) in, so the note starts after the name's width plus a
            // further ScaleDPI(10) + 5 gap.
            r.setLeft(r.left() + advance + ScaleDPI(10) + 5);
            Painter->setPen(selected ? pal.highlightedText().color() : noteColor);
            Painter->drawText(r, Qt::AlignVCenter | Qt::AlignLeft, note);
        }
        Painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(Option, Index);
        // Rows are 4 pixels taller than the default hint, but never lower than ScaleDPI(18).
        size.setHeight(std::max(size.height() + 4, ScaleDPI(18)));
        return size;
    }

private:
    const std::vector<TProjectPickItem>& fItems;
};

}  // namespace

QString ProjectAttributeText(const TZentavoProject* Project)
{
    // A null project yields an empty string.
    return Project ? AttributeDisplay(Project->Attributes()) : QString();
}

// ---------------------------------------------------------------------------------------------
// Filter

TProjectPickFilter TProjectPickFilter::Parse(const QString& Text, const QStringList& CheckedTags,
                                             const TFormatSettings& Settings)
{
    // Each checked tag is wrapped as ";tag;" before it reaches HasAttributes.
    TProjectPickFilter f;
    for (const QString& tag : CheckedTags)
        f.Tags << QLatin1Char(';') + tag + QLatin1Char(';');
    QString search = Text.toLower();
    // Search is lowercased first, so "FROM:" is found as well.
    const int from = int(search.indexOf(QLatin1String("from:")));
    if (from >= 0)
    {
        // If the text after "from:" is not a date, From stays at its default and the name part is
        // still cut.
        TDateTime date = 0;
        if (TryStrToDate(search.mid(from + 5).trimmed(), date, Settings))
            f.From = date;
        // The blank before "from:" goes too; a text that starts with it leaves no name part.
        search = search.left(std::max(0, from - 1));
    }
    // For "abc from:x", from is 4, so Search becomes left(3) = "abc".
    f.Search = search;
    return f;
}

bool TProjectPickFilter::Matches(const TProjectPickItem& Item) const
{
    // Name matching is a case-insensitive substring test against the already lowercased Search.
    if (!Search.isEmpty() && !Item.Name.toLower().contains(Search))
        return false;
    if (!Tags.isEmpty())
        return Item.Project && Item.Project->HasAttributes(Tags, true);
    if (From != 0)
    {
        TDateTime last = 0;
        if (Item.Project)
            last = Item.Project->LastUpdate();
        else if (Item.Info)
            last = UnixToDateTime(Item.Info->Lastactivity);
        // A row with neither project nor info has last 0, so it fails any set From date.
        return last >= From;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Form

TZentavoProjectSelect::TZentavoProjectSelect(QWidget* Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("ZentavoProjectSelect"));
    setWindowTitle(QStringLiteral("Select projects for report"));
    // Sets the object name and hands back the same pointer, so each widget is created and named in
    // one statement.
    auto named = [](auto* w, const char* name) {
        w->setObjectName(QString::fromLatin1(name));
        return w;
    };
    lbAvailable = named(new QLabel(QStringLiteral("Available projects"), this), "lbAvailable");
    lbAvailableProject = named(new QListWidget(this), "lbAvailableProject");
    lbSelected = named(new QLabel(QStringLiteral("Selected projects"), this), "lbSelected");
    lbSelectedProjects = named(new QListWidget(this), "lbSelectedProjects");
    btnAddCurrent = named(new QPushButton(QStringLiteral(">"), this), "btnAddCurrent");
    btnAddAll = named(new QPushButton(QStringLiteral(">>"), this), "btnAddAll");
    btnDeleteCurrent = named(new QPushButton(QStringLiteral("<"), this), "btnDeleteCurrent");
    btnDeleteAll = named(new QPushButton(QStringLiteral("<<"), this), "btnDeleteAll");
    edLocate = named(new QLineEdit(this), "edLocate");
    edLocate->setPlaceholderText(QStringLiteral("Type search text here..."));
    edLocate->setToolTip(QStringLiteral("Type search text here..."));
    lbAttributes = named(new QLabel(QStringLiteral("Filter on tags"), this), "lbAttributes");
    ccbAttributes = named(new TCheckComboBox(this), "ccbAttributes");
    ccbAttributes->SetDelimiter(QStringLiteral(";"));
    // The tag filter starts hidden; Execute shows it and ExecuteList hides it again.
    lbAttributes->hide();
    ccbAttributes->hide();
    btnOK = named(new QPushButton(QStringLiteral("OK"), this), "btnOK");
    btnOK->setDefault(true);
    btnCancel = named(new QPushButton(QStringLiteral("Cancel"), this), "btnCancel");
    // Typing and tag changes only restart this timer, and its callback is what refilters the
    // available list.
    Timer1 = new TCountingTimer(100, 3, [this] { FilterAvailable(); }, this);
    Timer1->setObjectName(QStringLiteral("Timer1"));

    // One delegate serves both lists and paints from fItems, so every row must carry a valid
    // fItems index under ItemRole.
    auto* delegate = new TPickRowDelegate(fItems, this);
    for (QListWidget* list : {lbAvailableProject, lbSelectedProjects})
    {
        list->setSelectionMode(QAbstractItemView::ExtendedSelection);
        list->setItemDelegate(delegate);
        list->setUniformItemSizes(true);
        list->setMinimumSize(ScaleDPI(240), ScaleDPI(300));
    }
    lbAvailable->setBuddy(lbAvailableProject);
    lbSelected->setBuddy(lbSelectedProjects);

    auto* buttons = new QVBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {btnAddCurrent, btnAddAll, btnDeleteCurrent, btnDeleteAll})
    {
        // With auto-default off on the move buttons, Enter still goes to OK, the only default
        // button.
        b->setAutoDefault(false);
        b->setFixedWidth(ScaleDPI(40));
        buttons->addWidget(b);
    }
    buttons->addStretch();

    auto* filters = new QHBoxLayout;
    filters->addWidget(edLocate, 1);
    filters->addWidget(lbAttributes);
    filters->addWidget(ccbAttributes, 1);

    auto* grid = new QGridLayout;
    grid->addWidget(lbAvailable, 0, 0);
    grid->addWidget(lbSelected, 0, 2);
    grid->addWidget(lbAvailableProject, 1, 0);
    grid->addLayout(buttons, 1, 1);
    grid->addWidget(lbSelectedProjects, 1, 2);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(btnOK);
    bottom->addWidget(btnCancel);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addLayout(grid, 1);
    layout->addLayout(bottom);

    connect(btnAddCurrent, &QPushButton::clicked, this, [this] { btnAddCurrentClick(); });
    connect(btnAddAll, &QPushButton::clicked, this, [this] { btnAddAllClick(); });
    connect(btnDeleteCurrent, &QPushButton::clicked, this, [this] { btnDeleteCurrentClick(); });
    connect(btnDeleteAll, &QPushButton::clicked, this, [this] { btnDeleteAllClick(); });
    connect(lbAvailableProject, &QListWidget::itemDoubleClicked, this, [this] { btnAddCurrentClick(); });
    connect(lbSelectedProjects, &QListWidget::itemDoubleClicked, this, [this] { btnDeleteCurrentClick(); });
    connect(edLocate, &QLineEdit::textChanged, this, [this] { edLocateChange(); });
    ccbAttributes->OnChange = [this](QObject*) { ccbAttributesChange(); };
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TZentavoProjectSelect::~TZentavoProjectSelect() = default;

int TZentavoProjectSelect::AddItem(const TProjectPickItem& Item)
{
    // Items are only appended and are cleared only at the end of ExecuteList, so indexes already
    // stored in rows stay valid while the dialog runs.
    fItems.push_back(Item);
    return int(fItems.size()) - 1;
}

void TZentavoProjectSelect::AddRow(QListWidget* List, int Item)
{
    // The row is created directly inside List and owned by it.
    auto* row = new QListWidgetItem(fItems[size_t(Item)].Name, List);
    row->setData(ItemRole, Item);
}

std::vector<int> TZentavoProjectSelect::RowsOf(QListWidget* List, bool SelectedOnly)
{
    std::vector<int> rows;
    // Row numbers come out ascending; callers walk them backwards so removing one row does not
    // shift the rows still to be removed.
    for (int i = 0; i < List->count(); ++i)
        if (!SelectedOnly || List->item(i)->isSelected())
            rows.push_back(i);
    return rows;
}

std::vector<TProjectPickItem> TZentavoProjectSelect::SelectedProjects() const
{
    std::vector<TProjectPickItem> out;
    for (int i = 0; i < lbSelectedProjects->count(); ++i)
        out.push_back(fItems[size_t(lbSelectedProjects->item(i)->data(ItemRole).toInt())]);
    return out;
}

std::vector<TProjectPickItem> TZentavoProjectSelect::AvailableShown() const
{
    std::vector<TProjectPickItem> out;
    // Only rows the current filter left in the available list are returned, not the whole pool.
    for (int i = 0; i < lbAvailableProject->count(); ++i)
        out.push_back(fItems[size_t(lbAvailableProject->item(i)->data(ItemRole).toInt())]);
    return out;
}

bool TZentavoProjectSelect::Execute(QListWidget* clb)
{
    lbAttributes->show();
    ccbAttributes->show();
    QStringList tags;
    if (TZentavo* root = GetZentavo())
        root->Projects()->GetAllAttributes(tags);
    ccbAttributes->SetItems(tags);
    // Row 0 of clb is skipped here and set at the end from the other rows, and each row's project
    // pointer is read from Qt::UserRole.
    for (int i = 1; i < clb->count(); ++i)
    {
        QListWidgetItem* row = clb->item(i);
        auto* project = reinterpret_cast<TZentavoProject*>(row->data(Qt::UserRole).value<quintptr>());
        const int item = AddItem({row->text(), project, nullptr});
        // Checked rows start as selected; the rest form the available pool in clb order.
        if (row->checkState() == Qt::Checked)
            AddRow(lbSelectedProjects, item);
        else
            fAvailableProjects.push_back(item);
    }
    for (int item : fAvailableProjects)
        AddRow(lbAvailableProject, item);
    // On cancel clb keeps its check states unchanged.
    if (GridDialogs().Execute(*this) != QDialog::Accepted)
        return false;

    std::vector<const TZentavoProject*> chosen;
    for (const TProjectPickItem& item : SelectedProjects())
        chosen.push_back(item.Project);
    // Blocking clb's signals keeps each setCheckState from firing row-change handlers.
    const QSignalBlocker block(clb);
    std::vector<bool> states;
    for (int i = 1; i < clb->count(); ++i)
    {
        QListWidgetItem* row = clb->item(i);
        const auto* project = reinterpret_cast<const TZentavoProject*>(row->data(Qt::UserRole).value<quintptr>());
        // Selection is matched back by project pointer, so a row is checked only if its project
        // was chosen.
        const bool checked = std::find(chosen.begin(), chosen.end(), project) != chosen.end();
        row->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
        states.push_back(checked);
    }
    if (clb->count() > 0)
        clb->item(0)->setCheckState(SelectAllState(states));
    return true;
}

bool TZentavoProjectSelect::ExecuteList(TZentavoProjectInfoList* List)
{
    setWindowTitle(QStringLiteral("Select cloud projects..."));
    lbAvailable->setText(QStringLiteral("Projects available in the Cloud:"));
    lbSelected->setText(QStringLiteral("Cloud projects available on this device:"));
    // fSelectList is set here and in no other function shown.
    fSelectList = true;
    lbAttributes->hide();
    ccbAttributes->hide();
    // With the tag filter hidden, the search box is given at least the list's minimum width.
    edLocate->setMinimumWidth(lbAvailableProject->minimumWidth());

    std::vector<int> localIDs;
    if (TZentavo* root = GetZentavo())
        for (const TZentavoProject* p : *root->Projects())
            if (p->dbID() > 0)
                localIDs.push_back(p->dbID());
    for (int i = 0; i < List->Count(); ++i)
    {
        TZentavoProjectInfo* info = List->Items(i);
        const int item = AddItem({info->Name, nullptr, info});
        // Cloud infos whose dbID is already local start in the selected list.
        if (std::find(localIDs.begin(), localIDs.end(), info->dbID) != localIDs.end())
            AddRow(lbSelectedProjects, item);
        else
        {
            fAvailableProjects.push_back(item);
            AddRow(lbAvailableProject, item);
        }
    }
    if (GridDialogs().Execute(*this) != QDialog::Accepted)
        return false;

    // Data serves as a keep flag: 0 for all, then 1 for each selected info.
    for (int i = 0; i < List->Count(); ++i)
        List->Items(i)->Data = 0;
    for (const TProjectPickItem& item : SelectedProjects())
        item.Info->Data = 1;
    // Lists and fItems are emptied before any Delete, so no row or item is left pointing at an
    // info that is removed.
    lbAvailableProject->clear();
    lbSelectedProjects->clear();
    fAvailableProjects.clear();
    fItems.clear();
    // Deleting from the end keeps lower indexes valid; afterwards List holds only the selected
    // infos.
    for (int i = List->Count() - 1; i >= 0; --i)
        if (List->Items(i)->Data == 0)
            List->Delete(i);
    return true;
}

void TZentavoProjectSelect::btnAddCurrentClick()
{
    const std::vector<int> rows = RowsOf(lbAvailableProject, true);
    // Selected rows are appended to the selected list from the bottom up, so a moved block arrives
    // in reverse order.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
    {
        const int item = lbAvailableProject->item(*it)->data(ItemRole).toInt();
        AddRow(lbSelectedProjects, item);
        fAvailableProjects.erase(std::remove(fAvailableProjects.begin(), fAvailableProjects.end(), item),
                                 fAvailableProjects.end());
    }
    // Rows leave the available list only after all have been read, highest number first.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        delete lbAvailableProject->takeItem(*it);
}

void TZentavoProjectSelect::btnAddAllClick()
{
    // Only the rows the filter shows move.
    for (int i = lbAvailableProject->count() - 1; i >= 0; --i)
    {
        const int item = lbAvailableProject->item(i)->data(ItemRole).toInt();
        AddRow(lbSelectedProjects, item);
        fAvailableProjects.erase(std::remove(fAvailableProjects.begin(), fAvailableProjects.end(), item),
                                 fAvailableProjects.end());
    }
    // Items hidden by the filter are never shown here, so they stay in fAvailableProjects.
    lbAvailableProject->clear();
}

void TZentavoProjectSelect::btnDeleteCurrentClick()
{
    const std::vector<int> rows = RowsOf(lbSelectedProjects, true);
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
    {
        // Returned items go to the end of the pool, so pool order can differ from the original
        // order.
        fAvailableProjects.push_back(lbSelectedProjects->item(*it)->data(ItemRole).toInt());
        delete lbSelectedProjects->takeItem(*it);
    }
    // Refiltering decides whether a returned item is shown at once; one that fails the current
    // filter stays only in the pool.
    FilterAvailable();
}

void TZentavoProjectSelect::btnDeleteAllClick()
{
    for (int i = lbSelectedProjects->count() - 1; i >= 0; --i)
        fAvailableProjects.push_back(lbSelectedProjects->item(i)->data(ItemRole).toInt());
    lbSelectedProjects->clear();
    FilterAvailable();
}

void TZentavoProjectSelect::edLocateChange()
{
    Timer1->Start();
}

void TZentavoProjectSelect::ccbAttributesChange()
{
    Timer1->Start();
}

void TZentavoProjectSelect::FilterAvailable()
{
    // Tags only count while the tag box is visible, which keeps ExecuteList free of a tag filter.
    const QStringList tags = ccbAttributes->isVisibleTo(this) ? ccbAttributes->CheckedItems() : QStringList();
    const TProjectPickFilter filter = TProjectPickFilter::Parse(edLocate->text(), tags);
    lbAvailableProject->clear();
    // When the filter reports itself empty for this text, every pooled item is listed without
    // calling Matches.
    const bool all = filter.Empty(edLocate->text());
    for (int item : fAvailableProjects)
        if (all || filter.Matches(fItems[size_t(item)]))
            AddRow(lbAvailableProject, item);
}
