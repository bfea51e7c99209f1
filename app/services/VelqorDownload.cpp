/*
 * Downloads a file over https through one of two transports, a libcurl one (tcURLMoniker) and a
 * QtNetwork one (tcIndy), and remembers which one last worked. DownloadToFile checks the address,
 * then runs Attempt, which writes into a QSaveFile and commits it only on success. Each transport
 * enforces MaxSize and https-only redirects and reports progress in per mille through the two
 * adapter classes; a true answer from the caller's handler aborts. The remembered code and a
 * one-shot reprobe flag are atomics that ReadTransport and WriteTransport load from and store to
 * the registry. The CA file name and the transport slots share one mutex.
 */
#include "app/services/VelqorDownload.h"

#include "cloud/rest/RestClient.h"
#include "platform/Registry.h"
#include "platform/core/MathUtil.h"

#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QUrl>

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <mutex>

namespace {

// The registry key and value under which the working transport code is kept between runs.
const QString kRegistryKey = QStringLiteral("Software\\Velqor");
const QString kRegistryValue = QStringLiteral("Alternative");
// Shared by both transports: redirect limit, connect timeout, and the time without data after
// which a transfer fails.
constexpr int kMaxRedirects = 10;
constexpr long kConnectTimeoutS = 30;
constexpr long kStallTimeoutS = 60;

// The transport that last worked, or tcNone when the next download has to probe both.
std::atomic<int> gCode{TVelqorDownload::tcNone};
// Set only by SetTransportCode; DownloadToFile consumes it once, after the first failure with a
// remembered code.
std::atomic<bool> gReprobe{false};

// Guards the CA file name and both transport slots. Function-local statics are created on first
// use, whatever the order of static initialisation.
std::mutex& SettingsLock()
{
    static std::mutex lock;
    return lock;
}

QString& CAFileName()
{
    static QString name;
    return name;
}

// Gives Count as per mille of Total, with Count clamped to 0 to Total. For example 505 of 1000
// gives 505.
int PerMille(qint64 Count, qint64 Total)
{
    // An unknown total gives -1, like the classic multiply-divide by 0.
    if (Total <= 0)
        return -1;
    if (Total <= std::numeric_limits<int>::max())
        return MulDiv(1000, int(std::clamp<qint64>(Count, 0, Total)), int(Total));
    // Past 2 GB the same rounding in 64 bits.
    return int((std::clamp<qint64>(Count, 0, Total) * 1000 + Total / 2) / Total);
}

// Requires a valid https address with a host; the scheme is compared case-insensitively.
bool IsHttps(const QUrl& URL)
{
    return URL.isValid() && URL.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0
           && !URL.host().isEmpty();
}

// ---- libcurl ------------------------------------------------------------------------------------

struct TCurlTransfer
{
    QIODevice* Target = nullptr;
    qint64 MaxSize = 0;
    qint64 Written = 0;
    bool TooBig = false;
    bool WriteFailed = false;
    bool Aborted = false;
    TVelqorDownloadIntf* Intf = nullptr;
};

// libcurl treats a return smaller than Size * Count as a write error and ends the transfer. The
// flags record which limit stopped it.
size_t CurlWrite(char* Data, size_t Size, size_t Count, void* User)
{
    auto* t = static_cast<TCurlTransfer*>(User);
    const qint64 n = qint64(Size * Count);
    // The size limit is checked before writing, so the file never exceeds MaxSize.
    if (t->Written + n > t->MaxSize) {
        t->TooBig = true;
        return 0;
    }
    if (t->Target->write(Data, n) != n) {
        t->WriteFailed = true;
        return 0;
    }
    t->Written += n;
    return size_t(n);
}

// A non-zero return makes libcurl abort with CURLE_ABORTED_BY_CALLBACK. Once set, Aborted stays
// set for the rest of the transfer.
int CurlProgress(void* User, curl_off_t DownloadTotal, curl_off_t DownloadNow, curl_off_t, curl_off_t)
{
    auto* t = static_cast<TCurlTransfer*>(User);
    if (t->Intf && t->Intf->OnProgress(qint64(DownloadNow), qint64(DownloadTotal)))
        t->Aborted = true;
    return t->Aborted ? 1 : 0;
}

class TCurlTransport : public TVelqorDownloadTransport
{
public:
    bool Get(const QString& URL, QIODevice& Target, qint64 MaxSize, const TVelqorDownloadOnProgress& OnProgress,
             void* Caller, bool& Aborted) override
    {
        // The Windows transport deleted the address's entry in the Internet cache first; nothing
        // is cached here, so there is nothing to delete.
        InitRestTransport();
        CURL* curl = curl_easy_init();
        if (!curl)
            return false;
        TVelqorDownloadIntf intf(OnProgress, Caller, URL);
        TCurlTransfer transfer;
        transfer.Target = &Target;
        transfer.MaxSize = MaxSize;
        // Without a handler no progress adapter is given, and CurlProgress never aborts.
        transfer.Intf = OnProgress ? &intf : nullptr;
        // The byte arrays outlive curl_easy_perform, because libcurl keeps the pointers handed to
        // these options.
        const QByteArray url = URL.toUtf8();
        const QByteArray ca = QFile::encodeName(TVelqorDownload::CAFile());
        curl_easy_setopt(curl, CURLOPT_URL, url.constData());
#if CURL_AT_LEAST_VERSION(7, 85, 0)
        // Only https is allowed, for the first request and for every redirect.
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
        curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
#else
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS, long(CURLPROTO_HTTPS));
        curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS, long(CURLPROTO_HTTPS));
#endif
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(curl, CURLOPT_MAXREDIRS, long(kMaxRedirects));
        curl_easy_setopt(curl, CURLOPT_USERAGENT, "Zentavo");
        // NOSIGNAL because the transfer may run outside the main thread, where libcurl's timeout
        // signals cannot be used.
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutS);
        // Fewer than 1 byte per second for kStallTimeoutS seconds ends the transfer.
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, kStallTimeoutS);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
        // Without a configured CA file, libcurl's default certificate store is used.
        if (!ca.isEmpty())
            curl_easy_setopt(curl, CURLOPT_CAINFO, ca.constData());
        // HTTP answers of 400 or above fail the transfer instead of writing their body into the
        // file.
        curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, CurlWrite);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, CurlProgress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
        const CURLcode result = curl_easy_perform(curl);
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        curl_easy_cleanup(curl);
        intf.Detach();
        Aborted = transfer.Aborted;
        // Success needs CURLE_OK, a 2xx status, and neither the size limit nor a failed write; an
        // abort sets Aborted and fails through the result code.
        return result == CURLE_OK && status >= 200 && status < 300 && !transfer.TooBig && !transfer.WriteFailed;
    }
};

