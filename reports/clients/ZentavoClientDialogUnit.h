#pragma once

#include <QDialog>

class QPushButton;
class TZTAVClientEditor;
class TZentavoClient;
class TZentavoClientList;

// "Add new client": the client editor on a new client with the next number.
class TClientDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TClientDialog(QWidget* Parent = nullptr);

    // Appends a client with the next number to the root's client list and lets the user fill
    // it in. Answers the client, or null (the client removed again) when cancelled.
    static TZentavoClient* NewClient(QWidget* Parent = nullptr);
    // The same on another list.
    static TZentavoClient* NewClient(TZentavoClientList& Clients, QWidget* Parent = nullptr);

    // Forward to the editor.
    TZentavoClient* Client();
    void SetClient(TZentavoClient* Value);

    TZTAVClientEditor* fEditor = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    void EditorChanged();
    void btnOkClick();
};
