// The file download: both transports against a local HTTPS server, and the choice of transport
// with its registry value.

#include "app/services/VelqorDownload.h"

#include "../common/TestHttpsServer.h"
#include "platform/Registry.h"
#include "tools/cloud-service/TestCertificates.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <thread>
#include <vector>

namespace {

QByteArray ReadFile(const QString& Name)
{
    QFile f(Name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void WriteFile(const QString& Name, const QByteArray& Data)
{
    QFile f(Name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(Data);
}

// Everything in a folder but the files named.
QStringList Leftovers(const QString& Folder, const QStringList& Expected)
{
    QStringList names = QDir(Folder).entryList(QDir::Files | QDir::Hidden);
    for (const QString& e : Expected)
        names.removeAll(e);
    return names;
}

class DownloadTransports : public ::testing::TestWithParam<int>
{
protected:
    static void SetUpTestSuite()
    {
        trusted = TestCertificates::Generate();
        server = new TTestHttpsServer(trusted);
        server->Start();
        untrusted = new TTestHttpsServer(TestCertificates::Generate());
        untrusted->Start();
    }
    static void TearDownTestSuite()
    {
        delete server;
        delete untrusted;
        server = untrusted = nullptr;
        trusted.reset();
    }

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        caFile = dir.filePath("ca.pem");
        WriteFile(caFile, trusted->CAPem());
        TVelqorDownload::SetCAFile(caFile);
        // This transport only: no fallback to the other.
        TVelqorDownload::SetTransportCode(GetParam(), false);
    }
    void TearDown() override
    {
        TVelqorDownload::SetCAFile(QString());
        TVelqorDownload::SetTransportCode(TVelqorDownload::tcNone, false);
    }

    // Downloads into "target" and records the progress calls.
    bool Download(const QString& URL, qint64 MaxSize = TVelqorDownload::MaxFileSize, int AbortAt = -2)
    {
        progress.clear();
        statuses.clear();
        int caller = 0;
        return TVelqorDownload::DownloadToFile(
            URL, Target(),
            [&](void* Sender, int Progress, const QString& Status, bool& Aborted) {
                EXPECT_EQ(Sender, &caller);
                progress.push_back(Progress);
                statuses << Status;
                if (AbortAt > -2 && Progress >= AbortAt)
                    Aborted = true;
            },
            &caller, MaxSize);
    }
    QString Target() const { return dir.filePath("target.bin"); }

    static inline std::shared_ptr<TestCertificates> trusted;
    static inline TTestHttpsServer* server = nullptr;
    static inline TTestHttpsServer* untrusted = nullptr;
    QTemporaryDir dir;
    QString caFile;
    std::vector<int> progress;
    QStringList statuses;
};

QByteArray RandomBody(int Size)
{
    QByteArray body(Size, '\0');
    for (char& c : body)
        c = char(QRandomGenerator::global()->bounded(256));
    return body;
}

TEST_P(DownloadTransports, BodiesArriveByteForByteWithProgress)
{
    const QByteArray body = RandomBody(300000);
    server->AddFile("/file.bin", body);
    ASSERT_TRUE(Download(server->URL("/file.bin")));
    EXPECT_EQ(ReadFile(Target()), body);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 1000);
    for (size_t i = 1; i < progress.size(); ++i)
        EXPECT_LE(progress[i - 1], progress[i]);
    // The status text is the address (libcurl) or empty (QtNetwork).
    const QString status = GetParam() == TVelqorDownload::tcURLMoniker ? server->URL("/file.bin") : QString();
    EXPECT_EQ(statuses.last(), status);
    EXPECT_EQ(TVelqorDownload::TransportCode(), GetParam());
    EXPECT_EQ(Leftovers(dir.path(), {"ca.pem", "target.bin"}), QStringList());

    // Without a length the progress is -1 until the end; the download still succeeds.
    server->AddChunked("/chunked.bin", body, 30000, 20);
    ASSERT_TRUE(Download(server->URL("/chunked.bin")));
    EXPECT_EQ(ReadFile(Target()), body);
    EXPECT_NE(std::find(progress.begin(), progress.end(), -1), progress.end()) << ::testing::PrintToString(progress);

    // Redirects within https are followed.
    server->AddRedirect("/moved", "/file.bin");
    ASSERT_TRUE(Download(server->URL("/moved")));
    EXPECT_EQ(ReadFile(Target()), body);
}

TEST_P(DownloadTransports, FailuresLeaveAnOldTargetAndNoPartialFile)
{
    server->AddFile("/ok", "fine");
    server->AddStatus("/missing", 404);
    server->AddStatus("/broken", 500);
    server->AddRedirect("/to-http", "http://127.0.0.1:" + QString::number(server->Port()) + "/ok");
    server->AddRedirect("/to-file", "file:///etc/hostname");
    server->AddCut("/cut", RandomBody(200000));
    server->AddFile("/big", RandomBody(5000));
    server->AddRedirect("/loop", "/loop");
    untrusted->AddFile("/ok", "fine");
    const struct {
        const char* name;
        QString url;
        qint64 maxSize;
    } cases[] = {
        {"404", server->URL("/missing"), TVelqorDownload::MaxFileSize},
        {"500", server->URL("/broken"), TVelqorDownload::MaxFileSize},
        {"redirect to http", server->URL("/to-http"), TVelqorDownload::MaxFileSize},
        {"redirect to file:", server->URL("/to-file"), TVelqorDownload::MaxFileSize},
        {"connection cut mid-body", server->URL("/cut"), TVelqorDownload::MaxFileSize},
        {"larger than allowed", server->URL("/big"), 4000},
        {"endless redirects", server->URL("/loop"), TVelqorDownload::MaxFileSize},
        {"untrusted certificate", untrusted->URL("/ok"), TVelqorDownload::MaxFileSize},
        {"plain http", "http://127.0.0.1:" + QString::number(server->Port()) + "/ok", TVelqorDownload::MaxFileSize},
    };
    for (const auto& c : cases) {
        WriteFile(Target(), "old target");
        EXPECT_FALSE(Download(c.url, c.maxSize)) << c.name;
        EXPECT_EQ(ReadFile(Target()), "old target") << c.name;
        EXPECT_EQ(Leftovers(dir.path(), {"ca.pem", "target.bin"}), QStringList()) << c.name;
        QFile::remove(Target());
        EXPECT_FALSE(Download(c.url, c.maxSize)) << c.name;
        EXPECT_FALSE(QFileInfo::exists(Target())) << c.name;
    }
    // A failure of a transport found in this run keeps it.
    EXPECT_EQ(TVelqorDownload::TransportCode(), GetParam());
}

TEST_P(DownloadTransports, RunsOnTheCheckThread)
{
    // The update check downloads from a thread of its own, without an event loop of its own.
    const QByteArray body = RandomBody(100000);
    server->AddFile("/threaded.bin", body);
    bool ok = false;
    std::thread worker([&] {
        ok = TVelqorDownload::DownloadToFile(server->URL("/threaded.bin"), Target(), nullptr, nullptr);
    });
    worker.join();
    EXPECT_TRUE(ok);
    EXPECT_EQ(ReadFile(Target()), body);
}

TEST_P(DownloadTransports, AbortEndsTheDownload)
{
    server->AddChunked("/slow", RandomBody(400000), 20000, 20);
    WriteFile(Target(), "old target");
    EXPECT_FALSE(Download(server->URL("/slow"), TVelqorDownload::MaxFileSize, -1));
    EXPECT_EQ(ReadFile(Target()), "old target");
    EXPECT_EQ(Leftovers(dir.path(), {"ca.pem", "target.bin"}), QStringList());
    EXPECT_EQ(TVelqorDownload::TransportCode(), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Both, DownloadTransports,
                         ::testing::Values(int(TVelqorDownload::tcURLMoniker), int(TVelqorDownload::tcIndy)),
                         [](const ::testing::TestParamInfo<int>& Info) {
                             return Info.param == TVelqorDownload::tcURLMoniker ? std::string("libcurl")
                                                                                : std::string("QtNetwork");
                         });

// A transport that answers as told and records every attempt.
class FakeTransport : public TVelqorDownloadTransport
{
public:
    FakeTransport(int Code, std::vector<int>& Log) : fCode(Code), fLog(Log) {}
    bool Get(const QString&, QIODevice& Target, qint64, const TVelqorDownloadOnProgress&, void*, bool& Aborted) override
    {
        fLog.push_back(fCode);
        Target.write("from " + QByteArray::number(fCode));
        Aborted = Abort;
        return Works && !Abort;
    }
    bool Works = false;
    bool Abort = false;

private:
    int fCode;
    std::vector<int>& fLog;
};

class DownloadChoice : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        previousRegistry = TRegistry::FileName();
        TRegistry::SetFileName(dir.filePath("Registry.ini"));
        moniker = std::make_shared<FakeTransport>(TVelqorDownload::tcURLMoniker, log);
        indy = std::make_shared<FakeTransport>(TVelqorDownload::tcIndy, log);
        TVelqorDownload::SetTransport(TVelqorDownload::tcURLMoniker, moniker);
        TVelqorDownload::SetTransport(TVelqorDownload::tcIndy, indy);
    }
    void TearDown() override
    {
        TVelqorDownload::SetTransport(TVelqorDownload::tcURLMoniker, nullptr);
        TVelqorDownload::SetTransport(TVelqorDownload::tcIndy, nullptr);
        TVelqorDownload::SetTransportCode(TVelqorDownload::tcNone, false);
        TRegistry::SetFileName(previousRegistry);
    }

    // The transports tried by one download.
    std::vector<int> Tries(bool& Ok)
    {
        log.clear();
        Ok = TVelqorDownload::DownloadToFile("https://example.invalid/f", dir.filePath("f"), nullptr, nullptr);
        return log;
    }
    void StoreAlternative(const QString& Value)
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey("Software\\Velqor", true));
        if (Value.isNull())
            reg.DeleteValue("Alternative");
        else
            reg.WriteString("Alternative", Value);
    }

    QTemporaryDir dir;
    QString previousRegistry;
    std::vector<int> log;
    std::shared_ptr<FakeTransport> moniker, indy;
};

