#pragma once

#include "grid/GridDialogs.h"

#include <QDialog>

#include <functional>
#include <vector>

// Answers the grid's questions from a script and records what was asked; installed for the
// lifetime of the object.
struct TFakeGridDialogs : TGridDialogs
{
    TAnswer Answer = gaYes;
    bool InputOk = true;
    QString InputValue;
    bool FileOk = true;
    QString FileName;
    QString OfferedFileName;  // the name the last save dialog offered
    int FilterIndex = 0;
    std::function<int(QDialog&)> OnExecute;
    std::vector<QString> Asked;  // question, message and prompt texts in order
    std::vector<TAnswer> Defaults;  // default buttons of the Yes/No questions

    TFakeGridDialogs() { fPrevious = SetGridDialogs(this); }
    ~TFakeGridDialogs() override { SetGridDialogs(fPrevious); }

    TAnswer AskYesNoCancel(QWidget*, const QString& Text) override
    {
        Asked.push_back(Text);
        return Answer;
    }
    TAnswer AskYesNo(QWidget*, const QString& Text, TAnswer Default) override
    {
        Asked.push_back(Text);
        Defaults.push_back(Default);
        return Answer == gaCancel ? gaNo : Answer;
    }
    void ShowMessage(QWidget*, const QString& Text) override { Asked.push_back(Text); }
    void ShowWarning(QWidget*, const QString& Text) override { Asked.push_back(Text); }
    bool InputQuery(QWidget*, const QString& Caption, const QString& Prompt, QString& Value) override
    {
        Asked.push_back(Caption + "|" + Prompt + "|" + Value);
        if (InputOk)
            Value = InputValue;
        return InputOk;
    }
    bool SaveFileName(QWidget*, const QString& Title, const QStringList& Filters, QString& Name,
                      int& Index) override
    {
        Asked.push_back(Title + "|" + Filters.join(";;"));
        OfferedFileName = Name;
        Name = FileName;
        Index = FilterIndex;
        return FileOk;
    }
    using TGridDialogs::OpenFileName;
    bool OpenFileName(QWidget*, const QString& Title, const QStringList& Filters, QString& Name) override
    {
        Asked.push_back(Filters.isEmpty() ? Title : Title + "|" + Filters.join(";;"));
        Name = FileName;
        return FileOk;
    }
    int Execute(QDialog& Dialog) override { return OnExecute ? OnExecute(Dialog) : QDialog::Rejected; }

private:
    TGridDialogs* fPrevious = nullptr;
};

// Dialogs whose progress window answers Cancel at step CancelAt (counted in Steps from 1), and
// never shows.
struct TCancellingGridDialogs : TFakeGridDialogs
{
    int CancelAt = -1;
    int Steps = 0;
    struct TProgress : TGridProgress
    {
        TCancellingGridDialogs* Owner;
        explicit TProgress(TCancellingGridDialogs* o) : Owner(o) {}
        bool Step(qint64, qint64) override { return ++Owner->Steps != Owner->CancelAt; }
        void Hide() override {}
        bool Shown() const override { return false; }
    };
    std::unique_ptr<TGridProgress> Progress(QWidget*, const QString&, const QString&, int) override
    {
        return std::make_unique<TProgress>(this);
    }
};
