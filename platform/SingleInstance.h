#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QLocalServer;
class TLockFile;

// One running instance per user. The first start takes a per-user lock in the runtime folder (a
// TLockFile: a lock no living program holds, such as one a crash left empty, is taken over) and
// listens on a local channel; a later start sends its command line in the 8200-byte hand-off
// layout over that channel and ends. A start that finds no running instance to hand over to
// runs itself.
//
// Hand-off layout: offset 0, 4 bytes: the sender's process id (stands in for its window);
// offset 4, 4 bytes: the integer 1; offset 8, 8192 bytes: the command line, UTF-16LE,
// zero-terminated (cut to 4095 units).
class TSingleInstance : public QObject
{
    Q_OBJECT
public:
    static constexpr int MappingSize = 8200;
    static constexpr int CommandLineOffset = 8;
    static constexpr int CommandLineUnits = (MappingSize - CommandLineOffset) / 2;

    // Name "ZTAVMapping" names the lock and the channel; Folder defaults to the user's
    // runtime folder (tests pass their own).
    explicit TSingleInstance(const QString& Name = QStringLiteral("ZTAVMapping"), const QString& Folder = QString(),
                             QObject* Parent = nullptr);
    ~TSingleInstance() override;

    // The other-instance check. True when another instance runs: Params (without the program)
    // were handed to it. False when this process runs: normally it now holds the lock and
    // receives hand-offs through OnHandOff; where the lock cannot be made or its holder never
    // answers, it runs without.
    bool OtherInstanceRunning(const QStringList& Params);

    // Called on the main thread with the command line a later start sent.
    std::function<void(const QString& CommandLine)> OnHandOff;

    QString LockFileName() const;
    QString ServerName() const;
    bool IsListening() const;
    bool HoldsLock() const;
    // Why this start runs without the guard (its lock cannot be made here, or its holder never
    // answered); empty while it holds it or hands over.
    const QString& NoGuardReason() const { return fNoGuardReason; }

    // The command line: the parameters joined by blanks and trimmed.
    static QString JoinParameters(const QStringList& Params);
    static QByteArray BuildMessage(quint32 Sender, const QString& CommandLine);
    // False when Message is not a hand-off of this layout.
    static bool ParseMessage(const QByteArray& Message, quint32& Sender, QString& CommandLine);

private:
    bool SendToRunning(const QByteArray& Message);
    void Listen();
    void AcceptConnection();

    QString fName;
    QString fFolder;
    std::unique_ptr<TLockFile> fLock;
    QLocalServer* fServer = nullptr;
    QString fNoGuardReason;
};
