/*
 * Runs the "Add activities to invoice" dialog for one invoice. Prepare fills the project combo,
 * picking a project lists that project's open activities as checkable rows, and every check change
 * recomputes the figures through a TActivitySelection built for those rows. Each row carries its
 * activity pointer in Qt::UserRole and its billed amount text in BilledRole, which the row
 * delegate paints in columns instead of the item text. Execute shows the dialog and passes the
 * checked activities to AddActivities.
 */
#include "reports/invoices/ZentavoInvoiceAddActivities.h"

#include "controls/paint/DPIScaling.h"
#include "grid/GridDateTime.h"
#include "grid/GridDialogs.h"
#include "model/Activities.h"
#include "model/Invoices.h"
#include "model/Projects.h"
#include "model/Zentavo.h"
#include "platform/core/DateText.h"
#include "platform/core/DateTime.h"
#include "platform/core/Format.h"
#include "reports/invoices/InvoiceDialogRules.h"
#include "reports/invoices/ZentavoRecordInvoice.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

using namespace InvoiceDialogs;

namespace {

// Reads the activity pointer that cbProjectChange stored in Qt::UserRole; a row without one gives
// null.
TZentavoActivity* RowActivity(const QModelIndex& Index)
{
    return static_cast<TZentavoActivity*>(Index.data(Qt::UserRole).value<void*>());
}

// The amount the invoice bills for the row's activity, as shown.
constexpr int BilledRole = Qt::UserRole + 1;

// Start date, duration, description and amount in columns six character widths apart.
class TActivityRowDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override
    {
        TZentavoActivity* a = RowActivity(Index);
        // A row without an activity falls back to the default painting of its own text.
        if (!a)
        {
            QStyledItemDelegate::paint(Painter, Option, Index);
            return;
        }
        QStyleOptionViewItem opt = Option;
        initStyleOption(&opt, Index);
        // Clearing the text lets drawControl paint only the background, selection and focus, so
        // the description is not drawn a second time under the columns.
        opt.text.clear();
        QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, Painter, opt.widget);
        const QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, opt.widget);
        const QFontMetrics fm(opt.font);
        // cw is an average character width, taken as the width of ten W's divided by ten; for
        // example, 130 pixels give 13.
        const int cw = fm.horizontalAdvance(QStringLiteral("WWWWWWWWWW")) / 10;
        Painter->save();
        // The pen follows the selection state so the text stays readable on the highlight.
        Painter->setPen(opt.palette.color(opt.state & QStyle::State_Selected ? QPalette::HighlightedText
                                                                             : QPalette::Text));
        const QString date = DateToStr(a->StartTime());
        const QString duration = FormatClockDuration(GridIncludeSeconds, a->Duration());
        int x = text.left();
        Painter->drawText(QRect(x, text.top(), text.width(), text.height()), Qt::AlignVCenter, date);
        // Each column starts six character widths after the end of the previous text, so the
        // columns shift with the width of the date and duration. A 70-pixel date with cw 13 puts
        // the duration at left + 148.
        x += fm.horizontalAdvance(date) + 6 * cw;
        Painter->drawText(QRect(x, text.top(), text.right() - x, text.height()), Qt::AlignVCenter, duration);
        x += fm.horizontalAdvance(duration) + 6 * cw;
        // The amount starts six widths before the right edge, earlier when it is wider.
        const QString amount = Index.data(BilledRole).toString();
        // With a right edge at 500, cw 13 and a 60-pixel amount, max(78, 60) gives 78, so the
        // amount starts at 422.
        const int amountLeft = text.right() - std::max(6 * cw, fm.horizontalAdvance(amount));
        // The description fills the gap from the end of the duration to one character width before
        // the amount, elided on the right. max(0, …) keeps the width from going negative on a
        // narrow row.
        Painter->drawText(QRect(x, text.top(), std::max(0, amountLeft - x - cw), text.height()), Qt::AlignVCenter,
                          fm.elidedText(a->Description(), Qt::ElideRight, std::max(0, amountLeft - x - cw)));
        // The +1 makes the amount's box reach the right edge inclusively.
        Painter->drawText(QRect(amountLeft, text.top(), text.right() - amountLeft + 1, text.height()), Qt::AlignVCenter,
                          amount);
        Painter->restore();
    }
};

}  // namespace

TAddInvoiceActivitiesForm::TAddInvoiceActivitiesForm(QWidget* Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("AddInvoiceActivitiesForm"));
    setWindowTitle(QStringLiteral("Add activities to invoice"));
    // The currency format is read once, here, and is used for every amount this dialog shows.
    fCurrencyFormat = GetZentavo()->CurrencyFormat();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(CreateInvoiceNotice(this));
    auto* form = new QFormLayout();
    cbProject = new QComboBox(this);
    form->addRow(QStringLiteral("Project:"), cbProject);
    layout->addLayout(form);
    layout->addWidget(new QLabel(QStringLiteral("Activities:"), this));
    clbActivities = new QListWidget(this);
    clbActivities->setItemDelegate(new TActivityRowDelegate(clbActivities));
    clbActivities->setMinimumSize(ScaleDPI(520), ScaleDPI(220));
    layout->addWidget(clbActivities, 1);
    Totals = new TInvoiceTotalsBlock(this);
    layout->addWidget(Totals);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // Only the user's choice fills the activities.
    connect(cbProject, &QComboBox::activated, this, [this] { cbProjectChange(); });
    // itemChanged fires on check toggles and also on setData, which is why row building and amount
    // writing run under signal blockers.
    connect(clbActivities, &QListWidget::itemChanged, this, [this] { ShowSelectionTotals(); });
    // Shows the totals of the empty selection before any project is chosen.
    ShowSelectionTotals();
}

