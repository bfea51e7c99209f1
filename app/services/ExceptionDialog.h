#pragma once

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QStringList>

#include <exception>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTimer;

// The application object: an exception that escapes an event handler goes to the crash reporter
// instead of ending the program.
class TZentavoApplication : public QApplication
{
public:
    using QApplication::QApplication;
    bool notify(QObject* Receiver, QEvent* Event) override;
};

// The crash reporter: the message and a detailed report, written to the log; closes itself after
// 31 seconds unless the user touches it; can send the short report to the bug-report page.
class TExceptionDialog : public QDialog
{
    Q_OBJECT
public:
    // Becomes the handler of unhandled exceptions (application, worker threads, terminate).
    static void Install();
    static void Uninstall();

    static void ExceptionHandler(std::exception_ptr E);
    static void ExceptionThreadHandler(std::exception_ptr E, const QString& Thread);
    // Shows one report, modally; nothing while a report is shown.
    static void ShowException(std::exception_ptr E, const QString& Thread);
    // The dialog while it exists.
    static TExceptionDialog* Current();

    QString ReportAsText() const;
    void CopyReportToClipboard();

    // One countdown step (the timer's, every second).
    void Timer1Timer();
    int CountdownLeft() const { return fTag; }
    bool CountdownRunning() const;
    bool DetailsVisible() const { return FDetailsVisible; }
    bool ReportBuilt() const { return fReportBuilt; }
    const QStringList& ShortDetails() const { return fShortDetails; }

    QLabel* Label1 = nullptr;
    QPlainTextEdit* TextLabel = nullptr;
    QLabel* lbClose = nullptr;
    QPushButton* OkBtn = nullptr;
    QPushButton* DetailsBtn = nullptr;
    QPushButton* SendBtn = nullptr;
    QPlainTextEdit* DetailsMemo = nullptr;
    QTimer* Timer1 = nullptr;

protected:
    void showEvent(QShowEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;

private:
    explicit TExceptionDialog(QWidget* Parent = nullptr);

    void CreateDetails(std::exception_ptr E, const QString& Thread);
    void BuildReport();
    void SetDetailsVisible(bool Visible);
    void StopCountdown();
    void DetailsBtnClick();
    void SendBtnClick();
    int NonDetailsHeight() const;

    QStringList fShortDetails;
    bool FDetailsVisible = true;
    bool FIsMainThead = true;
    QPointer<QWidget> FLastActiveControl;
    int FNonDetailsHeight = 0;
    int FFullHeight = 0;
    int fTag = 31;
    bool fReportBuilt = false;
    bool fBuildQueued = false;
    QStringList fStackLines;
};

// A text of the reporter: the text table's entry, else the English text.
QString GetReportText(int Number);
