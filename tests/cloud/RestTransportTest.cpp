#include "CloudTestService.h"
#include "tests/common/LoopbackListener.h"

#include <curl/curl.h>

#include <cerrno>
#include <thread>

namespace {

QString ErrorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const Exception& e) {
        return e.Message();
    }
    return QStringLiteral("(nothing raised)");
}

TEST(RestTransport, CrackURL)
{
    struct Case { const char* url; const char* host; const char* path; int port; const char* scheme; };
    const Case cases[] = {
        {"https://cloud.example/api", "cloud.example", "/api", 443, "https"},
        {"HTTPS://Cloud.Example/api", "cloud.example", "/api", 443, "https"},
        {"http://cloud.example/api", "cloud.example", "/api", 80, "http"},
        {"https://127.0.0.1:8443/api?getUserName", "127.0.0.1", "/api?getUserName", 8443, "https"},
        {"Http://localhost:8080/x/y?Retrieve&gz", "localhost", "/x/y?Retrieve&gz", 8080, "http"},
        {"https://user:secret@host/api", "host", "/api", 443, "https"},
        {"https://host", "host", "/", 443, "https"},
    };
    for (const auto& c : cases) {
        QString host, path, scheme;
        int port = 0;
        CrackURL(QString::fromLatin1(c.url), host, path, port, scheme);
        EXPECT_EQ(host, QString::fromLatin1(c.host)) << c.url;
        EXPECT_EQ(path, QString::fromLatin1(c.path)) << c.url;
        EXPECT_EQ(port, c.port) << c.url;
        EXPECT_EQ(scheme, QString::fromLatin1(c.scheme)) << c.url;
    }
    for (const char* bad : {"ftp://host/api", "file:///etc/passwd", "host/api", ""}) {
        QString host, path, scheme;
        int port = 0;
        EXPECT_EQ(ErrorOf([&] { CrackURL(QString::fromLatin1(bad), host, path, port, scheme); }),
                  QStringLiteral("Invalid URL:") + QString::fromLatin1(bad));
    }
}

