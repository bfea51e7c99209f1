#pragma once

#include <QFrame>

#include <functional>

class QLabel;
class QLineEdit;
class TCountingTimer;
class TRichEdit;
class TRichEditToolbar;
class TZentavoClient;

// The edit fields of one client. Edits are applied 250 ms after the last change: into the
// client given through SetClient (the new-client dialog), or only announced through OnChanged
// for a host that writes them itself (the clients page).
class TZTAVClientEditor : public QFrame
{
    Q_OBJECT
public:
    explicit TZTAVClientEditor(QWidget* aOwner = nullptr);
    ~TZTAVClientEditor() override;

    // The client written to, after copying every field into it (null when none).
    TZentavoClient* Client();
    // Makes Value the client written to and fills the fields from it (empties them for null).
    void SetClient(TZentavoClient* Value);
    // Fills the fields from Value without writing to it later.
    void ShowClient(const TZentavoClient* Value);

    // Copies every field except the number into Client (the information compressed).
    void WriteFields(TZentavoClient& Client) const;

    // The apply step: Sender null runs it at once (stopping the timer), a timer tick counts
    // towards the fifth.
    void Timer1Timer(QObject* Sender);
    // True while an edit waits for its apply step.
    bool ChangePending() const;
    // Runs a waiting apply step now; nothing happens without one.
    void ApplyPending();

    bool Valid() const { return fValid; }
    bool IsUpdating() const { return fIsUpdating; }
    void SetUpdating(bool Value) { fIsUpdating = Value; }

    // After every apply step.
    std::function<void()> OnChanged;

    QLineEdit* edName = nullptr;
    QLineEdit* edClientNumber = nullptr;
    QLineEdit* edContact = nullptr;
    QLineEdit* edAddress = nullptr;
    QLineEdit* edPostal = nullptr;
    QLineEdit* EdCity = nullptr;
    QLineEdit* edCountry = nullptr;
    QLineEdit* edEmail = nullptr;
    QLineEdit* edTelephone1 = nullptr;
    QLineEdit* edTelephone2 = nullptr;
    QLineEdit* edTaxNumber = nullptr;
    QLabel* lblInformation = nullptr;
    TRichEdit* mmInformation = nullptr;
    TRichEditToolbar* fToolbar = nullptr;
    TCountingTimer* Timer1 = nullptr;

private:
    void ClientOnChange();
    void mmInformationChange(QObject* Sender);
    void Apply();
    QList<QLineEdit*> Edits() const;

    TZentavoClient* fClient = nullptr;
    bool fValid = true;
    bool fIsUpdating = false;
};

// Sets the editor's updating flag for a scope, restoring the previous state.
class TClientEditorUpdating
{
public:
    explicit TClientEditorUpdating(TZTAVClientEditor* Editor) : fEditor(Editor), fWas(Editor->IsUpdating())
    {
        fEditor->SetUpdating(true);
    }
    ~TClientEditorUpdating() { fEditor->SetUpdating(fWas); }
    TClientEditorUpdating(const TClientEditorUpdating&) = delete;
    TClientEditorUpdating& operator=(const TClientEditorUpdating&) = delete;

private:
    TZTAVClientEditor* fEditor;
    bool fWas;
};
