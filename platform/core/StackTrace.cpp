/*
 * Captures the caller's return addresses with backtrace and turns them into report text.
 * CaptureStack produces the address list that FormatStack and RaisingFrame take. Both resolve each
 * address again through ResolveStackFrame, which asks dladdr for the module and nearest symbol and
 * demangles the symbol with DemangledName. No state is kept between calls.
 */
#include "platform/core/StackTrace.h"

#include <QFileInfo>

#include <cxxabi.h>
#include <cstdlib>
#include <dlfcn.h>
#include <execinfo.h>
#include <vector>

QList<quintptr> CaptureStack(int Skip, int MaxFrames)
{
    // A MaxFrames of zero or below still asks for one frame; more than 256 is cut to 256.
    MaxFrames = qBound(1, MaxFrames, 256);
    // One extra slot holds this function's own frame, which the loop skips along with Skip more.
    // For example, Skip 2 and MaxFrames 64 give 67 slots, and frames 3 to 66 are returned: 64
    // addresses.
    std::vector<void*> frames(size_t(MaxFrames + Skip + 1));
    const int count = backtrace(frames.data(), int(frames.size()));
    QList<quintptr> out;
    for (int i = Skip + 1; i < count && out.size() < MaxFrames; ++i)
        out << reinterpret_cast<quintptr>(frames[size_t(i)]);
    return out;
}

QString DemangledName(const char* Name)
{
    if (!Name || !*Name)
        return {};
    int status = 0;
    // The result buffer is allocated by the runtime with malloc. A nonzero status, as for a plain
    // name that is not mangled, falls back to the name as given.
    char* demangled = abi::__cxa_demangle(Name, nullptr, nullptr, &status);
    if (status != 0 || !demangled)
        return QString::fromUtf8(Name);
    const QString result = QString::fromUtf8(demangled);
    // Freed only after the text has been copied into the QString.
    std::free(demangled);
    return result;
}

TStackFrameInfo ResolveStackFrame(quintptr Address)
{
    TStackFrameInfo info;
    info.Address = Address;
    Dl_info dl{};
    // A return address points after the call; one byte back stays inside the calling function.
    if (Address == 0 || dladdr(reinterpret_cast<void*>(Address - 1), &dl) == 0)
        return info;
    info.Module = QString::fromLocal8Bit(dl.dli_fname ? dl.dli_fname : "");
    // dladdr can find the module but no symbol for the address; the offset is then measured from
    // the module's load base instead.
    if (dl.dli_sname && dl.dli_saddr) {
        info.Symbol = DemangledName(dl.dli_sname);
        // The offset is taken from the unadjusted return address, not from the address one byte
        // back that was looked up.
        info.Offset = Address - reinterpret_cast<quintptr>(dl.dli_saddr);
    } else {
        info.Offset = Address - reinterpret_cast<quintptr>(dl.dli_fbase);
    }
    return info;
}

QStringList FormatStack(const QList<quintptr>& Stack)
{
    QStringList lines;
    for (const quintptr address : Stack) {
        const TStackFrameInfo f = ResolveStackFrame(address);
        // The address is padded to 16 upper-case hex digits, so 0x7f12ab gives 00000000007F12AB.
        // The module is shown by its file name only, or "?" when dladdr found none.
        QString line = QStringLiteral("[%1] %2")
                           .arg(QString::number(quint64(address), 16).toUpper().rightJustified(16, QLatin1Char('0')),
                                f.Module.isEmpty() ? QStringLiteral("?") : QFileInfo(f.Module).fileName());
        if (!f.Symbol.isEmpty())
            line += QStringLiteral("  ") + f.Symbol;
        if (!f.Module.isEmpty())
            line += QStringLiteral(" + 0x") + QString::number(quint64(f.Offset), 16);
        lines << line;
    }
    return lines;
}

namespace {
// "A::B::B(...)" or "B::B(...)": a constructor.
bool IsConstructor(const QString& Symbol)
{
    // Parameters are cut off first so that a "::" inside argument types does not count.
    // "Ns::Err::Err(int)" splits into Ns, Err, Err and matches; "Ns::Err::Raise()" does not.
    const qsizetype paren = Symbol.indexOf(QLatin1Char('('));
    const QString name = paren < 0 ? Symbol : Symbol.left(paren);
    const QStringList parts = name.split(QStringLiteral("::"));
    return parts.size() >= 2 && !parts.last().isEmpty() && parts.last() == parts[parts.size() - 2];
}
}  // namespace

quintptr RaisingFrame(const QList<quintptr>& Stack)
{
    for (const quintptr address : Stack) {
        const TStackFrameInfo f = ResolveStackFrame(address);
        // Frames inside constructors, including base-class constructors called in a chain, are
        // passed over. An unresolved frame has an empty symbol and so stops the search.
        if (!IsConstructor(f.Symbol))
            return address;
    }
    // When every frame is a constructor, the innermost frame is returned.
    return Stack.isEmpty() ? 0 : Stack.first();
}
