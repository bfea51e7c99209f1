#pragma once

#include "model/Invoices.h"
#include "reports/invoices/CreateInvoiceRules.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QScrollArea;
class TFloatGrid;
class TZentavo;

// A make-invoice of the project page: the options dialog, then "Add Invoice..." with the
// activities it chose. Nothing to invoice, before or after the options, is told and goes no
// further. True with Number when an invoice was made.
bool MakeInvoiceFrom(TZentavo* Root, TZentavoActivityList& List, bool AllowSelectedActivities, QWidget* Parent,
                     QString& Number);

// "Add Invoice...": the summary of the chosen activities, a new or draft invoice and, with a
// budget among them, the kind of invoice. OK stamps the activities with the invoice's number.
class TProjectInvoicesDialog : public QDialog
{
    Q_OBJECT
    // First: fActivities refers into it.
    CreateInvoice::TCreateInvoiceModel fModel;

public:
    explicit TProjectInvoicesDialog(TZentavo* Root, QWidget* Parent = nullptr);

    // The caller adds the activities to fActivities first; after True it reads fInvoiceNumber.
    bool Execute();

    TZentavoActivityList& fActivities;
    QString fInvoiceNumber;

    QLabel* lblInfo = nullptr;
    QRadioButton* rbCreateNewInvoice = nullptr;
    QLineEdit* Edit1 = nullptr;
    QRadioButton* rbAddToExistingInvoice = nullptr;
    QComboBox* cbInvoices = nullptr;
    QWidget* Panel1 = nullptr;
    QRadioButton* rbInvoiceActivities = nullptr;
    QRadioButton* rbInvoiceBudget = nullptr;
    QRadioButton* rbInvoiceOverspend = nullptr;
    QCheckBox* cbBudgetIncludeSelectedActivities = nullptr;
    TFloatGrid* fgInvoiceItems = nullptr;
    QLabel* lblTotalExcl = nullptr;
    QLabel* lblTotalVAT = nullptr;
    QLabel* lblTotalIncl = nullptr;
    QDialogButtonBox* Buttons = nullptr;

    const CreateInvoice::TCreateInvoiceModel& Model() const { return fModel; }

    // OK with a refused number shows why and keeps the dialog open.
    void done(int Result) override;

private:
    void CheckNotInvoicedMessage();
    void ComputeItems();
    void ShowItems();
    void ShowSummaryTotals();
    void InvoiceKindChanged(QObject* Sender);
    // New or existing invoice chosen: the summary follows.
    void UpdateExistingChoice();
    // The draft chosen under "Add to existing invoice:"; none for a new invoice.
    TZentavoInvoice* ChosenInvoice() const;
    // Empty when OK may go ahead, else the refusal.
    QString CheckChoice() const;

    bool fUpdating = false;
};
