/*
 * Edits one client through eleven line edits and a rich-text information field with a toolbar.
 * Each user change restarts a counting timer. When the timer fires, Apply changes the client
 * number, copies the other fields into the client given through SetClient, and calls OnChanged.
 * ShowClient fills the fields under the updating flag and stops the timer, so loading never counts
 * as an edit. Client() and ApplyPending do the waiting work at once.
 */
#include "reports/clients/ZentavoClientEditor.h"

#include "controls/RichEditToolbar.h"
#include "controls/paint/DPIScaling.h"
#include "model/Clients.h"
#include "model/ModelChange.h"
#include "platform/core/CountingTimer.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

// A line edit with the given object name and placeholder hint.
QLineEdit* Edit(const char* Name, const QString& Hint, QWidget* Parent)
{
    auto* e = new QLineEdit(Parent);
    e->setObjectName(QString::fromLatin1(Name));
    e->setPlaceholderText(Hint);
    return e;
}

}  // namespace

TZTAVClientEditor::TZTAVClientEditor(QWidget* aOwner) : QFrame(aOwner)
{
    setObjectName(QStringLiteral("TZTAVClientEditor"));
    edName = Edit("edName", QStringLiteral("Name..."), this);
    edClientNumber = Edit("edClientNumber", QStringLiteral("Client number..."), this);
    edContact = Edit("edContact", QStringLiteral("Contact..."), this);
    edAddress = Edit("edAddress", QStringLiteral("Address..."), this);
    edPostal = Edit("edPostal", QStringLiteral("Postal code"), this);
    EdCity = Edit("EdCity", QStringLiteral("City"), this);
    edCountry = Edit("edCountry", QStringLiteral("State/country..."), this);
    edEmail = Edit("edEmail", QStringLiteral("Email address"), this);
    edTelephone1 = Edit("edTelephone1", QStringLiteral("Telephone 1"), this);
    edTelephone2 = Edit("edTelephone2", QStringLiteral("Telephone 2"), this);
    edTaxNumber = Edit("edTaxNumber", QStringLiteral("Client Tax or VAT Number"), this);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(ScaleDPI(8));
    grid->setVerticalSpacing(ScaleDPI(6));
    int row = 0;
    // The label is the buddy of the first widget, so its "&" shortcut focuses it. A single widget
    // spans columns 1 and 2, while a pair takes one column each.
    const auto addRow = [&](const QString& Caption, QWidget* First, QWidget* Second = nullptr) {
        auto* label = new QLabel(Caption, this);
        label->setBuddy(First);
        grid->addWidget(label, row, 0);
        if (Second) {
            grid->addWidget(First, row, 1);
            grid->addWidget(Second, row, 2);
        } else {
            grid->addWidget(First, row, 1, 1, 2);
        }
        ++row;
    };
    addRow(QStringLiteral("&Name"), edName);
    addRow(QStringLiteral("N&umber"), edClientNumber);
    addRow(QStringLiteral("&Contact"), edContact);
    addRow(QStringLiteral("&Address"), edAddress);
    addRow(QStringLiteral("&Postal code, city"), edPostal, EdCity);
    addRow(QStringLiteral("&State/country"), edCountry);
    addRow(QStringLiteral("&Email"), edEmail);
    addRow(QStringLiteral("&Telephone"), edTelephone1, edTelephone2);
    addRow(QStringLiteral("Ta&x/VAT number"), edTaxNumber);
    grid->setColumnStretch(1, 1);
    // With stretches 1 and 2, the second widget of a pair gets twice the extra width, as the city
    // and the second telephone do.
    grid->setColumnStretch(2, 2);

    lblInformation = new QLabel(QStringLiteral("Info:"), this);
    lblInformation->setObjectName(QStringLiteral("lblInformation"));
    mmInformation = new TRichEdit(this);
    mmInformation->setObjectName(QStringLiteral("mmInformation"));
    lblInformation->setBuddy(mmInformation);
    fToolbar = new TRichEditToolbar(this);
    fToolbar->setObjectName(QStringLiteral("fToolbar"));
    fToolbar->SetColor(clWhite);
    // The information is loaded and read through the toolbar's compressed string rather than
    // through the rich edit directly.
    fToolbar->SetEditor(mmInformation);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(ScaleDPI(12), ScaleDPI(12), ScaleDPI(12), ScaleDPI(12));
    column->setSpacing(ScaleDPI(6));
    column->addLayout(grid);
    column->addSpacing(ScaleDPI(6));
    column->addWidget(lblInformation);
    // the toolbar sits directly on the rich edit, as wide as it
    auto* info = new QVBoxLayout;
    info->setSpacing(0);
    info->addWidget(fToolbar);
    info->addWidget(mmInformation, 1);
    column->addLayout(info, 1);

    // textChanged also fires for setText, so ShowClient's loading reaches ClientOnChange and is
    // stopped there by the updating flag. A line edit missing from Edits() would never start the
    // timer.
    for (QLineEdit* e : Edits())
        connect(e, &QLineEdit::textChanged, this, [this] { ClientOnChange(); });
    mmInformation->OnChange = [this](QObject* Sender) { mmInformationChange(Sender); };

    // 50 ms ticks; the fifth applies (250 ms after the last change).
    Timer1 = new TCountingTimer(50, 5, [this] { Apply(); }, this);
}

