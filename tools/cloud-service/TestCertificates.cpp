#include "tools/cloud-service/TestCertificates.h"

#include "platform/core/Exception.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace {

// Every OpenSSL failure here ends as an Exception with a fixed prefix.
[[noreturn]] void Fail(const char* what)
{
    throw Exception(QStringLiteral("Test certificate: ") + QString::fromLatin1(what));
}

// These holders free their object on scope exit, so a Fail thrown between creating and signing
// does not leave the key or certificate behind.
struct TPKey
{
    EVP_PKEY* p = nullptr;
    ~TPKey() { EVP_PKEY_free(p); }
};

struct TCert
{
    X509* p = nullptr;
    ~TCert() { X509_free(p); }
};

EVP_PKEY* NewKey()
{
    // Generates an elliptic-curve key pair on the P-256 curve.
    EVP_PKEY* key = EVP_EC_gen("P-256");
    if (!key)
        Fail("key");
    return key;
}

void AddExtension(X509* cert, X509* issuer, int nid, const char* value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The context names both issuer and subject, so "hash" and "keyid" values can be computed from
    // their keys.
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    // X509_add_ext stores a copy at the end (-1), which is why ext is freed afterwards.
    if (!ext || !X509_add_ext(cert, ext, -1))
        Fail("extension");
    X509_EXTENSION_free(ext);
}

X509* NewCertificate(EVP_PKEY* key, const char* commonName, long serial)
{
    X509* cert = X509_new();
    if (!cert)
        Fail("certificate");
    // Version value 2 means X.509 v3, which extensions require.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
    // The certificate is valid from an hour back, so a clock slightly behind still accepts it, for
    // 825 days: 60*60*24*825 = 71,280,000 seconds.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 60L * 60 * 24 * 825);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    // Only the subject is set here; each caller sets the issuer itself.
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Zentavo test"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    return cert;
}

QByteArray ToPem(X509* cert)
{
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, cert);
    char* data = nullptr;
    // BIO_get_mem_data points into the BIO's own buffer, so the bytes are copied into the
    // QByteArray before BIO_free.
    const long n = BIO_get_mem_data(bio, &data);
    QByteArray pem(data, int(n));
    BIO_free(bio);
    return pem;
}

QByteArray KeyToPem(EVP_PKEY* key)
{
    BIO* bio = BIO_new(BIO_s_mem());
    // The key is written unencrypted, with no cipher and no passphrase.
    PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    const long n = BIO_get_mem_data(bio, &data);
    QByteArray pem(data, int(n));
    BIO_free(bio);
    return pem;
}

QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    // A missing or unreadable file gives an empty array, which Load treats as absent.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TestCertificates::TestCertificates() = default;
TestCertificates::~TestCertificates() = default;

std::unique_ptr<TestCertificates> TestCertificates::Generate()
{
    TPKey caKey{NewKey()};
    TCert ca{NewCertificate(caKey.p, "Zentavo test authority", 1)};
    // Self-signed: the issuer is the certificate's own subject.
    X509_set_issuer_name(ca.p, X509_get_subject_name(ca.p));
    // CA:TRUE and keyCertSign let a verifier accept this certificate as the signer of the server
    // certificate.
    AddExtension(ca.p, ca.p, NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(ca.p, ca.p, NID_key_usage, "critical,keyCertSign,cRLSign");
    AddExtension(ca.p, ca.p, NID_subject_key_identifier, "hash");
    if (!X509_sign(ca.p, caKey.p, EVP_sha256()))
        Fail("sign authority");

    TPKey key{NewKey()};
    TCert cert{NewCertificate(key.p, "127.0.0.1", 2)};
    // The issuer is copied from the authority's subject so that a client can chain the certificate
    // to ca.pem.
    X509_set_issuer_name(cert.p, X509_get_subject_name(ca.p));
    AddExtension(cert.p, ca.p, NID_basic_constraints, "critical,CA:FALSE");
    // Both the address and the name a client may connect by are listed for hostname checks.
    AddExtension(cert.p, ca.p, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    AddExtension(cert.p, ca.p, NID_ext_key_usage, "serverAuth");
    // "keyid" copies the authority's subject key identifier, so the authority needs its "hash"
    // extension before this.
    AddExtension(cert.p, ca.p, NID_authority_key_identifier, "keyid");
    // Signed with the authority's key, not with the server's own key.
    if (!X509_sign(cert.p, caKey.p, EVP_sha256()))
        Fail("sign server");

    auto result = std::make_unique<TestCertificates>();
    result->fCAPem = ToPem(ca.p);
    result->fServerPem = ToPem(cert.p);
    result->fServerKeyPem = KeyToPem(key.p);
    return result;
}

QString TestCertificates::CAFileName(const QString& Folder)
{
    return QDir(Folder).filePath(QStringLiteral("ca.pem"));
}

std::unique_ptr<TestCertificates> TestCertificates::Load(const QString& Folder)
{
    auto result = std::make_unique<TestCertificates>();
    const QDir dir(Folder);
    result->fCAPem = ReadFile(CAFileName(Folder));
    result->fServerPem = ReadFile(dir.filePath(QStringLiteral("server.pem")));
    result->fServerKeyPem = ReadFile(dir.filePath(QStringLiteral("server-key.pem")));
    if (result->fCAPem.isEmpty() || result->fServerPem.isEmpty() || result->fServerKeyPem.isEmpty())
        return nullptr;
    // Both texts are parsed only to prove they are usable; the parsed objects are freed and the
    // result keeps only the text.
    X509* cert = result->ServerCertificate();
    EVP_PKEY* key = result->ServerKey();
    const bool ok = cert && key;
    X509_free(cert);
    EVP_PKEY_free(key);
    return ok ? std::move(result) : nullptr;
}

void TestCertificates::Save(const QString& Folder) const
{
    const QDir dir(Folder);
    const auto write = [&](const QString& name, const QByteArray& data, QFileDevice::Permissions perms) {
        // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
        // write leaves any earlier file as it was.
        QSaveFile f(dir.filePath(name));
        if (!f.open(QIODevice::WriteOnly) || !f.setPermissions(perms) || f.write(data) != data.size() || !f.commit())
            throw Exception(QStringLiteral("Cannot write ") + dir.filePath(name));
    };
    const auto pub = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    // The key file is readable by its owner only; the two certificates are readable by everyone.
    write(QStringLiteral("server-key.pem"), fServerKeyPem, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    write(QStringLiteral("server.pem"), fServerPem, pub);
    write(QStringLiteral("ca.pem"), fCAPem, pub);
}

X509* TestCertificates::ServerCertificate() const
{
    // Each call parses the PEM again and hands over a new object for the caller to free, or null
    // when the text does not parse.
    BIO* bio = BIO_new_mem_buf(fServerPem.constData(), int(fServerPem.size()));
    X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    return cert;
}

EVP_PKEY* TestCertificates::ServerKey() const
{
    BIO* bio = BIO_new_mem_buf(fServerKeyPem.constData(), int(fServerKeyPem.size()));
    EVP_PKEY* key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    return key;
}
