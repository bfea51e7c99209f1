#include "platform/SingleInstance.h"

#include "platform/core/LockFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A first instance may still be starting its channel.
constexpr int ConnectTimeoutMs = 5000;
constexpr int ReadTimeoutMs = 3000;
// What the running instance answers once it has taken a command line. A channel that takes the
// message but never answers (its program hangs or is being ended) has not taken it.
constexpr char HandOffTaken = '\x01';

QString DefaultFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath() + QStringLiteral("/zentavo-") + QString::number(::getuid());
    return folder;
}

}  // namespace

TSingleInstance::TSingleInstance(const QString& Name, const QString& Folder, QObject* Parent)
    : QObject(Parent), fName(Name), fFolder(Folder.isEmpty() ? DefaultFolder() : Folder)
{
}

TSingleInstance::~TSingleInstance()
{
    if (fServer)
        fServer->close();
    fLock.reset();
}

QString TSingleInstance::LockFileName() const
{
    return QDir(fFolder).filePath(fName + QStringLiteral(".lock"));
}

QString TSingleInstance::ServerName() const
{
    return QDir(fFolder).filePath(fName + QStringLiteral(".socket"));
}

bool TSingleInstance::IsListening() const
{
    return fServer && fServer->isListening();
}

bool TSingleInstance::HoldsLock() const
{
    return fLock && fLock->Locked();
}

QString TSingleInstance::JoinParameters(const QStringList& Params)
{
    QString text;
    for (const QString& p : Params)
        text += QLatin1Char(' ') + p;
    return text.trimmed();
}

QByteArray TSingleInstance::BuildMessage(quint32 Sender, const QString& CommandLine)
{
    QByteArray m(MappingSize, '\0');
    qToLittleEndian<quint32>(Sender, m.data());
    qToLittleEndian<quint32>(1, m.data() + 4);
    const QString text = CommandLine.left(CommandLineUnits - 1);
    char* p = m.data() + CommandLineOffset;
    for (QChar c : text)
    {
        qToLittleEndian<quint16>(c.unicode(), p);
        p += 2;
    }
    return m;
}

bool TSingleInstance::ParseMessage(const QByteArray& Message, quint32& Sender, QString& CommandLine)
{
    if (Message.size() != MappingSize)
        return false;
    if (qFromLittleEndian<quint32>(Message.constData() + 4) != 1)
        return false;
    Sender = qFromLittleEndian<quint32>(Message.constData());
    CommandLine.clear();
    const char* p = Message.constData() + CommandLineOffset;
    for (int i = 0; i < CommandLineUnits; ++i, p += 2)
    {
        const quint16 u = qFromLittleEndian<quint16>(p);
        if (u == 0)
            return true;
        CommandLine += QChar(u);
    }
    return false;  // no terminating zero
}

bool TSingleInstance::OtherInstanceRunning(const QStringList& Params)
{
    QDir().mkpath(fFolder);
    fLock = std::make_unique<TLockFile>(LockFileName());
    const QByteArray message = BuildMessage(quint32(QCoreApplication::applicationPid()), JoinParameters(Params));
    QElapsedTimer timer;
    timer.start();
    for (;;)
    {
        switch (fLock->TryLock())
        {
        case TLockFile::lrLocked:
            Listen();
            return false;
        case TLockFile::lrHeld:
            break;
        case TLockFile::lrCannot:
        case TLockFile::lrFailed:
            // The lock cannot be made here: run on our own rather than not at all.
            fNoGuardReason = QStringLiteral("its lock file \"%1\" cannot be made (%2)").arg(LockFileName(), fLock->Reason());
            fLock.reset();
            return false;
        }
        // A living instance holds the lock: it takes the command line. One that is still
        // starting opens its channel in a moment; one that has ended meanwhile leaves the lock.
        if (SendToRunning(message))
            return true;
        if (timer.elapsed() >= ConnectTimeoutMs)
        {
            // Its holder never answers: this start runs (its data folder's lock still keeps two
            // programs off one folder).
            fNoGuardReason = QStringLiteral("the program holding \"%1\" does not answer on \"%2\"").arg(LockFileName(), ServerName());
            fLock.reset();
            return false;
        }
        QThread::msleep(100);
    }
}

bool TSingleInstance::SendToRunning(const QByteArray& Message)
{
    QLocalSocket socket;
    socket.connectToServer(ServerName());
    if (!socket.waitForConnected(500))
        return false;
    socket.write(Message);
    bool ok = socket.waitForBytesWritten(ReadTimeoutMs) || socket.bytesToWrite() == 0;
    if (ok)
    {
        char answer = 0;
        ok = (socket.bytesAvailable() > 0 || socket.waitForReadyRead(ReadTimeoutMs)) && socket.getChar(&answer) &&
             answer == HandOffTaken;
    }
    socket.abort();
    return ok;
}

void TSingleInstance::Listen()
{
    fServer = new QLocalServer(this);
    fServer->setSocketOptions(QLocalServer::UserAccessOption);
    // A socket left by a crashed instance is in the way; we hold the lock, so it is stale.
    QLocalServer::removeServer(ServerName());
    if (!fServer->listen(ServerName()))
    {
        // Access is set through a folder made beside the channel, which a full medium may refuse;
        // in a folder only this user may enter the channel needs no access of its own.
        struct stat info;
        if (::stat(QFile::encodeName(fFolder).constData(), &info) != 0 || info.st_uid != ::getuid() || (info.st_mode & 077) != 0)
            return;
        fServer->setSocketOptions(QLocalServer::NoOptions);
        QLocalServer::removeServer(ServerName());
        if (!fServer->listen(ServerName()))
            return;
    }
    connect(fServer, &QLocalServer::newConnection, this, &TSingleInstance::AcceptConnection);
}

void TSingleInstance::AcceptConnection()
{
    while (QLocalSocket* socket = fServer->nextPendingConnection())
    {
        socket->setParent(this);
        socket->setReadBufferSize(MappingSize);
        auto buffer = std::make_shared<QByteArray>();
        auto handle = [this, socket, buffer]() {
            buffer->append(socket->read(MappingSize - buffer->size()));
            if (buffer->size() < MappingSize)
                return;
            quint32 sender = 0;
            QString commandLine;
            const QByteArray message = *buffer;
            buffer->clear();
            // Our own message never counts as a hand-off.
            const bool taken = ParseMessage(message, sender, commandLine) &&
                               sender != quint32(QCoreApplication::applicationPid()) && OnHandOff;
            if (taken)
            {
                socket->putChar(HandOffTaken);
                socket->flush();
            }
            socket->disconnectFromServer();
            if (taken)
                OnHandOff(commandLine);
        };
        connect(socket, &QLocalSocket::readyRead, this, handle);
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // A sender that never completes its message is dropped.
        QPointer<QLocalSocket> guard(socket);
        QTimer::singleShot(ReadTimeoutMs, this, [guard]() {
            if (guard)
                guard->abort();
        });
        if (socket->bytesAvailable() > 0)
            handle();
    }
}