TEST(RestTransport, StripTagsAndCurlCodes)
{
    EXPECT_EQ(StripTags(QStringLiteral("<h1>404</h1> Not <b>Found</b>")), QStringLiteral("404 Not Found"));
    EXPECT_EQ(StripTags(QStringLiteral("a<b")), QStringLiteral("a"));
    EXPECT_EQ(StripTags(QStringLiteral("<<x>>y")), QStringLiteral(">y"));
    struct Case { int curl; int code; };
    // Nobody answering at the address is "cannot be reached" (-2), a connection that broke is
    // "lost" (-6), a service that stayed silent "timed out" (-7); a refused certificate or a
    // broken answer is none of these.
    const Case cases[] = {{CURLE_OK, 0},
                          {CURLE_COULDNT_RESOLVE_HOST, rcServiceUnreachable},
                          {CURLE_COULDNT_CONNECT, rcServiceUnreachable},
                          {CURLE_COULDNT_RESOLVE_PROXY, rcServiceUnreachable},
                          {CURLE_OPERATION_TIMEDOUT, rcServiceTimedOut},
                          {CURLE_RECV_ERROR, rcConnectionLost},
                          {CURLE_SEND_ERROR, rcConnectionLost},
                          {CURLE_GOT_NOTHING, rcConnectionLost},
                          {CURLE_PARTIAL_FILE, rcConnectionLost},
                          {CURLE_PEER_FAILED_VERIFICATION, -1},
                          {CURLE_SSL_CONNECT_ERROR, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(RestCurlResult(c.curl), c.code) << c.curl;
    // A handshake the service broke off (killed while frozen) is a lost connection; one that
    // failed for another reason is not.
    EXPECT_EQ(RestCurlResult(CURLE_SSL_CONNECT_ERROR, ECONNRESET), rcConnectionLost);
    EXPECT_EQ(RestCurlResult(CURLE_SSL_CONNECT_ERROR, 0, "Recv failure: Connection reset by peer"), rcConnectionLost);
    EXPECT_EQ(RestCurlResult(CURLE_SSL_CONNECT_ERROR, 0, "OpenSSL SSL_connect: SSL_ERROR_SYSCALL"), rcConnectionLost);
    EXPECT_EQ(RestCurlResult(CURLE_SSL_CONNECT_ERROR, 0, "error:0A00010B:SSL routines::wrong version number"), -1);
}

TEST(RestTransport, InflateIsBounded)
{
    const QByteArray plain(1 << 20, 'a');
    const QByteArray zlib = qCompress(plain).mid(4);  // without Qt's length prefix: RFC 1950
    EXPECT_EQ(InflateZlib(zlib), plain);
    EXPECT_EQ(ErrorOf([&] { InflateZlib(zlib, 1000); }), QStringLiteral("Inflated answer too large"));
    EXPECT_EQ(ErrorOf([&] { InflateZlib(zlib.left(zlib.size() / 2)); }), QStringLiteral("Inflate failed"));
    EXPECT_EQ(ErrorOf([&] { InflateZlib(QByteArray("not zlib")); }), QStringLiteral("Inflate failed"));
}

TEST(RestTransport, CheckResponseTable)
{
    struct Case { const char* answer; int code; };
    const Case cases[] = {
        {"", -1},
        {"Not authorized! Go away", -5},
        {"  Not authorized!", -5},
        {"<html><body><h1>404</h1> Not Found</body></html>", -4},
        {"<html>\r\n<p>503 Service Unavailable</p></html>", -3},
        {"<p>500</p>", -3},
        {"<p>510</p>", -3},
        {"<p>511</p>", -5},
        {"<p>403 Forbidden</p>", -5},
        {"<p>200 OK</p>", -1},
        {"<p>Error</p>", -1},
        {"<p>40", -1},
        {"{\"a\":1}", 0},
        {"-108", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TZTAVRestClient::CheckResponse(QByteArray(c.answer)), c.code) << c.answer;
    // Only the first 1024 bytes are looked at: blanks only, so data.
    EXPECT_EQ(TZTAVRestClient::CheckResponse(QByteArray(1030, ' ') + "Not authorized!"), 0);
}

class RestCallTest : public CloudServiceTest
{
};

TEST_F(RestCallTest, AnswersAreClassified)
{
    service->AddUser(QStringLiteral("ann@example.org"), QStringLiteral("pw"), 10);
    auto c = Client(QStringLiteral("ann@example.org"), QStringLiteral("pw"));

    struct Case { const char* raw; int code; bool error; };
    const Case cases[] = {
        {"-108", -108, false},
        {"Not authorized!", -5, true},
        {"<html><h1>404 Not Found</h1></html>", -4, true},
        {"<html><h1>502 Bad Gateway</h1></html>", -3, true},
        {"{\"broken\": ", -1, true},
        {"[1,2]", 0, false},
    };
    for (const auto& cs : cases) {
        service->SetCannedAnswer(QStringLiteral("canned"), QByteArray(cs.raw));
        auto r = c->Call(QStringLiteral("canned"), nullptr, false);
        if (cs.code == 0) {
            EXPECT_EQ(r->Text(), QString::fromLatin1(cs.raw));
            continue;
        }
        EXPECT_EQ(r->Kind(), vkInteger) << cs.raw;
        EXPECT_EQ(r->AsInteger(), cs.code) << cs.raw;
        EXPECT_EQ(IsErrorJSON(r.get()), cs.error) << cs.raw;
    }
    EXPECT_EQ(c->StatBytes(), 5);
    service->SetCannedAnswer(QStringLiteral("canned"), QByteArray());
    auto empty = c->Call(QStringLiteral("canned"), nullptr, false);
    EXPECT_TRUE(IsErrorJSON(empty.get()));
    EXPECT_EQ(empty->AsInteger(), -1);
    EXPECT_EQ(c->StatBytes(), 5);  // kept from the last answer read

    // A compressed answer that is no zlib stream.
    service->SetCannedAnswer(QStringLiteral("canned"), QByteArray("x\x9c garbage"));
    auto gz = c->Call(QStringLiteral("canned"), nullptr, true);
    EXPECT_TRUE(IsErrorJSON(gz.get()));
    EXPECT_EQ(gz->AsInteger(), -1);
    EXPECT_EQ(service->Requests().last().Query, QStringLiteral("canned&gz"));
}

TEST_F(RestCallTest, CompressedAnswersInflate)
{
    service->AddUser(QStringLiteral("ann@example.org"), QStringLiteral("pw"), 10);
    auto c = Client(QStringLiteral("ann@example.org"), QStringLiteral("pw"));
    auto r = c->Benchmark(true);
    EXPECT_EQ(r->Kind(), vkArray);
    EXPECT_EQ(r->Count(), 1000);
    EXPECT_GT(c->StatBytes(), 0);
    EXPECT_LT(c->StatBytes(), r->Utf8Text().size());  // the raw answer was the compressed one
    EXPECT_TRUE(c->Performance().contains(QStringLiteral(" kb in ")));
}

TEST_F(RestCallTest, CredentialsAndCertificatesAreChecked)
{
    service->AddUser(QStringLiteral("ann@example.org"), QStringLiteral("pw"), 10);
    auto c = Client(QStringLiteral("ann@example.org"), QStringLiteral("pw"));
    EXPECT_EQ(c->ServerTime() > 1700000000, true);
    EXPECT_EQ(service->Requests().last().Verb, QStringLiteral("GET"));
    EXPECT_EQ(service->Requests().last().User, QStringLiteral("ann@example.org"));
    EXPECT_TRUE(service->Requests().last().Body.isEmpty());

    c->Auth(QStringLiteral("ABC"), QString());  // ignored: both are needed
    EXPECT_EQ(c->CloudAuthU(), CloudDefaultAuthUser());
    c->Auth(QStringLiteral("ABC"), QStringLiteral("DEF"));
    int role = 0, statusEx = 0, id = 0, status = 0;
    QString name;
    EXPECT_EQ(c->getUserName(name, role, statusEx, id, status), -5);
    EXPECT_EQ(service->Requests().last().User, QStringLiteral("ABC"));

    auto good = Client(QStringLiteral("ann@example.org"), QStringLiteral("pw"));
    EXPECT_EQ(good->getUserName(name, role, statusEx, id, status), 0);
    EXPECT_EQ(name, QStringLiteral("ann"));
    EXPECT_EQ(role, 10);

    // Not trusted without the test authority; an unreadable authority file fails too.
    SetRestCAFile(QString());
    const int before = service->Requests().size();
    EXPECT_EQ(good->getUserName(name, role, statusEx, id, status), -1);
    SetRestCAFile(dir.filePath(QStringLiteral("missing.pem")));
    EXPECT_EQ(good->getUserName(name, role, statusEx, id, status), -1);
    EXPECT_EQ(service->Requests().size(), before);
    SetRestCAFile(caFile);
    EXPECT_EQ(good->getUserName(name, role, statusEx, id, status), 0);

    // A port nobody listens on: the service cannot be reached.
    TZTAVRestClient closed(QStringLiteral("https://127.0.0.1:1/api"), true);
    EXPECT_EQ(closed.Call(QStringLiteral("x"), nullptr, false)->AsInteger(), -2);
    TZTAVRestClient ftp(QStringLiteral("ftp://127.0.0.1/api"), true);
    EXPECT_EQ(ftp.Call(QStringLiteral("x"), nullptr, false)->AsInteger(), -1);
}

TEST_F(RestCallTest, SecondCallWhileOneRunsRaises)
{
    service->AddUser(QStringLiteral("ann@example.org"), QStringLiteral("pw"), 10);
    auto a = Client(QStringLiteral("ann@example.org"), QStringLiteral("pw"));
    auto b = Client(QStringLiteral("ann@example.org"), QStringLiteral("pw"));
    service->CloseGate();
    QString echoed;
    std::thread first([&] { echoed = a->Echo(QStringLiteral("held"))->ReadString(QStringLiteral("return")); });
    ASSERT_TRUE(service->WaitForRequests(1, 120000));
    EXPECT_EQ(ErrorOf([&] { b->Echo(QStringLiteral("second")); }), QStringLiteral("Cannot call simultaniously"));
    service->OpenGate();
    first.join();
    EXPECT_EQ(echoed, QStringLiteral("held"));
    EXPECT_EQ(service->Requests().size(), 1);
}

// A server that promises more than it sends: the connection was lost during the transfer.
TEST(RestTransport, CutTransferIsALostConnection)
{
    TLoopbackListener listener;
    ASSERT_GT(listener.Port(), 0);
    std::thread server([fd = listener.Fd()] {
        const int c = accept(fd, nullptr, nullptr);
        char buf[4096];
        (void)!read(c, buf, sizeof(buf));
        const char answer[] = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n[1,2]";
        (void)!write(c, answer, sizeof(answer) - 1);
        close(c);
    });
    TZTAVRestClient c(QStringLiteral("http://127.0.0.1:") + QString::number(listener.Port()) + QStringLiteral("/api"),
                      true);
    auto r = c.Call(QStringLiteral("x"), nullptr, false);
    server.join();
    EXPECT_TRUE(IsErrorJSON(r.get()));
    EXPECT_EQ(r->AsInteger(), rcConnectionLost);
}

// A service the system takes connections for but that never answers (frozen): timed out.
TEST(RestTransport, ASilentServiceTimesOut)
{
    TLoopbackListener listener;
    ASSERT_GT(listener.Port(), 0);
    SetRestTimeouts(1, 1);
    for (const char* scheme : {"https", "http"}) {
        TZTAVRestClient c(QString::fromLatin1(scheme) + QStringLiteral("://127.0.0.1:") +
                              QString::number(listener.Port()) + QStringLiteral("/api"),
                          true);
        auto r = c.Call(QStringLiteral("x"), nullptr, false);
        EXPECT_TRUE(IsErrorJSON(r.get())) << scheme;
        EXPECT_EQ(r->AsInteger(), rcServiceTimedOut) << scheme;
    }
    SetRestTimeouts(30, 60);
}

} // namespace
