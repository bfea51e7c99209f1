#pragma once

#include "model/Invoices.h"
#include "reports/clients/ClientFilter.h"

#include <QFrame>

#include <array>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class TCountingTimer;
class TZTAVClientEditor;
class TZentavoClient;
class TZentavoClientList;

// What deleting a client touches: the invoices naming it by status, the projects naming it.
struct TClientDeleteEffects
{
    std::array<int, isRejected + 1> Invoices{};
    int Projects = 0;
};
TClientDeleteEffects ClientDeleteEffects(const TZentavo& Root, const QString& Number);
// The question before a client is deleted: "Delete client %s?" and what becomes of the Draft and
// Submitted invoices and the projects that name it.
QString DeleteClientQuestion(const QString& Name, const TClientDeleteEffects& Effects);
// The message of a delete the model refuses, with the Approved, Paid and Rejected invoices that
// keep the client.
QString DeleteClientRefusal(const TClientDeleteEffects& Effects);

// The "Clients" page: the root's clients with a text filter, the selected one in the client
// editor, adding, deleting, importing and exporting.
class TZTAVClientsFrame : public QFrame
{
    Q_OBJECT
public:
    explicit TZTAVClientsFrame(QWidget* aOwner = nullptr);

    // Each time the page is shown.
    void Initialize();
    void UpdateClientList();
    // Shows a client in the editor; null hides the editor.
    void ClientToGUI(TZentavoClient* aClient);
    // The editor's apply step: writes its fields into the client it shows.
    void ClientChanged();
    // The client of the selected row, null when none.
    TZentavoClient* Active() const;

    void lbClientsClick();
    void edFilterTextChange();
    void tmFilterTimer();
    void btnAddInvoiceClick();
    void btnDeleteInvoiceClick();
    void btnImportClick();
    void btnExportClick();

    QLabel* lblHeader = nullptr;
    QListWidget* lbClients = nullptr;
    QLabel* lblFilter = nullptr;
    QLineEdit* edFilterText = nullptr;
    TCountingTimer* tmFilter = nullptr;
    QPushButton* btnAddInvoice = nullptr;
    QPushButton* btnDeleteInvoice = nullptr;
    QPushButton* btnImport = nullptr;
    QPushButton* btnExport = nullptr;
    TZTAVClientEditor* fClientEdit = nullptr;

protected:
    void hideEvent(QHideEvent* Event) override;

private:
    TZentavoClientList* Clients() const;
    // Applies an edit still waiting in the editor to the client it belongs to.
    void ApplyPendingEdit();
    int RowOf(const TZentavoClient* Client) const;
    void AddRow(TZentavoClient* Client);
    void SelectRow(int Row);

    // The client whose fields the editor shows; edits go to it, whatever the selection.
    TZentavoClient* fEditing = nullptr;
    TClientFilter fFilter;
};
