#include "TestHttpsServer.h"

#include "platform/core/Exception.h"
#include "tools/cloud-service/TestCertificates.h"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <chrono>

TTestHttpsServer::TTestHttpsServer(std::shared_ptr<TestCertificates> Certificates)
    : fCertificates(std::move(Certificates))
{
}

TTestHttpsServer::~TTestHttpsServer()
{
    Stop();
}

void TTestHttpsServer::Start()
{
    // A second Start while running does nothing.
    if (fServer)
        return;
    X509* cert = fCertificates->ServerCertificate();
    EVP_PKEY* key = fCertificates->ServerKey();
    fServer = std::make_unique<httplib::SSLServer>(cert, key);
    X509_free(cert);
    EVP_PKEY_free(key);
    if (!fServer->is_valid())
        throw Exception(QStringLiteral("The test server cannot be set up"));
    const auto answer = [this](const httplib::Request& Req, httplib::Response& Res) {
        // The route is copied out under the lock and served after the lock is released, so a slow
        // chunked answer never holds up Add, Requests or the recording of other requests.
        TRoute route;
        {
            std::lock_guard lock(fLock);
            const QString path = QString::fromStdString(Req.path);
            // Every path is recorded and waiters woken before the lookup, so requests answered
            // with 404 count too.
            fRequests << path;
            fRequested.notify_all();
            const auto it = fRoutes.find(path);
            if (it == fRoutes.end()) {
                Res.status = 404;
                Res.set_content("Not found", "text/plain");
                return;
            }
            route = it->second;
        }
        switch (route.Kind) {
        case TRoute::rkFile:
            Res.set_content(route.Body.toStdString(), "application/octet-stream");
            break;
        case TRoute::rkStatus:
            Res.status = route.Status;
            Res.set_content("Status " + std::to_string(route.Status), "text/plain");
            break;
        case TRoute::rkRedirect:
            Res.set_redirect(route.Location.startsWith(QLatin1Char('/')) ? URL(route.Location).toStdString()
                                                                         : route.Location.toStdString());
            break;
        case TRoute::rkChunked:
            Res.set_chunked_content_provider("application/octet-stream", [route](size_t Offset, httplib::DataSink& Sink) {
                // Offset counts the bytes already sent: a 10-byte body with ChunkSize 4 goes out
                // as 4, 4 and 2 bytes, then done at Offset 10.
                if (Offset >= size_t(route.Body.size())) {
                    Sink.done();
                    return true;
                }
                if (route.DelayMs > 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(route.DelayMs));
                const size_t n = std::min(size_t(route.ChunkSize), size_t(route.Body.size()) - Offset);
                return Sink.write(route.Body.constData() + Offset, n);
            });
            break;
        case TRoute::rkCut:
            Res.set_content_provider(size_t(route.Body.size()), "application/octet-stream",
                                     [route](size_t Offset, size_t, httplib::DataSink& Sink) {
                                         // The length announced is the whole body, but only its
                                         // first half is sent: for 10 bytes, 5 bytes go out, then
                                         // false at Offset 5 ends the connection, leaving the
                                         // client a truncated answer.
                                         const size_t half = size_t(route.Body.size()) / 2;
                                         if (Offset >= half)
                                             return false;  // closes the connection
                                         return Sink.write(route.Body.constData() + Offset, half - Offset);
                                     });
            break;
        }
    };
    fServer->Get(".*", answer);
    fServer->Post(".*", answer);
    // The library gives a client 5 seconds to send its request and read the answer: a client
    // thread that a busy machine does not schedule that soon (sanitized tests in parallel, a
    // check running at idle priority) had its connection closed and its download failed before
    // anything reached the handler. The client's own limits apply instead.
    fServer->set_read_timeout(std::chrono::seconds(120));
    fServer->set_write_timeout(std::chrono::seconds(120));
    // Binding happens before the thread starts, so the port is known as soon as Start returns; on
    // failure the server is dropped so a later Start can try again.
    fPort = fServer->bind_to_any_port("127.0.0.1");
    if (fPort <= 0) {
        fServer.reset();
        throw Exception(QStringLiteral("The test server cannot listen"));
    }
    fThread = std::thread([this] { fServer->listen_after_bind(); });
    // Waiting until the server runs keeps a request made right after Start from arriving before it
    // listens.
    while (!fServer->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void TTestHttpsServer::Stop()
{
    if (!fServer)
        return;
    // stop makes listen_after_bind return, so the join ends; the server is destroyed only after
    // its thread has finished.
    fServer->stop();
    if (fThread.joinable())
        fThread.join();
    fServer.reset();
}

QString TTestHttpsServer::URL(const QString& Path) const
{
    return QStringLiteral("https://127.0.0.1:") + QString::number(fPort) + Path;
}

void TTestHttpsServer::Add(const QString& Path, TRoute Route)
{
    std::lock_guard lock(fLock);
    fRoutes[Path] = std::move(Route);
}

void TTestHttpsServer::AddFile(const QString& Path, const QByteArray& Body)
{
    TRoute r;
    r.Body = Body;
    Add(Path, r);
}

void TTestHttpsServer::AddStatus(const QString& Path, int Status)
{
    TRoute r;
    r.Kind = TRoute::rkStatus;
    r.Status = Status;
    Add(Path, r);
}

void TTestHttpsServer::AddRedirect(const QString& Path, const QString& Location)
{
    TRoute r;
    r.Kind = TRoute::rkRedirect;
    r.Location = Location;
    Add(Path, r);
}

void TTestHttpsServer::AddChunked(const QString& Path, const QByteArray& Body, int ChunkSize, int DelayMs)
{
    TRoute r;
    r.Kind = TRoute::rkChunked;
    r.Body = Body;
    // At least 1, since a chunk of 0 bytes would never advance Offset.
    r.ChunkSize = std::max(1, ChunkSize);
    r.DelayMs = DelayMs;
    Add(Path, r);
}

void TTestHttpsServer::AddCut(const QString& Path, const QByteArray& Body)
{
    TRoute r;
    r.Kind = TRoute::rkCut;
    r.Body = Body;
    Add(Path, r);
}

QStringList TTestHttpsServer::Requests() const
{
    std::lock_guard lock(fLock);
    return fRequests;
}

bool TTestHttpsServer::WaitForRequests(int Count, int TimeoutMs) const
{
    std::unique_lock lock(fLock);
    // Count is compared with all requests ever recorded, 404s included; false means fewer had
    // arrived when TimeoutMs ran out.
    return fRequested.wait_for(lock, std::chrono::milliseconds(TimeoutMs), [&] { return fRequests.size() >= Count; });
}
