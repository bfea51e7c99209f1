#pragma once

#include "platform/core/StackTrace.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <exception>

// Base of every exception the program raises: a message text, shown to the user as it is, and
// the stack where it was made, for the crash report.
class Exception : public std::exception
{
public:
    explicit Exception(QString message)
        : fMessage(std::move(message)), fUtf8(fMessage.toUtf8()), fStack(CaptureStack()),
          fStackTime(QDateTime::currentMSecsSinceEpoch())
    {
    }
    ~Exception() override = default;

    const QString& Message() const noexcept { return fMessage; }
    const char* what() const noexcept override { return fUtf8.constData(); }
    const QList<quintptr>& StackList() const noexcept { return fStack; }
    qint64 StackTime() const noexcept { return fStackTime; }

private:
    QString fMessage;
    QByteArray fUtf8;
    QList<quintptr> fStack;
    qint64 fStackTime = 0;
};

// The platform's list-index error ("List index out of bounds (%d)").
class EListError : public Exception
{
public:
    using Exception::Exception;
};

// Text that is not a valid number, date or time.
class EConvertError : public Exception
{
public:
    using Exception::Exception;
};

// A file-system operation that failed (a folder that cannot be created).
class EInOutError : public Exception
{
public:
    using Exception::Exception;
};

// A broken precondition of the caller ("Add to cloud id must be zero"); the classic Assert.
class EAssertionFailed : public Exception
{
public:
    using Exception::Exception;
};

// Malformed structured input (the reader of the XML form raises it: "%s on line %d").
class EParserError : public Exception
{
public:
    using Exception::Exception;
};