TEST_F(DownloadChoice, StoredAlternativeDecidesTheFirstTry)
{
    const struct {
        QString stored;
        int code;
        std::vector<int> tries;  // with both transports failing
    } cases[] = {
        {QString(), 0, {1, 3}}, {"1", 1, {1, 1, 3}}, {"2", 0, {1, 3}}, {"3", 3, {3, 1, 3}}, {"x", 0, {1, 3}},
    };
    for (const auto& c : cases) {
        StoreAlternative(c.stored);
        TVelqorDownload::ReadTransport();
        EXPECT_EQ(TVelqorDownload::TransportCode(), c.code) << c.stored.toStdString();
        bool ok = true;
        EXPECT_EQ(Tries(ok), c.tries) << c.stored.toStdString();
        EXPECT_FALSE(ok);
        // Nothing worked, so nothing is known: the next download probes both again.
        EXPECT_EQ(Tries(ok), (std::vector<int>{1, 3})) << c.stored.toStdString();
        EXPECT_EQ(TVelqorDownload::TransportCode(), 0) << c.stored.toStdString();
    }
}

TEST_F(DownloadChoice, ReprobeOnceAfterARememberedTransportFails)
{
    StoreAlternative("3");
    TVelqorDownload::ReadTransport();
    moniker->Works = true;
    bool ok = false;
    EXPECT_EQ(Tries(ok), (std::vector<int>{3, 1}));
    EXPECT_TRUE(ok);
    EXPECT_EQ(ReadFile(dir.filePath("f")), "from 1");
    EXPECT_EQ(TVelqorDownload::TransportCode(), 1);
    // Found in this run: a later failure gets no probe of the other transport.
    moniker->Works = false;
    indy->Works = true;
    EXPECT_EQ(Tries(ok), std::vector<int>{1});
    EXPECT_FALSE(ok);
    EXPECT_EQ(TVelqorDownload::TransportCode(), 1);
    // The code goes back to the registry at the end.
    TVelqorDownload::WriteTransport();
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Velqor", false));
    EXPECT_EQ(reg.ReadInteger("Alternative", -1), 1);
}

TEST_F(DownloadChoice, AnAbortIsNoTransportFailure)
{
    // A remembered transport aborted: no probe, its code and its one re-probe stay.
    StoreAlternative("3");
    TVelqorDownload::ReadTransport();
    indy->Abort = true;
    bool ok = true;
    EXPECT_EQ(Tries(ok), std::vector<int>{3});
    EXPECT_FALSE(ok);
    EXPECT_EQ(TVelqorDownload::TransportCode(), 3);
    indy->Abort = false;
    moniker->Works = true;
    EXPECT_EQ(Tries(ok), (std::vector<int>{3, 1}));
    EXPECT_TRUE(ok);
    // With none known yet an abort of the first transport ends the download too.
    TVelqorDownload::SetTransportCode(TVelqorDownload::tcNone, false);
    moniker->Abort = true;
    EXPECT_EQ(Tries(ok), std::vector<int>{1});
    EXPECT_FALSE(ok);
    EXPECT_EQ(TVelqorDownload::TransportCode(), 0);
}

}  // namespace
