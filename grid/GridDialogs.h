#pragma once

#include <QString>
#include <QStringList>

#include <QtGlobal>

#include <memory>

class QDialog;
class QWidget;

// The progress of a long piece of work. Nothing shows while the work is quick: the window
// appears at the first step after the delay has passed, and never once it was hidden or the
// object is gone (no timer of its own can bring it back over a message that follows).
class TGridProgress
{
public:
    virtual ~TGridProgress() = default;
    // Done out of Total; false once the user has cancelled.
    virtual bool Step(qint64 Done, qint64 Total) = 0;
    // Takes the window down for good.
    virtual void Hide() = 0;
    virtual bool Shown() const = 0;
};

// The questions, messages and file choices of the grid's commands. They go through one
// replaceable object so that hosts and tests can answer them without a user.
class TGridDialogs
{
public:
    enum TAnswer : int { gaYes, gaNo, gaCancel };

    virtual ~TGridDialogs() = default;

    virtual TAnswer AskYesNoCancel(QWidget* Parent, const QString& Text);
    // A confirmation with Yes and No: gaYes or gaNo; Default is the button Enter presses.
    virtual TAnswer AskYesNo(QWidget* Parent, const QString& Text, TAnswer Default = gaYes);
    // A confirmation with OK and Cancel: gaYes for OK, else gaCancel.
    virtual TAnswer AskOkCancel(QWidget* Parent, const QString& Text);
    virtual void ShowMessage(QWidget* Parent, const QString& Text);
    // The same with a warning icon: something was refused.
    virtual void ShowWarning(QWidget* Parent, const QString& Text);
    // False when the user cancels; Value holds the proposal on entry and the answer on return.
    virtual bool InputQuery(QWidget* Parent, const QString& Caption, const QString& Prompt, QString& Value);
    // The same with the typed text hidden (passwords).
    virtual bool InputMasked(QWidget* Parent, const QString& Caption, const QString& Prompt, QString& Value);
    // One dialog with a labelled edit per prompt; Values holds the proposals on entry and the
    // answers on return (as many as there are prompts).
    virtual bool InputQueryFields(QWidget* Parent, const QString& Caption, const QStringList& Prompts,
                                  QStringList& Values);
    // Filters are Qt filter texts; FilterIndex is 0-based and tells the chosen filter on return.
    virtual bool SaveFileName(QWidget* Parent, const QString& Title, const QStringList& Filters, QString& FileName,
                              int& FilterIndex);
    virtual bool OpenFileName(QWidget* Parent, const QString& Title, QString& FileName);
    // With Qt filter texts; the plain form calls this with none.
    virtual bool OpenFileName(QWidget* Parent, const QString& Title, const QStringList& Filters, QString& FileName);
    // A folder; Folder holds the start on entry and the choice on return.
    virtual bool SelectFolder(QWidget* Parent, const QString& Title, QString& Folder);
    // Runs a modal dialog and answers its result code.
    virtual int Execute(QDialog& Dialog);
    // Progress with a Cancel button, shown once the work has taken DelayMs; while it shows, the
    // program's other windows wait.
    virtual std::unique_ptr<TGridProgress> Progress(QWidget* Parent, const QString& Caption, const QString& Text,
                                                    int DelayMs);
};

// Opens an address, or a local file, in the web browser (a login goes along where the browser
// takes one). When no browser could open it, says so with the address, which the user can then
// copy; the login is never shown. True when a browser took it.
bool BrowseURLOrTell(QWidget* Parent, const QString& URL, bool NewWindow, const QString& Login = QString());

// The installed dialogs (the interactive ones unless replaced).
TGridDialogs& GridDialogs();
// Installs Dialogs (not owned; nullptr restores the interactive ones) and answers the previous.
TGridDialogs* SetGridDialogs(TGridDialogs* Dialogs);