TZTAVClientEditor::~TZTAVClientEditor()
{
    // Cleared so that a change the rich edit reports while being destroyed does not call into this
    // editor.
    mmInformation->OnChange = nullptr;
}

QList<QLineEdit*> TZTAVClientEditor::Edits() const
{
    return {edName,  edClientNumber, edContact,    edAddress,    edPostal,   EdCity,
            edCountry, edEmail,      edTelephone1, edTelephone2, edTaxNumber};
}

TZentavoClient* TZTAVClientEditor::Client()
{
    // This writes at once and stops the timer, but unlike Apply it does not call OnChanged.
    if (fClient) {
        Timer1->Stop();
        // The other fields are written even when the number change is refused; only fValid records
        // the refusal.
        fValid = fClient->ChangeClientNumber(edClientNumber->text());
        WriteFields(*fClient);
    }
    return fClient;
}

void TZTAVClientEditor::SetClient(TZentavoClient* Value)
{
    fClient = Value;
    ShowClient(Value);
}

void TZTAVClientEditor::ShowClient(const TZentavoClient* Value)
{
    // The previous updating state comes back when this scope ends, including through an early
    // exit.
    TClientEditorUpdating updating(this);
    // what waited belonged to the client shown before
    Timer1->Stop();
    // Reads a field through a getter member pointer, giving an empty string when Value is null.
    const auto text = [Value](const QString& (TZentavoClient::*Get)() const) {
        return Value ? (Value->*Get)() : QString();
    };
    edName->setText(text(&TZentavoClient::Name));
    edClientNumber->setText(text(&TZentavoClient::Number));
    edContact->setText(text(&TZentavoClient::Contact));
    edAddress->setText(text(&TZentavoClient::Address));
    edPostal->setText(text(&TZentavoClient::Postal));
    EdCity->setText(text(&TZentavoClient::City));
    edCountry->setText(text(&TZentavoClient::State));
    edEmail->setText(text(&TZentavoClient::Email));
    edTelephone1->setText(text(&TZentavoClient::Telephone1));
    edTelephone2->setText(text(&TZentavoClient::Telephone2));
    edTaxNumber->setText(text(&TZentavoClient::TaxNumber));
    fToolbar->SetCompressedString(text(&TZentavoClient::Information));
    // Freshly shown fields count as valid until an apply step tries the number.
    fValid = true;
}

void TZTAVClientEditor::WriteFields(TZentavoClient& Client) const
{
    Client.SetName(edName->text());
    Client.SetContact(edContact->text());
    Client.SetAddress(edAddress->text());
    Client.SetPostal(edPostal->text());
    Client.SetCity(EdCity->text());
    Client.SetState(edCountry->text());
    Client.SetEmail(edEmail->text());
    Client.SetTelephone1(edTelephone1->text());
    Client.SetTelephone2(edTelephone2->text());
    Client.SetTaxNumber(edTaxNumber->text());
    Client.SetInformation(fToolbar->CompressedString());
    // The client's fields are written here only: the data file hears of it.
    NotifyModelChange(csClient, caChanged, &Client);
}

void TZTAVClientEditor::ClientOnChange()
{
    // Ignores the programmatic setText calls made by ShowClient.
    if (fIsUpdating)
        return;
    // Starting again restarts the count, so each further keystroke postpones the apply step to 250
    // ms after it.
    Timer1->Start();
}

void TZTAVClientEditor::mmInformationChange(QObject* Sender)
{
    // loading a text is no edit: only typing in the edit or a toolbar action counts
    if (fIsUpdating || (Sender != fToolbar && !mmInformation->hasFocus()))
        return;
    Timer1->Start();
}

void TZTAVClientEditor::Timer1Timer(QObject* Sender)
{
    if (Sender) {
        // On the fifth tick the timer runs Apply itself, through the callback given in the
        // constructor.
        Timer1->Tick();
        return;
    }
    // Stopping first keeps a later tick from applying the same edit a second time.
    Timer1->Stop();
    Apply();
}

bool TZTAVClientEditor::ChangePending() const
{
    // The timer runs only between a counted change and its apply step.
    return Timer1->Enabled();
}

void TZTAVClientEditor::ApplyPending()
{
    if (ChangePending())
        Timer1Timer(nullptr);
}

void TZTAVClientEditor::Apply()
{
    if (fClient) {
        // When no client was given through SetClient, nothing is written here, and the host learns
        // of the edit only through OnChanged.
        fValid = fClient->ChangeClientNumber(edClientNumber->text());
        WriteFields(*fClient);
    }
    if (OnChanged)
        OnChanged();
}
