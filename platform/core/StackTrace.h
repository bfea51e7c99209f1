#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Call stacks of the running program, for the crash report.

// The return addresses of the caller's stack, innermost first, without this function's frame
// and Skip more. At most MaxFrames.
QList<quintptr> CaptureStack(int Skip = 0, int MaxFrames = 64);

// One frame, resolved through the dynamic linker's symbol tables.
struct TStackFrameInfo
{
    quintptr Address = 0;
    QString Module;   // the file of the module holding the address
    QString Symbol;   // demangled; "" when the module does not export it
    quintptr Offset = 0;  // from the symbol, else from the module's base
};
TStackFrameInfo ResolveStackFrame(quintptr Address);
// "[ADDRESS] module  symbol + 0xOFFSET" per frame.
QStringList FormatStack(const QList<quintptr>& Stack);
// The first frame that is not an exception's constructor: where the exception was raised; 0 for
// an empty stack.
quintptr RaisingFrame(const QList<quintptr>& Stack);
// The demangled form of a type or symbol name; the name itself when it is not mangled.
QString DemangledName(const char* Name);
