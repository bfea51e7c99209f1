#pragma once

#include "platform/core/PostedCall.h"
#include "model/ModelChange.h"

#include "grid/GridStrings.h"
#include "model/Invoices.h"
#include "reports/invoices/InvoicesPageRules.h"

#include <QFrame>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QScrollArea;
class QToolButton;
class QWheelEvent;
class TCheckComboBox;
class TCountingTimer;
class TDateTimePickerEx;
class TFilterPanel;
class TFloatGrid;
class TInvoiceReportFrame;
class TPrintPreviewFrame;
class TSComboBox;
class TTransparentButton;
class TTreeFilerNode;
class TZentavoClient;

// The invoices page: the filtered invoice list on the left, the selected invoice on the right
// (header fields, the copies of its activities and its entries with totals), its status
// workflow, the invoice dialogs, the overview report and the print preview.
class TZTAVInvoicesFrame : public QFrame
{
    Q_OBJECT
public:
    explicit TZTAVInvoicesFrame(QWidget* aOwner = nullptr);
    ~TZTAVInvoicesFrame() override;

    // Prepares and fills the page; the main window calls it each time the page is shown.
    void Initialize();
    // The list column takes the main window's navigation width.
    void SetNavigationWidth(int Width);
    void FillInvoiceList();
    void InvoiceToGUI(TZentavoInvoice* aInvoice, bool ItemsOnly);
    // Selects the invoice with that number now when it is listed, else at the next list fill.
    void SelectInvoice(const QString& aInvoiceNumber);
    // Over the list the list takes the focus; over the invoice area the area scrolls two steps
    // per notch and Handled becomes True.
    void HandleMouseWheel(QWheelEvent* Msg, bool& Handled);
    // Writes the invoice's render data into Node (replacing what it held).
    void FillRenderData(TZentavoInvoice* Invoice, TTreeFilerNode* Node);

    // The invoice of the chosen row (the list's current row, always drawn selected), null when
    // none is chosen.
    TZentavoInvoice* Active() const;

    // A model change: rows of invoices about to be freed let go of them at once (the invoice
    // shown is chosen again by its number); the list is filled again from the model afterwards,
    // once the page shows and not while the user edits the invoice shown.
    void ModelChange(const TZentavoModelChange& Change);
    // The posted part of it (tests call it to skip the event loop).
    void RefillFromModel();
    bool RefillPending() const { return fRefill.Pending(); }

    // Fired after every change the user makes to an invoice.
    std::function<void()> OnInvoiceChanged;
    // Runs the new-client dialog: the new client, or null when cancelled (tests replace it).
    std::function<TZentavoClient*(QWidget* Parent)> OnNewClient;

    // The template chosen in the print preview, passed back to it on every update.
    QString fTemplateDLL;
    bool fActivitiesCollapsed = false;

    // ---- handlers -----------------------------------------------------------------------------
    void InvoiceChanged(QObject* Sender);
    void cbStatusChange();
    void cbClientChange();
    void cbIncludeActivityPricesClick();
    void mmExtraChange();
    void lbInvoicesClick();
    void btnAddInvoiceClick();
    void btnDeleteInvoiceClick();
    void btnAddEntryClick();
    void btnDeleteEntryClick();
    void btnAddActivitiesClick();
    void btnDeleteActivitiesClick();
    void btnPreviewClick();
    void btnProjectMenuClick();
    void JvTransparentButton1Click();
    void AeroPanel2DblClick();
    void imPDFFileNameClick();
    void Label4Click();
    void clbFilterStatusChange();
    void tmFilterTimer();
    void FilterLabelClick();
    void btnFilterToggleClick();
    void Panel1Resize();
    void pnlNavigationResize();

    // The filter the controls describe.
    TInvoiceListFilter CurrentFilter() const;
    TPrintPreviewFrame* PrintPreview() const { return fPrintPreview; }
    TInvoiceReportFrame* InvoiceReport() const { return fInvoiceReport; }
    const TGridStrings& Tasks() const { return fTasks; }

