#pragma once

// Starts the real program for a benchmark: a copy of the program beside a fresh Data/ folder (the
// portable layout), a home of its own, no update check and no session bus, the display of
// QT_QPA_PLATFORM (offscreen when none is set). Shared by the benchmarks that drive the program.

#include "storage/TreeFiler.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <cstdio>
#include <cstdlib>
#include <functional>

// The built program and its version, set by the build for every benchmark that starts it.
#ifndef ZENTAVO_PROGRAM
#define ZENTAVO_PROGRAM ""
#endif
#ifndef ZENTAVO_PROGRAM_VERSION
#define ZENTAVO_PROGRAM_VERSION "0.0.0.0"
#endif

#include <unistd.h>

namespace BenchProgram {

[[noreturn]] inline void Fail(const QString& Text)
{
    std::fprintf(stderr, "bench: %s\n", qPrintable(Text));
    std::exit(1);
}

inline bool CopyTree(const QString& From, const QString& To)
{
    if (QFileInfo(From).isDir()) {
        if (!QDir().mkpath(To))
            return false;
        for (const QFileInfo& e : QDir(From).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
            if (!CopyTree(e.filePath(), QDir(To).filePath(e.fileName())))
                return false;
        return true;
    }
    QFile::remove(To);
    return QFile::copy(From, To);
}

// The program with what it reads beside it (icon library, style sheet, templates); the build's
// other programs and any Data/ folder stay behind.
inline void CopyProgram(const QString& Program, const QString& Folder)
{
    const QFileInfo program(Program);
    for (const QFileInfo& e : QDir(program.absolutePath()).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        const bool isProgram = e.fileName() == program.fileName();
        if (!isProgram && (e.fileName() == QLatin1String("Data") || (e.isFile() && e.isExecutable())))
            continue;
        if (!CopyTree(e.filePath(), QDir(Folder).filePath(e.fileName())))
            Fail("cannot copy " + e.filePath());
    }
}

// settings.xml: no update check reaching out from a benchmark.
inline QByteArray SettingsFile()
{
    auto tree = TTreeFilerNode::Create();
    tree->WriteString(QStringLiteral("UpdateURL"), QString());
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    tree->SaveToXML(buffer);
    return bytes;
}

inline void WriteFile(const QString& FileName, const QByteArray& Bytes)
{
    QFile f(FileName);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(Bytes) != Bytes.size())
        Fail("cannot write " + FileName);
}

class TStarter
{
public:
    TStarter(const QString& Root, const QString& Program) : fRoot(Root)
    {
        fProgramFolder = Root + QStringLiteral("/program");
        QDir().mkpath(fProgramFolder);
        CopyProgram(Program, fProgramFolder);
        fProgram = QDir(fProgramFolder).filePath(QFileInfo(Program).fileName());
        // A home of its own, kept across runs as a user's is (font and other caches); the
        // runtime folder (the single-instance lock) is new each run.
        const QString home = Root + QStringLiteral("/home");
        QDir().mkpath(home + QStringLiteral("/.config"));
        fEnv = QProcessEnvironment::systemEnvironment();
        fEnv.insert(QStringLiteral("HOME"), home);
        fEnv.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
        fEnv.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
        fEnv.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
        fEnv.insert(QStringLiteral("XDG_STATE_HOME"), home + QStringLiteral("/.local/state"));
        fEnv.insert(QStringLiteral("XDG_RUNTIME_DIR"), Root + QStringLiteral("/run"));
        fEnv.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + Root + QStringLiteral("/no-bus"));
        if (fEnv.value(QStringLiteral("QT_QPA_PLATFORM")).isEmpty()) {
            fEnv.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
            fEnv.remove(QStringLiteral("DISPLAY"));
            fEnv.remove(QStringLiteral("WAYLAND_DISPLAY"));
        }
    }

    QString Platform() const { return fEnv.value(QStringLiteral("QT_QPA_PLATFORM")); }
    QString ProgramFolder() const { return fProgramFolder; }
    // Set in the program's environment for every run.
    void SetEnv(const QString& Name, const QString& Value) { fEnv.insert(Name, Value); }

    // Starts the program on Data (settings as NAME=VALUE in its environment for this run) and
    // hands each line it prints to OnLine until that returns false; then kills it. Returns the
    // seconds from the start to that line.
    double Run(const QByteArray& Data, const std::function<bool(const QByteArray& Line)>& OnLine,
               const QStringList& Settings = {}, int LineTimeoutMs = 30000)
    {
        const QString data = fProgramFolder + QStringLiteral("/Data");
        QDir(data).removeRecursively();
        QDir().mkpath(data);
        WriteFile(data + QStringLiteral("/ZentavoData.xml"), Data);
        WriteFile(data + QStringLiteral("/settings.xml"), fSettings);
        const QString run = fRoot + QStringLiteral("/run");
        QDir(run).removeRecursively();
        QDir().mkpath(run);
        QFile(run).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // Written files reach the disk first, so no writeback of them runs during the start.
        ::sync();

        QProcessEnvironment env = fEnv;
        for (const QString& setting : Settings)
            env.insert(setting.section(QLatin1Char('='), 0, 0), setting.section(QLatin1Char('='), 1));
        QProcess p;
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::SeparateChannels);
        p.setStandardErrorFile(QProcess::nullDevice());
        QElapsedTimer clock;
        clock.start();
        p.start(fProgram, {});
        if (!p.waitForStarted(10000))
            Fail("cannot start " + fProgram);
        QByteArray out;
        double seconds = -1;
        while (seconds < 0) {
            if (!p.waitForReadyRead(LineTimeoutMs))
                Fail("no line from the program: " + QString::fromLocal8Bit(out));
            out += p.readAllStandardOutput();
            qsizetype end;
            while (seconds < 0 && (end = out.indexOf('\n')) >= 0) {
                const QByteArray line = out.left(end);
                out.remove(0, end + 1);
                if (!OnLine(line))
                    seconds = clock.nsecsElapsed() / 1e9;
            }
        }
        p.kill();
        p.waitForFinished(10000);
        return seconds;
    }

private:
    QString fRoot, fProgramFolder, fProgram;
    QProcessEnvironment fEnv;
    QByteArray fSettings = SettingsFile();
};

}  // namespace BenchProgram
