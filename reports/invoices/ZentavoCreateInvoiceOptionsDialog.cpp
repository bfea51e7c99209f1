/*
 * Builds the "Create invoice" options dialog and, through the static Execute, turns its choices
 * into the list of activities an invoice is made of. Execute labels the scope buttons from the
 * project of the list's first activity and runs the dialog through GridDialogs. After OK it builds
 * a date range from the two pickers and the partial checkbox, takes the scope from whichever radio
 * button is checked, and hands both to CollectActivities, which rewrites List in place. The
 * widgets are public so that Execute can read them after the dialog has closed.
 */
#include "reports/invoices/ZentavoCreateInvoiceOptionsDialog.h"

#include "controls/DTPEx.h"
#include "grid/GridDialogs.h"
#include "model/Clients.h"
#include "model/Projects.h"
#include "model/Zentavo.h"
#include "platform/core/DateTime.h"
#include "platform/core/Format.h"
#include "reports/invoices/CreateInvoiceRules.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cmath>

using namespace CreateInvoice;

TCreateInvoiceOptionsDialog::TCreateInvoiceOptionsDialog(QWidget* Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("CreateInvoiceOptionsDialog"));
    setWindowTitle(QStringLiteral("Create invoice"));
    auto* layout = new QVBoxLayout(this);

    auto* scope = new QGroupBox(QStringLiteral("Create invoice for:"), this);
    auto* sv = new QVBoxLayout(scope);
    rbSelectedActivities = new QRadioButton(QStringLiteral("Selected activities"), scope);
    rbAllProjectActivities = new QRadioButton(QStringLiteral("This project"), scope);
    rbAllClientActivities = new QRadioButton(QStringLiteral("This client"), scope);
    rbAllActivities = new QRadioButton(QStringLiteral("All projects"), scope);
    // "All projects" starts checked so that one scope is always on; Execute then moves the check
    // to the selected-activities or project button.
    rbAllActivities->setChecked(true);
    for (QRadioButton* rb : {rbSelectedActivities, rbAllProjectActivities, rbAllClientActivities, rbAllActivities})
        sv->addWidget(rb);
    layout->addWidget(scope);

    auto* range = new QGroupBox(QStringLiteral("Limit date range:"), this);
    auto* form = new QFormLayout(range);
    dtFrom = new TDateTimePickerEx(range);
    dtToDate = new TDateTimePickerEx(range);
    for (TDateTimePickerEx* p : {dtFrom, dtToDate})
    {
        p->SetKind(TDateTimePickerEx::dtkDate);
        p->SetFormatString(TDateTimePickerEx::ShortDateFormat());
        p->SetShowCheckbox(true);
        // Both pickers start unchecked and carry the floored current time, so checking one offers
        // today as its first date.
        p->SetChecked(false);
        p->SetDateTime(std::floor(Now()));
    }
    form->addRow(QStringLiteral("Start date:"), dtFrom);
    form->addRow(QStringLiteral("End date:"), dtToDate);
    cbIncludePartial = new QCheckBox(QStringLiteral("Include partial items overlapping the date range"), range);
    form->addRow(cbIncludePartial);
    layout->addWidget(range);

    Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    Buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    Buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(Buttons);
}

bool TCreateInvoiceOptionsDialog::Execute(TZentavoActivityList& List, bool AllowSelectedActivities, QWidget* Parent)
{
    // An empty list returns false before any dialog is built, leaving List untouched; List[0]
    // below needs at least one entry.
    if (List.IsEmpty())
        return false;
    TCreateInvoiceOptionsDialog dlg(Parent);
    // The first activity's project stands for the whole list. When it is null, the project and
    // client buttons keep their plain captions and stay enabled.
    TZentavoProject* project = List[0]->Project();
    if (project)
    {
        dlg.rbAllProjectActivities->setText(QStringLiteral("This project: ") + CaptionText(project->Name()));
        // The lookup needs both a client number and a root. When no client is found, the caption
        // below falls back to the raw client number.
        const TZentavoClient* client = project->ClientNumber().isEmpty() || !project->Zentavo()
                                           ? nullptr
                                           : project->Zentavo()->Clients()->GetClientByNumber(project->ClientNumber());
        // A project without a client number disables the client scope.
        if (!project->ClientNumber().isEmpty())
            dlg.rbAllClientActivities->setText(QStringLiteral("This client: ") +
                                               CaptionText(client ? client->DisplayText() : project->ClientNumber()));
        else
            dlg.rbAllClientActivities->setEnabled(false);
    }
    // With 12 activities and selection allowed, the first button reads "Selected activities (12
    // activities)" and starts checked; otherwise project scope is preselected and selection is
    // disabled.
    if (AllowSelectedActivities)
    {
        dlg.rbSelectedActivities->setText(Format(QStringLiteral("Selected activities (%d activities)"), {List.Count()}));
        dlg.rbSelectedActivities->setChecked(true);
    }
    else
    {
        dlg.rbAllProjectActivities->setChecked(true);
        dlg.rbSelectedActivities->setEnabled(false);
    }
    // Cancel, or any result other than Accepted, returns false with List unchanged.
    if (GridDialogs().Execute(dlg) != QDialog::Accepted)
        return false;

    // The pickers' dates are passed even when unchecked; the Checked flags tell MakeRange which
    // bounds apply.
    const TDateRange range = MakeRange(dlg.dtFrom->Checked(), dlg.dtFrom->DateTime(), dlg.dtToDate->Checked(),
                                       dlg.dtToDate->DateTime(), dlg.cbIncludePartial->isChecked());
    // isAll is the fallback when none of the other three buttons is checked, which is the "All
    // projects" case.
    TInvoiceScope scope = isAll;
    if (dlg.rbSelectedActivities->isChecked())
        scope = isSelected;
    else if (dlg.rbAllProjectActivities->isChecked())
        scope = isProject;
    else if (dlg.rbAllClientActivities->isChecked())
        scope = isClient;
    // The project may be null here. The call returns true even when the collected list ends up
    // empty.
    CollectActivities(project, scope, range, List);
    return true;
}
