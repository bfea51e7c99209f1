/*
 * Frames the client editor with an Ok/Cancel bar. NewClient appends a client to the list and shows
 * the dialog on it. On Ok it returns that client after any waiting edit is applied; on cancel it
 * removes the client again. Ok is enabled only while the editor's last apply step reported a valid
 * state.
 */
#include "reports/clients/ZentavoClientDialogUnit.h"

#include "controls/paint/DPIScaling.h"
#include "grid/GridDialogs.h"
#include "model/Clients.h"
#include "model/Zentavo.h"
#include "platform/Colors.h"
#include "reports/clients/ZentavoClientEditor.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

TClientDialog::TClientDialog(QWidget* Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("ClientDialog"));
    setWindowTitle(QStringLiteral("Add new client"));
    fEditor = new TZTAVClientEditor(this);
    fEditor->setObjectName(QStringLiteral("fEditor"));
    // The editor calls back after each apply step, and Ok follows its validity.
    fEditor->OnChanged = [this] { EditorChanged(); };

    auto* bar = new QFrame(this);
    bar->setObjectName(QStringLiteral("pnlBottom"));
    bar->setAutoFillBackground(true);
    QPalette pal = bar->palette();
    pal.setColor(QPalette::Window, ColorToQColor(0x3D3D4D));
    bar->setPalette(pal);
    auto* buttons = new QHBoxLayout(bar);
    buttons->setContentsMargins(ScaleDPI(8), ScaleDPI(6), ScaleDPI(8), ScaleDPI(6));
    buttons->addStretch(1);
    btnOk = new QPushButton(QStringLiteral("Ok"), bar);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), bar);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    connect(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(fEditor, 1);
    column->addWidget(bar);
    resize(ScaleDPI(660), ScaleDPI(560));
}

TZentavoClient* TClientDialog::Client()
{
    return fEditor->Client();
}

void TClientDialog::SetClient(TZentavoClient* Value)
{
    fEditor->SetClient(Value);
    // Showing a client resets the editor's validity to true, so Ok starts enabled.
    btnOk->setEnabled(true);
}

void TClientDialog::EditorChanged()
{
    btnOk->setEnabled(fEditor->Valid());
}

void TClientDialog::btnOkClick()
{
    // edits still waiting for their apply step count too; a refused number keeps the dialog open
    fEditor->ApplyPending();
    // ApplyPending may run the apply step, which sets the validity from the number change; when
    // the number is refused, the dialog stays open.
    if (fEditor->Valid())
        accept();
}

TZentavoClient* TClientDialog::NewClient(QWidget* Parent)
{
    return NewClient(*GetZentavo()->Clients(), Parent);
}

TZentavoClient* TClientDialog::NewClient(TZentavoClientList& Clients, QWidget* Parent)
{
    TClientDialog dialog(Parent);
    TZentavoClient* client = Clients.AddNew();
    dialog.SetClient(client);
    const bool ok = GridDialogs().Execute(dialog) == QDialog::Accepted;
    if (ok) {
        // btnOkClick has already applied what was waiting, so this call acts only if an edit is
        // still waiting.
        dialog.fEditor->ApplyPending();
        return client;
    }
    // The editor lets go of the client before it is deleted, so it holds no pointer to a removed
    // client.
    dialog.SetClient(nullptr);
    Clients.DeleteClient(client);
    return nullptr;
}
