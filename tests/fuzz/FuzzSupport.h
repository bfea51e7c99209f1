#pragma once
// Shared set-up of the fuzz targets: one Qt application per process, the program's storage mode,
// and scratch files for readers that take a file name.

#include "storage/TreeFiler.h"

#include <QByteArray>
#include <QFile>
#include <QGuiApplication>
#include <QString>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <memory>

// Call from LLVMFuzzerInitialize. Gui: a QGuiApplication (pictures, fonts), else none is needed.
inline void FuzzInit(int* argc, char*** argv, bool Gui)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // As the program runs: the storage is in UTF-8 mode before any tree is read.
    TreeFilerUTF8Mode = true;
    if (Gui)
        // Reachable for the whole run; it lives as long as the process.
        [[maybe_unused]] static QGuiApplication* app = new QGuiApplication(*argc, *argv);
}

inline QByteArray FuzzBytes(const uint8_t* Data, size_t Size)
{
    return QByteArray(reinterpret_cast<const char*>(Data), qsizetype(Size));
}

// The input written to a scratch file named "input" + Suffix, for readers that open files.
inline QString FuzzFile(const QString& Suffix, const uint8_t* Data, size_t Size)
{
    static QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("input") + Suffix);
    QFile f(name);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || f.write(reinterpret_cast<const char*>(Data), qint64(Size)) != qint64(Size))
        abort();
    return name;
}
