#pragma once

#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

#include <exception>

class QWidget;

// What the crash reporter says about an exception, without widgets.

// Set once at start-up.
struct TCrashReportSettings
{
    QString LogFile;        // "" writes no log
    QString Title;          // "Zentavo Error Report"
    QString ReportAddress;  // the bug-report page with "?detail-report=%s"
};
TCrashReportSettings& CrashReportSettings();

struct TExceptionInfo
{
    QString Message;
    QString ClassName;
    quintptr Address = 0;        // where it was raised; 0 when unknown
    QList<quintptr> Stack;       // empty for exceptions that are not ours
    qint64 StackTime = 0;        // ms since the epoch
};
TExceptionInfo DescribeException(std::exception_ptr Error);

// The message as the dialog shows it: "." added when it does not end with one.
QString MessageWithFullStop(const QString& Message);
QString SeparatorLine();
// Message, class, thread or address, version, separator.
QStringList ReportHeaderLines(const TExceptionInfo& Info, const QString& Thread, const QString& Version);
// "Stack list, generated ..." with the frames and a separator; nothing without a stack.
QStringList ReportStackLines(const TExceptionInfo& Info);
// System, processor, memory and display, then a separator.
QStringList ReportSystemLines(QSize Screen, int BitsPerPixel);
// "List of loaded modules:" sorted by base address, then a separator.
QStringList ReportModuleLines();
// "Active Controls hierarchy:" from Control up, then a separator; nothing without a control.
QStringList ReportControlLines(const QWidget* Control);

// The bug-report address with the short report as the "detail-report" value: percent-encoded,
// cut at a line end so that the report stays within 16 KB.
QString ReportSendAddress(const QString& AddressFormat, const QStringList& ShortDetails);
// Appends Text and a line break to the log, creating it when missing.
bool AppendReportToLog(const QString& LogFile, const QString& Text);
// Written by the terminate handler: the reason, without a dialog.
void LogTermination(const QString& Reason);
