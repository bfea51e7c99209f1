#pragma once

#include "platform/BrowseURL.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QStringList>
#include <QTemporaryDir>

// A private desktop whose web browser is Exec (a desktop entry's command line): the XDG config
// and data folders point into a temporary folder, and the program launcher records what it is
// asked to start instead of starting it. Everything is put back when it goes.
class TRecordingBrowser
{
public:
    explicit TRecordingBrowser(const QByteArray& Exec = "recorder %u")
    {
        fSavedData = qgetenv("XDG_DATA_HOME");
        fSavedConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(fDir.filePath("data")));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(fDir.filePath("config")));
        QDir().mkpath(fDir.filePath("data/applications"));
        QDir().mkpath(fDir.filePath("config"));
        Write("data/applications/browser.desktop", "[Desktop Entry]\nExec=" + Exec + "\n");
        Write("config/mimeapps.list", "[Default Applications]\nx-scheme-handler/https=browser.desktop\n");
        SetProgramLauncher([this](const QString& Program, const QStringList& Arguments) {
            Programs << Program;
            Opened << Arguments;
            return true;
        });
    }
    ~TRecordingBrowser()
    {
        SetProgramLauncher(nullptr);
        Restore("XDG_DATA_HOME", fSavedData);
        Restore("XDG_CONFIG_HOME", fSavedConfig);
    }
    TRecordingBrowser(const TRecordingBrowser&) = delete;
    TRecordingBrowser& operator=(const TRecordingBrowser&) = delete;

    QStringList Programs;
    QList<QStringList> Opened;

private:
    static void Restore(const char* Name, const QByteArray& Value)
    {
        if (Value.isNull())
            qunsetenv(Name);
        else
            qputenv(Name, Value);
    }
    void Write(const QString& Name, const QByteArray& Text)
    {
        QFile f(fDir.filePath(Name));
        if (f.open(QIODevice::WriteOnly))
            f.write(Text);
    }

    QTemporaryDir fDir;
    QByteArray fSavedData, fSavedConfig;
};