// ---- QtNetwork ----------------------------------------------------------------------------------

class TQtTransport : public TVelqorDownloadTransport
{
public:
    bool Get(const QString& URL, QIODevice& Target, qint64 MaxSize, const TVelqorDownloadOnProgress& OnProgress,
             void* Caller, bool& Aborted) override
    {
        QNetworkAccessManager manager;
        // With this policy every redirect waits for redirectAllowed, which the redirected handler
        // below emits only for https targets.
        manager.setRedirectPolicy(QNetworkRequest::UserVerifiedRedirectPolicy);
        QNetworkRequest request{QUrl(URL)};
        request.setMaximumRedirectsAllowed(kMaxRedirects);
        request.setTransferTimeout(int(kStallTimeoutS * 1000));
        // Always loads from the network and caches nothing.
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Zentavo"));
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
        const QString ca = TVelqorDownload::CAFile();
        if (!ca.isEmpty())
            ssl.setCaCertificates(QSslCertificate::fromPath(ca, QSsl::Pem));
        request.setSslConfiguration(ssl);

        TVelqorDownloadIndyHelper helper(OnProgress, Caller);
        bool failed = false, begun = false;
        qint64 written = 0;
        QNetworkReply* reply = manager.get(request);
        QEventLoop loop;
        // The handlers capture locals by reference. They are safe only because the reply is
        // deleted before Get returns.
        QObject::connect(reply, &QNetworkReply::redirected, reply, [&](const QUrl& To) {
            // Only https is followed: the file the user installs comes by an authenticated chain.
            if (IsHttps(To)) {
                emit reply->redirectAllowed();
            } else {
                failed = true;
                reply->abort();
            }
        });
        // Drains whatever the reply has buffered. Going past MaxSize or a short write aborts the
        // reply, which also ends the event loop through finished.
        const auto take = [&] {
            const QByteArray data = reply->readAll();
            if (data.isEmpty() || failed)
                return;
            if (written + data.size() > MaxSize || Target.write(data) != data.size()) {
                failed = true;
                reply->abort();
                return;
            }
            written += data.size();
        };
        QObject::connect(reply, &QNetworkReply::readyRead, reply, take);
        QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [&](qint64 Received, qint64 Total) {
            if (Aborted || failed)
                return;
            // The first progress signal fixes the total for every later per-mille value; an
            // unknown total of -1 makes each value -1.
            if (!begun) {
                begun = true;
                helper.WorkBegin(Total);
            }
            if (helper.Work(Received)) {
                Aborted = true;
                reply->abort();
            }
        });
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // Waits without user input events; the finished signal quits the loop, also after an
        // abort.
        if (!reply->isFinished())
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        // Takes the data still buffered when the reply finished.
        take();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const bool ok = !failed && !Aborted && reply->error() == QNetworkReply::NoError && status >= 200 && status < 300;
        delete reply;
        // The final 1000 is reported only after a successful transfer.
        if (ok)
            helper.WorkEnd();
        return ok;
    }
};

