/*
 * A white side panel that edits an invoice's due period, purchase order and item grouping. Fill
 * copies the invoice's values into the widgets under signal blockers and enables each widget
 * according to OptionStates for the invoice's status. The change handlers write user edits
 * straight back to fInvoice and do nothing while it is unset. A grouping change asks for
 * confirmation, recomputes the invoice entries, then calls OnRequireUpdate.
 */
#include "reports/invoices/ZentavoInvoiceMenuFrameUnit.h"

#include "controls/paint/DPIScaling.h"
#include "grid/GridDialogs.h"
#include "model/Invoices.h"
#include "reports/invoices/InvoiceDialogRules.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>

using namespace InvoiceDialogs;

TInvoiceMenuFrame::TInvoiceMenuFrame(QWidget* Parent) : QWidget(Parent)
{
    setObjectName(QStringLiteral("InvoiceMenuFrame"));
    // Auto-fill with a white Window colour paints the panel white whatever the parent's background
    // is.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(ScaleDPI(10), ScaleDPI(8), ScaleDPI(10), ScaleDPI(10));
    auto* header = new QLabel(QStringLiteral("Invoice options"), this);
    QFont f = header->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.2);
    header->setFont(f);
    layout->addWidget(header);

    layout->addWidget(new QLabel(QStringLiteral("Invoice due period:"), this));
    cbInvoiceDuePeriod = new QComboBox(this);
    // The combo is editable so any period can be typed; ParseDuePeriod reads days from whatever
    // text is shown.
    cbInvoiceDuePeriod->setEditable(true);
    cbInvoiceDuePeriod->addItems({QStringLiteral("7 days (one week)"), QStringLiteral("14 days (two weeks)"),
                                  QStringLiteral("21 days (three weeks)"), QStringLiteral("28 days (four weeks)")});
    layout->addWidget(cbInvoiceDuePeriod);

    layout->addWidget(new QLabel(QStringLiteral("Purchase Order"), this));
    edPurchaseOrder = new QLineEdit(this);
    edPurchaseOrder->setPlaceholderText(QStringLiteral("Enter purchase order number here..."));
    edPurchaseOrder->setToolTip(QStringLiteral("Enter purchase order number here..."));
    layout->addWidget(edPurchaseOrder);
    auto* note = new QLabel(QStringLiteral("Purchase order are used for PDF exports"), this);
    // The note is disabled only so that it is drawn greyed out.
    note->setEnabled(false);
    layout->addWidget(note);

    layout->addWidget(new QLabel(QStringLiteral("Invoice items grouping type:"), this));
    cbGrouping = new QComboBox(this);
    // The item order must match the TZentavoInvoiceGrouping values, because the index is cast to
    // and from that enum in Fill and cbGroupingChange.
    cbGrouping->addItems({QStringLiteral("Group invoice items on project, task and price (default)"),
                          QStringLiteral("Group invoice items on project and price"),
                          QStringLiteral("Group invoice items on price only")});
    layout->addWidget(cbGrouping);

    // Only the user's edits change the invoice.
    connect(cbInvoiceDuePeriod->lineEdit(), &QLineEdit::textEdited, this, [this] { cbInvoiceDuePeriodChange(); });
    connect(cbInvoiceDuePeriod, &QComboBox::activated, this, [this] { cbInvoiceDuePeriodChange(); });
    connect(edPurchaseOrder, &QLineEdit::textEdited, this, [this] { edPurchaseOrderChange(); });
    connect(cbGrouping, &QComboBox::activated, this, [this] { cbGroupingChange(); });
}

void TInvoiceMenuFrame::Fill()
{
    if (!fInvoice)
        return;
    // Blocking the three widgets keeps Fill's own changes from reaching the change handlers and
    // being written back.
    const QSignalBlocker b1(cbInvoiceDuePeriod), b2(edPurchaseOrder), b3(cbGrouping);
    // The open list marks the row of the invoice's period, none for a period it does not offer.
    const int days = fInvoice->DuePeriod();
    int row = -1;
    // The loop stops at the first item whose parsed days equal the period; for example, 14 days
    // matches row 1 if ParseDuePeriod reads 14 from "14 days (two weeks)".
    for (int i = 0; i < cbInvoiceDuePeriod->count() && row < 0; ++i)
        if (int d = 0; ParseDuePeriod(cbInvoiceDuePeriod->itemText(i), d) && d == days)
            row = i;
    cbInvoiceDuePeriod->setCurrentIndex(row);
    // The edit text is then replaced by DuePeriodText, so a period that has no item, such as 30
    // days, still shows with no row selected.
    cbInvoiceDuePeriod->setEditText(DuePeriodText(days));
    edPurchaseOrder->setText(fInvoice->PurchaseOrder());
    cbGrouping->setCurrentIndex(int(fInvoice->Grouping()));
    const TOptionStates s = OptionStates(fInvoice->Status());
    cbInvoiceDuePeriod->setEnabled(s.DuePeriod);
    edPurchaseOrder->setEnabled(s.PurchaseOrder);
    cbGrouping->setEnabled(s.Grouping);
}

void TInvoiceMenuFrame::cbInvoiceDuePeriodChange()
{
    int days = 0;
    // Text that does not parse leaves the invoice's period unchanged.
    if (fInvoice && ParseDuePeriod(cbInvoiceDuePeriod->currentText(), days))
        fInvoice->SetDuePeriod(days);
}

void TInvoiceMenuFrame::edPurchaseOrderChange()
{
    if (fInvoice)
        fInvoice->SetPurchaseOrder(edPurchaseOrder->text());
}

void TInvoiceMenuFrame::cbGroupingChange()
{
    if (!fInvoice)
        return;
    // Any answer other than yes restores the previous grouping before anything on the invoice
    // changes.
    if (GridDialogs().AskYesNo(this, QStringLiteral("This will update your invoice items from activities and loose "
                                                    "your modifications, continue?")) != TGridDialogs::gaYes)
    {
        // The list goes back to what the invoice still uses.
        const QSignalBlocker block(cbGrouping);
        cbGrouping->setCurrentIndex(int(fInvoice->Grouping()));
        return;
    }
    // The grouping is set before the entries are recomputed from the activities.
    fInvoice->SetGrouping(TZentavoInvoiceGrouping(cbGrouping->currentIndex()));
    fInvoice->ComputeInvoiceEntries(true);
    // The callback is optional; when it is unset, nothing is told of the rebuilt items.
    if (OnRequireUpdate)
        OnRequireUpdate();
}
