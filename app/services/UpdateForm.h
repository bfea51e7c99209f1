#pragma once

#include "app/services/Update.h"

#include <QDialog>
#include <QStringList>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QToolButton;
class TAeroButton;
class TAeroPanel;
class TKelvoRollUp;

// The three header lines of the update dialog for the check's result.
QStringList UpdateDialogLines(const TUpdate& Update);
// The details memo: versions, release status, change info and the change text.
QStringList UpdateMemoLines(const TUpdate& Update);
// The progress bar's caption at Progress per mille ("50% completed." at 505).
QString UpdateProgressCaption(int Progress);
// The message text with every "\n" (two characters) as a line break.
QString UpdateMessageText(const QString& Text);

// The update dialog: the result lines in a collapsible header, "Install update", "Info" and
// "Close", the details with the download link, an optional support message, and a progress bar
// with an abort button while the installer downloads. On Linux nothing downloaded is run: the
// installer is saved in the private update folder and its folder shown.
class TUpdateForm : public QDialog
{
    Q_OBJECT
public:
    TUpdateForm(TUpdate& Update, QWidget* Parent = nullptr);

    // Fills and shows the dialog modally, or installs at once with uoDownload (Accepted when it
    // succeeded). The update's result step calls it.
    static int Execute(TUpdate& Update, TUpdateOptions Options);

    // Downloads the installer; true when it was saved.
    bool Install(TUpdateOptions Options);
    // The download's progress handler (Sender: this dialog).
    void DownloadProgress(int Progress, const QString& Status, bool& Aborted);
    void PressAbort() { fAbortPressed = true; }

    bool DetailsOpen() const;
    void SetDetailsOpen(bool Value);
    QString LineText(int Index) const;
    QString MemoText() const;
    QString ProgressText() const;
    bool ProgressVisible() const;
    QString SupportAddress() const { return fSupportURL; }
    QString DownloadAddress() const { return fDownloadURL; }
    bool MessageVisible() const;
    QString MessageText() const;
    TAeroButton* InstallButton() const { return btnInstall; }
    TAeroButton* CloseButton() const { return btnClose; }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void Fill();
    void OpenAddress(const QString& URL);

    TUpdate& fUpdate;
    QWidget* pnlHeader = nullptr;
    TKelvoRollUp* ruHeader = nullptr;
    QLabel* lblLines[3] = {};
    QPlainTextEdit* mmDetails = nullptr;
    QLabel* lblDownload = nullptr;
    QWidget* pnlMessage = nullptr;
    QLabel* lblMessageCaption = nullptr;
    QLabel* lblMessage = nullptr;
    QLabel* lblMessageLink = nullptr;
    TAeroButton* btnInstall = nullptr;
    TAeroButton* btnInfo = nullptr;
    TAeroButton* btnClose = nullptr;
    TAeroPanel* pnlProgress = nullptr;
    QProgressBar* pbProgress = nullptr;
    QToolButton* btnAbort = nullptr;
    QString fSupportURL;
    QString fDownloadURL;
    bool fAbortPressed = false;
};
