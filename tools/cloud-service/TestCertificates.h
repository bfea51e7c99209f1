#pragma once

#include <QByteArray>

#include <memory>

typedef struct x509_st X509;
typedef struct evp_pkey_st EVP_PKEY;

// A test authority and a certificate for 127.0.0.1 and localhost signed by it, made afresh with
// OpenSSL: nothing secret is kept in the repository.
class TestCertificates
{
public:
    TestCertificates();
    ~TestCertificates();
    TestCertificates(const TestCertificates&) = delete;
    TestCertificates& operator=(const TestCertificates&) = delete;

    // Makes new keys and certificates; raises on an OpenSSL failure.
    static std::unique_ptr<TestCertificates> Generate();
    // Reads a set saved by Save; null when the files are missing or unreadable.
    static std::unique_ptr<TestCertificates> Load(const QString& Folder);
    // Writes ca.pem, server.pem and server-key.pem (mode 0600) into Folder.
    void Save(const QString& Folder) const;

    QByteArray CAPem() const { return fCAPem; }
    QByteArray ServerPem() const { return fServerPem; }
    QByteArray ServerKeyPem() const { return fServerKeyPem; }
    // New references for the server; the caller frees them.
    X509* ServerCertificate() const;
    EVP_PKEY* ServerKey() const;

    static QString CAFileName(const QString& Folder);

private:
    QByteArray fCAPem;
    QByteArray fServerPem;
    QByteArray fServerKeyPem;
};
