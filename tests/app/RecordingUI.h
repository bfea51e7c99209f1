/*
 * Stands in for the data file's user interface in tests: messages, log lines and recovery
 * questions are collected, recovery gets a preset answer, and ending the program is only counted.
 */
#pragma once

#include "app/datafile/DataFile.h"

#include <QStringList>

// Answers the data file's questions without a user and records what it was told.
class TRecordingUI : public TDataFileUI
{
public:
    QStringList Messages, LogLines, RecoveryQuestions;
    int Terminated = 0;
    // The answer to every recovery question; a test sets it before the question is due.
    TDataFileAnswer RecoveryAnswer = dfaIgnore;
    TDataFileAnswer AskRecovery(const QString& Text) override
    {
        RecoveryQuestions << Text;
        return RecoveryAnswer;
    }
    TDataFileAnswer AskMissing(const QString&) override { return dfaIgnore; }
    void ShowMessage(const QString& Text) override { Messages << Text; }
    QString LocateFile(const QString&, const QString&) override { return QString(); }
    void ProcessMessages(int) override {}
    // Counted, not carried out, so a test can check that nothing asked the program to end.
    void Terminate() override { ++Terminated; }
    void Log(const QString& Text) override { LogLines << Text; }
};
