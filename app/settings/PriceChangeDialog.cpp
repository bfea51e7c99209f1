/*
 * Builds and runs the modal dialog that asks whether to reprice recorded activities. Execute calls
 * Prepare, which fills the project list from PriceChangeProjects, the status list with the open
 * statuses ticked, and the question. It then shows the dialog through GridDialogs, and only OK
 * with "Change prices in activities" chosen leads to Apply. Apply gathers the ticked projects and
 * statuses into TPriceChangeOptions for ApplyPriceChange. Both Prepare and Apply read fTaskName,
 * so SetTaskName comes first.
 */
#include "app/settings/PriceChangeDialog.h"

#include "app/settings/PriceChange.h"
#include "grid/GridDialogs.h"
#include "model/Zentavo.h"
#include "platform/core/Format.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// List items carry their project, so two projects of one name stay apart.
constexpr int ProjectRole = Qt::UserRole + 1;

}  // namespace

TQueryPriceChangeDialog::TQueryPriceChangeDialog(QWidget* Parent) : QDialog(Parent)
{
    setWindowTitle(QStringLiteral("Change activity price..."));
    setObjectName(QStringLiteral("QueryPriceChangeDialog"));
    auto* column = new QVBoxLayout(this);
    lbQuestion = new QLabel(this);
    lbQuestion->setWordWrap(true);
    QFont bold = lbQuestion->font();
    bold.setBold(true);
    lbQuestion->setFont(bold);
    rbLeave = new QRadioButton(QStringLiteral("Leave prices in activities unchanged"), this);
    rbChange = new QRadioButton(QStringLiteral("Change prices in activities"), this);
    // "Leave" is the start choice, so the lists and OK stay disabled until the user picks "Change"
    // (see UpdateControls at the end of the constructor).
    rbLeave->setChecked(true);
    lbProjects = new QLabel(QStringLiteral("Change prices for projects:"), this);
    clbProjects = new QListWidget(this);
    lbStatus = new QLabel(QStringLiteral("Change prices for status:"), this);
    clbStatus = new QListWidget(this);
    cbSkipInvoiced = new QCheckBox(QStringLiteral("Skip invoiced activities"), this);
    cbSkipInvoiced->setChecked(true);
    lbNote = new QLabel(QStringLiteral("Important: Fixed prices are not updated in activities..."), this);
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);

    column->addWidget(lbQuestion);
    column->addWidget(rbLeave);
    column->addWidget(rbChange);
    auto* lists = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    left->addWidget(lbProjects);
    left->addWidget(clbProjects);
    auto* right = new QVBoxLayout;
    right->addWidget(lbStatus);
    right->addWidget(clbStatus);
    // The project list gets three parts of the width and the status list two.
    lists->addLayout(left, 3);
    lists->addLayout(right, 2);
    column->addLayout(lists, 1);
    column->addWidget(cbSkipInvoiced);
    column->addWidget(lbNote);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    column->addLayout(buttons);
    resize(520, 380);

    // One handler is enough: choosing "Leave" unchecks rbChange, and that emits toggled as well.
    connect(rbChange, &QRadioButton::toggled, this, [this] { UpdateControls(); });
    // clicked comes only from the user, never from setChecked, and the warning shows on ticking as
    // well as on unticking.
    connect(cbSkipInvoiced, &QCheckBox::clicked, this, [this] {
        GridDialogs().ShowMessage(
            this, QStringLiteral("Important: Unchecking this option will result in differences in invoice and project data"));
    });
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    UpdateControls();
}

void TQueryPriceChangeDialog::UpdateControls()
{
    const bool on = rbChange->isChecked();
    // Cancel stays enabled whatever the choice.
    for (QWidget* w : std::initializer_list<QWidget*>{lbProjects, clbProjects, lbStatus, clbStatus, btnOK})
        w->setEnabled(on);
}

bool TQueryPriceChangeDialog::Prepare()
{
    TZentavo* root = GetZentavo();
    const TZentavoTask* task = nullptr;
    // This is the same lookup that ApplyPriceChange makes, done before anything is filled or
    // shown.
    if (!fTaskName.isEmpty()) {
        task = root->Tasks()->GetByName(fTaskName);
        if (!task)
            return false;
    }
    // The lists are cleared first, so a second Prepare does not add the entries twice.
    clbProjects->clear();
    for (TZentavoProject* p : PriceChangeProjects(*root)) {
        auto* item = new QListWidgetItem(p->Name(), clbProjects);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
        // The project pointer goes in as void* and Apply casts it back, so the item text serves
        // only for display.
        item->setData(ProjectRole, QVariant::fromValue(static_cast<void*>(p)));
    }
    clbStatus->clear();
    for (TZentavoStatus* s : *root->Statuses()) {
        auto* item = new QListWidgetItem(s->Name(), clbStatus);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // Only statuses of the open type start ticked.
        item->setCheckState(s->StatusType() == ptsOpen ? Qt::Checked : Qt::Unchecked);
    }
    if (task) {
        lbNote->hide();
        // The name and the currency are text, never part of a format.
        lbQuestion->setText(QStringLiteral("Update task prices in project activities to the default price for task '")
                            + task->Name() + QStringLiteral("' of ") + root->CurrencyText(task->Price())
                            + QStringLiteral("?"));
    } else {
        lbNote->show();
        lbQuestion->setText(QStringLiteral("Update task prices in project activities to the default prices?"));
    }
    // The question's length depends on the task name and the price, so the dialog size is worked
    // out again.
    adjustSize();
    return true;
}

void TQueryPriceChangeDialog::Apply()
{
    TPriceChangeOptions options;
    options.TaskName = fTaskName;
    options.SkipInvoiced = cbSkipInvoiced->isChecked();
    for (int i = 0; i < clbProjects->count(); ++i)
        if (clbProjects->item(i)->checkState() == Qt::Checked)
            options.Projects.push_back(static_cast<TZentavoProject*>(clbProjects->item(i)->data(ProjectRole).value<void*>()));
    for (int i = 0; i < clbStatus->count(); ++i)
        if (clbStatus->item(i)->checkState() == Qt::Checked)
            options.Statuses << clbStatus->item(i)->text();
    // The number of changed activities is not used here.
    ApplyPriceChange(*GetZentavo(), options);
}

bool TQueryPriceChangeDialog::Execute()
{
    if (!Prepare())
        return false;
    // Cancel, closing the window, or OK while "Leave" is chosen all answer false, and no price
    // changes.
    if (GridDialogs().Execute(*this) != QDialog::Accepted || !rbChange->isChecked())
        return false;
    Apply();
    return true;
}

bool QueryPriceChange(const QString& TaskName, QWidget* Parent)
{
    // Without a Parent, the active window owns the dialog. The dialog lives on the stack and is
    // freed when this returns.
    QWidget* owner = Parent ? Parent->window() : QApplication::activeWindow();
    TQueryPriceChangeDialog dialog(owner);
    dialog.SetTaskName(TaskName);
    return dialog.Execute();
}
