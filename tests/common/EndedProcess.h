#pragma once
// The id of a process that has ended: a lock naming it names no living program.

#include <gtest/gtest.h>

#include <QProcess>

inline qint64 EndedPid()
{
    QProcess ended;
    ended.start(QStringLiteral("/bin/true"));
    EXPECT_TRUE(ended.waitForStarted());
    const qint64 pid = ended.processId();
    EXPECT_TRUE(ended.waitForFinished());
    return pid;
}