    // ---- controls -----------------------------------------------------------------------------
    QLabel* pnActiveProjects = nullptr;
    QListWidget* lbInvoices = nullptr;
    QWidget* AeroPanel2 = nullptr;
    TTransparentButton* btnAddInvoice = nullptr;
    TTransparentButton* btnDeleteInvoice = nullptr;
    TTransparentButton* JvTransparentButton1 = nullptr;
    TFilterPanel* pnlFilters = nullptr;
    QFrame* pnlFilterHeader = nullptr;
    QToolButton* btnFilterToggle = nullptr;
    QLabel* FilterLabel = nullptr;
    QWidget* pnlFilterInternal = nullptr;
    TCheckComboBox* clbFilterStatus = nullptr;
    QLineEdit* edFilterText = nullptr;
    TDateTimePickerEx* dtFrom = nullptr;
    TDateTimePickerEx* dtToDate = nullptr;
    QCheckBox* cbFilterOlderYear = nullptr;
    QCheckBox* cbFilterClients = nullptr;
    TCountingTimer* tmFilter = nullptr;

    QScrollArea* ScrollBox1 = nullptr;
    QWidget* Panel1 = nullptr;
    QWidget* pnlInvoiceHeader = nullptr;
    QLineEdit* edNumber = nullptr;
    QLineEdit* edDescription = nullptr;
    TDateTimePickerEx* dtDate = nullptr;
    TSComboBox* cbClient = nullptr;
    TSComboBox* cbStatus = nullptr;
    TSComboBox* cbInvoiceKind = nullptr;
    QToolButton* btnProjectMenu = nullptr;
    QPlainTextEdit* mmExtra = nullptr;
    QLabel* imPDFFileName = nullptr;
    QLabel* lbPDFFileName = nullptr;
    QLabel* Label4 = nullptr;
    QToolButton* btnCollapseActivities = nullptr;
    TFloatGrid* fgActivities = nullptr;
    QWidget* pnlActivitiesFooter = nullptr;
    TTransparentButton* btnAddActivities = nullptr;
    TTransparentButton* btnDeleteActivities = nullptr;
    QLabel* lbTotalHoursCaption = nullptr;
    QLabel* lbTotalHours = nullptr;
    QLabel* lbTotalCaption = nullptr;
    QLabel* lbTotalAmount = nullptr;
    QLabel* Label3 = nullptr;
    TFloatGrid* fgInvoiceItems = nullptr;
    QWidget* pnlItemsFooter = nullptr;
    TTransparentButton* btnAddEntry = nullptr;
    TTransparentButton* btnDeleteEntry = nullptr;
    QLabel* lbExclCaption = nullptr;
    QLabel* lbVATCaption = nullptr;
    QLabel* lbInclCaption = nullptr;
    QLabel* lbTotalExclVAT = nullptr;
    QLabel* lbTotalVAT = nullptr;
    QLabel* lbTotalIncVAT = nullptr;
    QFrame* lbRule = nullptr;
    QWidget* AeroPanel1 = nullptr;
    TTransparentButton* btnPreview = nullptr;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void showEvent(QShowEvent* Event) override;

private:
    void BuildLeft(QWidget* Parent);
    void BuildInvoicePanel();
    void BuildTables();
    void LoadFilterSettings();
    void ShowInvoiceTotals();
    void FillActivities(TZentavoInvoice* Invoice);
    void UpdateEditState();
    void FillTaskAndClientLists();
    void PreviewFieldChanged();
    void RefreshPreview(TZentavoInvoice* Invoice);
    void ShowPDFLink(const QString& FileName);
    void SetStatusIndex(int Index);
    void ChooseClientRow(const QString& Number);
    QString ClientRowNumber(int Row) const;
    void ItemCellChanged(TZentavoInvoice* Invoice);
    // The height the header fields take at that width.
    int HeaderHeight(int Width) const;
    void UpdateListRow(TZentavoInvoice* Invoice);
    void SelectRow(int Row);
    // Rows kept though the filter hides them go, unless chosen.
    void DropFilteredOutRows();
    int RowOf(const TZentavoInvoice* Invoice) const;
    void ApplyStatus(TZentavoInvoice* Invoice, TZentavoInvoiceStatus NewStatus);

    bool fUpdating = false;
    TGridStrings fTasks;
    TPrintPreviewFrame* fPrintPreview = nullptr;
    TInvoiceReportFrame* fInvoiceReport = nullptr;
    QString fInitSelectInvoice;
    QWidget* fInvoiceArea = nullptr;
    QWidget* fMainArea = nullptr;
    QWidget* fNavigation = nullptr;
    TZentavoModelNotifier::TSubscription fSubscription;
    TCoalescedCall fRefill{this, [this] { RefillFromModel(); }};
    bool fModelStale = false;
    // The user changed the filter since the list was last filled.
    bool fFilterChanged = false;
    bool fRowsDropped = false;
    // A mouse button is down on the invoice list.
    bool fListPressed = false;
};