// Two lazily filled slots. Every code other than tcURLMoniker, tcNone included, maps to the tcIndy
// slot.
std::shared_ptr<TVelqorDownloadTransport>& TransportSlot(int Code)
{
    static std::shared_ptr<TVelqorDownloadTransport> moniker, indy;
    return Code == TVelqorDownload::tcURLMoniker ? moniker : indy;
}

// Returns a shared_ptr copy, so a transport replaced by SetTransport during a transfer stays alive
// until that transfer ends.
std::shared_ptr<TVelqorDownloadTransport> Transport(int Code)
{
    std::lock_guard lock(SettingsLock());
    std::shared_ptr<TVelqorDownloadTransport>& slot = TransportSlot(Code);
    if (!slot) {
        if (Code == TVelqorDownload::tcURLMoniker)
            slot = std::make_shared<TCurlTransport>();
        else
            slot = std::make_shared<TQtTransport>();
    }
    return slot;
}

// One attempt into a temporary file beside the target; the target is replaced only on success.
bool Attempt(int Code, const QString& URL, const QString& FilePath, const TVelqorDownloadOnProgress& OnProgress,
             void* Caller, qint64 MaxSize, bool& Aborted)
{
    // Reset first, so a false result can be told apart as an abort or as a failure.
    Aborted = false;
    QSaveFile file(FilePath);
    // With direct-write fallback off, a folder where no temporary file can be made fails the open
    // instead of writing straight into the target.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    bool ok = false;
    try {
        ok = Transport(Code)->Get(URL, file, MaxSize, OnProgress, Caller, Aborted);
    } catch (...) {
        ok = false;
    }
    if (!ok) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

}  // namespace

// ---- progress adapters ------------------------------------------------------------------------

TVelqorDownloadIntf::TVelqorDownloadIntf(TVelqorDownloadOnProgress OnProgress, void* Caller, QString Status)
    : fOnProgress(std::move(OnProgress)), fCaller(Caller), fStatus(std::move(Status))
{
}

// Converts the byte counts to per mille and passes the status text, the address for the libcurl
// transport. True means the handler asked to abort.
bool TVelqorDownloadIntf::OnProgress(qint64 Progress, qint64 Maximum)
{
    if (!fOnProgress)
        return false;
    bool aborted = false;
    fOnProgress(fCaller, PerMille(Progress, Maximum), fStatus, aborted);
    return aborted;
}

TVelqorDownloadIndyHelper::TVelqorDownloadIndyHelper(TVelqorDownloadOnProgress OnProgress, void* Caller)
    : fOnProgress(std::move(OnProgress)), fCaller(Caller)
{
}

void TVelqorDownloadIndyHelper::WorkBegin(qint64 Total)
{
    fTotal = Total;
}

