#pragma once

#include "cloud/rest/RestQueue.h"

#include <QDialog>

class QLabel;
class TVistaProBar;
class QWidget;

// "Please wait...": shown while a blocking cloud call takes longer than three seconds. Nested
// waits share it; it stays up until the outermost one ends.
class TZTAVWaitDialog : public QDialog
{
    Q_OBJECT

public:
    explicit TZTAVWaitDialog(QWidget* Parent = nullptr);

    // Shows the dialog modally from the event loop (a queued call), not from the caller's stack.
    void AsyncShowModal();
    int Tag() const { return fTag; }
    void SetTag(int Value) { fTag = Value; }
    QLabel* Label() const { return fLabel; }
    TVistaProBar* Bar() const { return fBar; }

protected:
    void showEvent(QShowEvent* Event) override;

private:
    void ShowModal();

    QLabel* fLabel;
    TVistaProBar* fBar;
    int fTag = 0;
};

// The window the dialog is centred on and disables while it is shown.
void SetWaitDialogMainWindow(QWidget* Window);
// Counted show and hide; the dialog is created on first use.
void ShowWaitDialog();
void HideWaitDialog();
TZTAVWaitDialog* WaitDialog();
// Frees the dialog at the program's end.
void FreeWaitDialog();

// The wait of blocking cloud calls in the program: hourglass cursor and the dialog above.
class TZTAVRestWaitUI : public TRestWaitUI
{
public:
    void SetHourglass() override;
    void RestoreCursor() override;
    void ShowWaitDialog() override;
    void HideWaitDialog() override;

private:
    int fPushed = 0;
};