void TAddInvoiceActivitiesForm::cbProjectChange()
{
    // Blocking keeps the creation of each row from firing itemChanged and computing totals against
    // the old fSelection.
    const QSignalBlocker block(clbActivities);
    clbActivities->clear();
    auto* project = static_cast<TZentavoProject*>(cbProject->currentData().value<void*>());
    // The "Please select a project..." row carries no data, so choosing it lists nothing.
    const QList<TZentavoActivity*> listed = project ? OpenActivities(*project) : QList<TZentavoActivity*>();
    for (TZentavoActivity* a : listed)
    {
        auto* item = new QListWidgetItem(a->Description(), clbActivities);
        item->setData(Qt::UserRole, QVariant::fromValue(static_cast<void*>(a)));
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    // The selection is rebuilt for the listed activities, in row order; without an invoice it is
    // default-constructed.
    fSelection = fInvoice ? TActivitySelection(*fInvoice, listed) : TActivitySelection();
    ShowSelectionTotals();
}

void TAddInvoiceActivitiesForm::ShowSelectionTotals()
{
    QList<TZentavoActivity*> checked;
    for (int i = 0; i < clbActivities->count(); ++i)
        if (clbActivities->item(i)->checkState() == Qt::Checked)
            if (TZentavoActivity* a = RowActivity(clbActivities->model()->index(i, 0)))
                checked.append(a);
    // Each row shows what the invoice bills for it, so the checked rows add up to the total.
    fSelection.SetChecked(checked);
    {
        // Writing BilledRole would otherwise fire itemChanged and re-enter this method.
        const QSignalBlocker block(clbActivities);
        // r counts only rows that carry an activity and indexes fSelection in that order, so each
        // amount lands on its row as long as both follow the listed order. The loop stops at
        // whichever list ends first.
        for (int i = 0, r = 0; i < clbActivities->count() && r < fSelection.Count(); ++i)
            if (RowActivity(clbActivities->model()->index(i, 0)))
                clbActivities->item(i)->setData(BilledRole, Format(fCurrencyFormat, {fSelection.Row(r++).Total}));
    }
    const TTotals& t = fSelection.Totals();
    Totals->Show(fCurrencyFormat, t.ExclVAT, t.VAT, t.IncVAT());
}

QString TAddInvoiceActivitiesForm::RowAmountText(int Row) const
{
    // Returns the text last written to BilledRole, which is empty for a row that has not been
    // given one.
    return clbActivities->item(Row)->data(BilledRole).toString();
}

void TAddInvoiceActivitiesForm::Prepare(TZentavoInvoice* Invoice)
{
    fInvoice = Invoice;
    // The root falls back to GetZentavo when the invoice has none.
    TZentavo* root = Invoice->Zentavo() ? Invoice->Zentavo() : GetZentavo();
    TZentavoProject* remembered = LastCopyProject(*Invoice);
    {
        // setCurrentIndex does not emit activated, so Prepare only preselects the remembered
        // project. Its activities are listed only once the user picks from the combo.
        const QSignalBlocker block(cbProject);
        cbProject->clear();
        cbProject->addItem(QStringLiteral("Please select a project..."));
        for (TZentavoProject* p : InvoicerProjects(*root))
            cbProject->addItem(p->Name(), QVariant::fromValue(static_cast<void*>(p)));
        // findData gives -1 when the remembered project is not offered, and max(0, idx) then falls
        // back to the prompt row.
        const int idx = remembered ? cbProject->findData(QVariant::fromValue(static_cast<void*>(remembered))) : -1;
        cbProject->setCurrentIndex(std::max(0, idx));
    }
}

bool TAddInvoiceActivitiesForm::Execute(TZentavoInvoice* Invoice)
{
    // A null invoice returns false without showing the dialog.
    if (!Invoice)
        return false;
    Prepare(Invoice);
    if (GridDialogs().Execute(*this) != QDialog::Accepted)
        return false;
    // The checked activities are gathered again from the rows' check states rather than read back
    // from fSelection.
    QList<TZentavoActivity*> checked;
    for (int i = 0; i < clbActivities->count(); ++i)
        if (clbActivities->item(i)->checkState() == Qt::Checked)
            if (TZentavoActivity* a = RowActivity(clbActivities->model()->index(i, 0)))
                checked.append(a);
    // Returns true only when AddActivities reports more than zero added.
    return AddActivities(*Invoice, checked) > 0;
}
