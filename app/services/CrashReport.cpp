/*
 * Builds the text of a crash report section by section and writes or sends it. DescribeException
 * rethrows an exception_ptr to recover its message, class name and, for Exception, its stack and
 * raising frame. The section builders return lines that each end with a separator, or nothing when
 * there is nothing to show, ready for a caller to join. System details come from QSysInfo and
 * /proc files, and module lines come from dl_iterate_phdr. The log path lives in the process-wide
 * CrashReportSettings, which LogTermination reads.
 */
#include "app/services/CrashReport.h"

#include "platform/core/Exception.h"
#include "platform/core/Format.h"
#include "platform/core/SafeFile.h"
#include "platform/core/StackTrace.h"
#include "platform/core/Thread.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QThread>
#include <QUrl>
#include <QWidget>

#include <algorithm>
#include <cxxabi.h>
#include <link.h>
#include <typeinfo>
#include <unistd.h>

namespace {

// This cap counts UTF-8 bytes before percent-encoding, which can make the text up to three times
// longer.
constexpr qsizetype kMaxSentReport = 16 * 1024;

// First line of a /proc file whose key matches, its value trimmed.
QString ProcValue(const QString& File, const QString& Key)
{
    QByteArray data;
    // Reads at most 1 MiB. Any result other than brRead gives an empty value.
    if (ReadFileBounded(File, 1024 * 1024, data) != brRead)
        return {};
    for (const QByteArray& raw : data.split('\n')) {
        const QString line = QString::fromUtf8(raw);
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        // A colon at position 0 has no key and is skipped. A line like "MemTotal:       16384 kB"
        // has the key "MemTotal" and the value "16384 kB".
        if (colon > 0 && line.left(colon).trimmed() == Key)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

QString ModuleOfSelf()
{
    // Resolves the /proc/self/exe link to the program's path. The result is empty when the link
    // cannot be resolved.
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

struct TModule
{
    quintptr Base;
    QString Name;
};

// Called by dl_iterate_phdr once for each loaded object. The base is the object's load address
// plus the virtual address of its first PT_LOAD segment.
int CollectModule(dl_phdr_info* Info, size_t, void* Data)
{
    auto* modules = static_cast<QList<TModule>*>(Data);
    quintptr base = Info->dlpi_addr;
    for (int i = 0; i < Info->dlpi_phnum; ++i)
        if (Info->dlpi_phdr[i].p_type == PT_LOAD) {
            base += Info->dlpi_phdr[i].p_vaddr;
            break;
        }
    QString name = QString::fromLocal8Bit(Info->dlpi_name ? Info->dlpi_name : "");
    // Only the first entry gets a name when its own name is empty; it is named after the running
    // program. Later unnamed entries are dropped.
    if (name.isEmpty() && modules->isEmpty())
        name = ModuleOfSelf();
    if (!name.isEmpty())
        modules->append({base, name});
    // A nonzero return stops dl_iterate_phdr, which caps the list at 4096 modules.
    return modules->size() >= 4096 ? 1 : 0;
}

}  // namespace

TCrashReportSettings& CrashReportSettings()
{
    // A function-local static, so there is one settings object per process, built on first use.
    static TCrashReportSettings settings;
    return settings;
}

TExceptionInfo DescribeException(std::exception_ptr Error)
{
    TExceptionInfo info;
    if (!Error)
        return info;
    // Handlers are tried in order, so an Exception is described with its stack before the
    // std::exception handler is reached.
    try {
        std::rethrow_exception(Error);
    } catch (const Exception& e) {
        info.Message = e.Message();
        info.ClassName = DemangledName(typeid(e).name());
        info.Stack = e.StackList();
        info.StackTime = e.StackTime();
        info.Address = RaisingFrame(info.Stack);
    } catch (const std::exception& e) {
        info.Message = QString::fromUtf8(e.what());
        info.ClassName = DemangledName(typeid(e).name());
    } catch (...) {
        // Inside catch (...) this gives the type being handled, for example "int" after throw 42.
        // A null result is shown as "(unknown)".
        const std::type_info* type = abi::__cxa_current_exception_type();
        info.ClassName = type ? DemangledName(type->name()) : QStringLiteral("(unknown)");
    }
    return info;
}

QString MessageWithFullStop(const QString& Message)
{
    QString text = Message;
    // "\r\n" is replaced before a lone '\r', so one Windows line break becomes one '\n' and not
    // two. An empty message becomes ".".
    text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (!text.endsWith(QLatin1Char('.')))
        text += QLatin1Char('.');
    return text;
}

QString SeparatorLine()
{
    return QString(100, QLatin1Char('-'));
}

QStringList ReportHeaderLines(const TExceptionInfo& Info, const QString& Thread, const QString& Version)
{
    QStringList lines;
    lines << Format("Exception message: %s", {Info.Message});
    lines << Format("Exception class: %s", {Info.ClassName});
    // A non-empty thread name takes the place of the address line.
    if (!Thread.isEmpty())
        lines << Format("Thread: %s", {Thread});
    else
        lines << Format("Exception address: %p", {quint64(Info.Address)});
    if (!Version.isEmpty())
        lines << Format("Application version: %s", {Version});
    lines << SeparatorLine();
    return lines;
}

QStringList ReportStackLines(const TExceptionInfo& Info)
{
    // Without a stack the section is left out, separator included.
    if (Info.Stack.isEmpty())
        return {};
    QStringList lines;
    lines << Format("Stack list, generated %s",
                    {QDateTime::fromMSecsSinceEpoch(Info.StackTime).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"))});
    lines << FormatStack(Info.Stack);
    lines << SeparatorLine();
    return lines;
}

QStringList ReportSystemLines(QSize Screen, int BitsPerPixel)
{
    QStringList lines;
    lines << Format("System   : %s, Kernel: %s %s",
                    {QSysInfo::prettyProductName(), QSysInfo::kernelType(), QSysInfo::kernelVersion()});
    QString cpu = ProcValue(QStringLiteral("/proc/cpuinfo"), QStringLiteral("model name"));
    // Falls back to the architecture name when cpuinfo has no "model name" line.
    if (cpu.isEmpty())
        cpu = QSysInfo::currentCpuArchitecture();
    lines << Format("Processor: %s, %d logical processors", {cpu, QThread::idealThreadCount()});
    const QString total = ProcValue(QStringLiteral("/proc/meminfo"), QStringLiteral("MemTotal"));
    const QString available = ProcValue(QStringLiteral("/proc/meminfo"), QStringLiteral("MemAvailable"));
    // The memory line is written only when MemTotal was found. The available amount may still be
    // empty.
    if (!total.isEmpty())
        lines << Format("Memory   : %s total, %s available", {total, available});
    lines << Format("Display  : %dx%d pixels, %d bpp", {Screen.width(), Screen.height(), BitsPerPixel});
    lines << SeparatorLine();
    return lines;
}

QStringList ReportModuleLines()
{
    QList<TModule> modules;
    dl_iterate_phdr(CollectModule, &modules);
    // Modules are sorted by base address so the lines ascend through memory.
    std::sort(modules.begin(), modules.end(), [](const TModule& a, const TModule& b) { return a.Base < b.Base; });
    QStringList lines{QStringLiteral("List of loaded modules:")};
    for (const TModule& m : modules) {
        // %.8x pads each base to at least eight hex digits.
        lines << Format("[%.8x] %s", {quint64(m.Base), m.Name});
        lines << QStringLiteral("(no version info)");
    }
    lines << SeparatorLine();
    return lines;
}

QStringList ReportControlLines(const QWidget* Control)
{
    if (!Control)
        return {};
    QStringList lines{QStringLiteral("Active Controls hierarchy:")};
    // Walks from the control up to its top-level window, one line per widget: its class name and
    // its quoted object name, which may be empty.
    for (const QWidget* w = Control; w; w = w->parentWidget())
        lines << Format("%s \"%s\"", {QString::fromLatin1(w->metaObject()->className()), w->objectName()});
    lines << SeparatorLine();
    return lines;
}

QString ReportSendAddress(const QString& AddressFormat, const QStringList& ShortDetails)
{
    // Whole lines only, so the page never gets half a line.
    QByteArray report;
    // Stops at the first line that would pass the cap; later, shorter lines are not added either.
    for (const QString& line : ShortDetails) {
        const QByteArray next = line.toUtf8() + "\r\n";
        if (report.size() + next.size() > kMaxSentReport)
            break;
        report += next;
    }
    // The report's UTF-8 is percent-encoded, so the string that goes into the address is plain
    // ASCII.
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(QString::fromUtf8(report)));
    QString address = AddressFormat;
    // Only the first "%s" is replaced. A template without one comes back unchanged, and the report
    // is dropped.
    const qsizetype at = address.indexOf(QLatin1String("%s"));
    if (at < 0)
        return address;
    return address.replace(at, 2, encoded);
}

bool AppendReportToLog(const QString& LogFile, const QString& Text)
{
    if (LogFile.isEmpty())
        return false;
    // Creates the log's folder first. A failed mkpath shows up as a failed open.
    QDir().mkpath(QFileInfo(LogFile).absolutePath());
    QFile file(LogFile);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    const QByteArray bytes = Text.toUtf8() + '\n';
    // True only when every byte was written and flushed.
    return file.write(bytes) == bytes.size() && file.flush();
}

void LogTermination(const QString& Reason)
{
    const QString text = Format("%s: the program ended after an error nobody handled: %s",
                                {QDateTime::currentDateTime().toString(Qt::ISODate), Reason});
    // An empty LogFile means nothing is logged, but the text still goes to stderr.
    AppendReportToLog(CrashReportSettings().LogFile, text + QLatin1Char('\n') + SeparatorLine());
    fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}
