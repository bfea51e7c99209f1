#pragma once
// Starting the built program as a child process in a scratch home, and telling when it is ready.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QString>

#include <csignal>

inline bool WriteText(const QString& FileName, const QByteArray& Text)
{
    QDir().mkpath(QFileInfo(FileName).absolutePath());
    QFile f(FileName);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(Text) == Text.size();
}

// A home of its own: HOME and the XDG folders in Root, documents in "Papers" through
// user-dirs.dirs, no session bus and no display.
inline QProcessEnvironment ScratchHome(const QString& Root)
{
    const QString home = Root + "/home";
    QDir().mkpath(home + "/.config");
    QDir().mkpath(Root + "/run");
    QFile(Root + "/run").setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    WriteText(home + "/.config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    env.insert("XDG_CONFIG_HOME", home + "/.config");
    env.insert("XDG_DATA_HOME", home + "/.local/share");
    env.insert("XDG_CACHE_HOME", home + "/.cache");
    env.insert("XDG_STATE_HOME", home + "/.local/state");
    env.insert("XDG_RUNTIME_DIR", Root + "/run");
    env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + Root + "/no-bus");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    return env;
}

// Whether the process has its own SIGTERM handler in place (the program's save at the end).
inline bool CatchesSigterm(qint64 Pid)
{
    QFile status(QString("/proc/%1/status").arg(Pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("SigCgt:")) {
            bool ok = false;
            const qulonglong mask = line.mid(7).trimmed().toULongLong(&ok, 16);
            return ok && (mask & (1ull << (SIGTERM - 1)));
        }
    return false;
}