// The same conversion against the total set by WorkBegin, with an empty status.
bool TVelqorDownloadIndyHelper::Work(qint64 Count)
{
    if (!fOnProgress)
        return false;
    bool aborted = false;
    fOnProgress(fCaller, PerMille(Count, fTotal), QString(), aborted);
    return aborted;
}

void TVelqorDownloadIndyHelper::WorkEnd()
{
    if (!fOnProgress)
        return;
    bool aborted = false;
    fOnProgress(fCaller, 1000, QString(), aborted);
}

// ---- the download -------------------------------------------------------------------------------

bool TVelqorDownload::DownloadToFile(const QString& URL, const QString& FilePath,
                                     const TVelqorDownloadOnProgress& OnProgress, void* Caller, qint64 MaxSize)
{
    // Rejects anything but an https address with a host, and an empty file path, before any
    // transport runs.
    if (!IsHttps(QUrl(URL)) || FilePath.isEmpty())
        return false;
    bool aborted = false;
    int code = gCode.load();
    // A remembered code is tried alone first.
    if (code == tcURLMoniker || code == tcIndy) {
        const bool ok = Attempt(code, URL, FilePath, OnProgress, Caller, MaxSize, aborted);
        // An abort is the user's choice, not a transport failure: no fallback, the code stays.
        if (ok || aborted)
            return ok;
        // After a failure, only the first one since a SetTransportCode with Reprobe true falls
        // back to probing. compare_exchange resets the code only if no other thread changed it
        // meanwhile. For example, a registry code tcIndy that fails once leads to a probe of
        // libcurl and then QtNetwork; a later failure just returns false.
        if (gReprobe.exchange(false)) {
            gCode.compare_exchange_strong(code, tcNone);
            code = tcNone;
        }
        if (code != tcNone)
            return false;
    }
    // The probe tries libcurl first, then QtNetwork; the first to succeed becomes the remembered
    // code. An abort during the libcurl attempt ends the probe.
    if (Attempt(tcURLMoniker, URL, FilePath, OnProgress, Caller, MaxSize, aborted)) {
        gCode.store(tcURLMoniker);
        return true;
    }
    if (aborted)
        return false;
    if (Attempt(tcIndy, URL, FilePath, OnProgress, Caller, MaxSize, aborted)) {
        gCode.store(tcIndy);
        return true;
    }
    return false;
}

// Only tcURLMoniker or tcIndy are taken from the registry. A valid value also allows one reprobe,
// so a stored transport that now fails does not lock out the other.
void TVelqorDownload::ReadTransport()
{
    int code = tcNone;
    TRegistry reg;
    if (reg.OpenKey(kRegistryKey, false) && reg.ValueExists(kRegistryValue)) {
        const int value = reg.ReadInteger(kRegistryValue, tcNone);
        if (value == tcURLMoniker || value == tcIndy)
            code = value;
    }
    // A missing or invalid value gives tcNone without a reprobe, so the next download probes at
    // once.
    SetTransportCode(code, code != tcNone);
}

// Stores the current code, tcNone included.
void TVelqorDownload::WriteTransport()
{
    try {
        TRegistry reg;
        if (reg.OpenKey(kRegistryKey, true))
            reg.WriteInteger(kRegistryValue, gCode.load());
    } catch (...) {
        // The program is ending; a registry that cannot be written only costs a probe next time.
    }
}

int TVelqorDownload::TransportCode()
{
    return gCode.load();
}

void TVelqorDownload::SetTransportCode(int Code, bool Reprobe)
{
    gCode.store(Code);
    gReprobe.store(Reprobe);
}

void TVelqorDownload::SetCAFile(const QString& FileName)
{
    std::lock_guard lock(SettingsLock());
    CAFileName() = FileName;
}

QString TVelqorDownload::CAFile()
{
    std::lock_guard lock(SettingsLock());
    return CAFileName();
}

// Replaces the transport for a code; a null pointer makes Transport create the built-in one again
// on its next call.
void TVelqorDownload::SetTransport(int Code, std::shared_ptr<TVelqorDownloadTransport> Transport)
{
    std::lock_guard lock(SettingsLock());
    TransportSlot(Code) = std::move(Transport);
}
