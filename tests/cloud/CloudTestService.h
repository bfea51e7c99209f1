#pragma once

#include "cloud/rest/CloudAuth.h"
#include "cloud/rest/RestClient.h"
#include "cloud/rest/RestQueue.h"
#include "tools/cloud-service/CloudService.h"
#include "tools/cloud-service/TestCertificates.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

// The local cloud service on 127.0.0.1 with its test authority, and the worker, for one test.
class CloudServiceTest : public ::testing::Test
{
protected:
    static std::shared_ptr<TestCertificates> Certificates()
    {
        static std::shared_ptr<TestCertificates> certs = TestCertificates::Generate();
        return certs;
    }

    void SetUp() override
    {
        InitRestTransport();
        service = std::make_unique<TCloudService>(true, QString(), Certificates());
        service->Start(0);
        caFile = dir.filePath(QStringLiteral("ca.pem"));
        QFile f(caFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(service->CAPem());
        f.close();
        SetRestCAFile(caFile);
        CreateRestQueue();
        TZTAVRestThread::StartWorker();
    }

    void TearDown() override
    {
        TZTAVRestThread::SafeTerminate(true, true);
        FreeRestQueue();
        service->Stop();
        SetRestCAFile(QString());
        TZTAVRestClient::SetDebugHook(nullptr);
    }

    // A client for a seeded user, used directly (as on the worker) unless Queued.
    std::unique_ptr<TZTAVRestClient> Client(const QString& Email, const QString& Password, bool Queued = false)
    {
        auto c = std::make_unique<TZTAVRestClient>(service->URL(), Email, CloudPasswordHash(Password, 1), !Queued);
        c->SetVersion(QStringLiteral("2.0.0"));
        return c;
    }

    // Runs main-thread calls and events until Done or the deadline (far beyond what a busy machine
    // takes: a state that is reached returns at once).
    static bool WaitUntil(const std::function<bool()>& Done, int TimeoutMs = 120000)
    {
        QElapsedTimer t;
        t.start();
        while (!Done()) {
            if (t.elapsed() > TimeoutMs)
                return false;
            CheckSynchronize(10);
            QCoreApplication::processEvents();
        }
        return true;
    }

    QTemporaryDir dir;
    QString caFile;
    std::unique_ptr<TCloudService> service;
};
