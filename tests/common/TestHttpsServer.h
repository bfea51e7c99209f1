#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

class TestCertificates;
namespace httplib {
class Server;
}

// An HTTPS server on 127.0.0.1 (a free port) for download and transport tests (GET and POST alike): files, status codes, redirects,
// bodies sent in chunks without a length, slow bodies, connections cut in the middle of a body,
// and a log of the paths asked for. Its certificate comes from Certificates (the test authority
// the client is handed; a server made with another set is one the client must refuse).
class TTestHttpsServer
{
public:
    explicit TTestHttpsServer(std::shared_ptr<TestCertificates> Certificates);
    ~TTestHttpsServer();
    TTestHttpsServer(const TTestHttpsServer&) = delete;
    TTestHttpsServer& operator=(const TTestHttpsServer&) = delete;

    // Listens; raises when it cannot.
    void Start();
    void Stop();
    int Port() const { return fPort; }
    // "https://127.0.0.1:PORT" + Path.
    QString URL(const QString& Path) const;

    // Path answers Body with its length.
    void AddFile(const QString& Path, const QByteArray& Body);
    // Path answers Status with a short text.
    void AddStatus(const QString& Path, int Status);
    // Path answers 302 to Location (a full address or a path on this server).
    void AddRedirect(const QString& Path, const QString& Location);
    // Path sends Body in chunks of ChunkSize without a length, waiting DelayMs before each.
    void AddChunked(const QString& Path, const QByteArray& Body, int ChunkSize, int DelayMs = 0);
    // Path announces Body's length but closes the connection after half of it.
    void AddCut(const QString& Path, const QByteArray& Body);

    // The paths asked for, in order.
    QStringList Requests() const;
    // Waits until Count paths have been asked for; false when TimeoutMs passed first.
    bool WaitForRequests(int Count, int TimeoutMs) const;

private:
    struct TRoute
    {
        enum TKind { rkFile, rkStatus, rkRedirect, rkChunked, rkCut } Kind = rkFile;
        QByteArray Body;
        int Status = 200;
        QString Location;
        int ChunkSize = 0;
        int DelayMs = 0;
    };
    void Add(const QString& Path, TRoute Route);

    std::shared_ptr<TestCertificates> fCertificates;
    std::unique_ptr<httplib::Server> fServer;
    std::thread fThread;
    int fPort = 0;
    mutable std::mutex fLock;
    mutable std::condition_variable fRequested;
    std::map<QString, TRoute> fRoutes;
    QStringList fRequests;
};
