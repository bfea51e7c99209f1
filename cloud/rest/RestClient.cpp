/*
 * Runs one HTTP(S) exchange with the cloud service through libcurl and turns its outcome into a
 * JSON tree or a negative result code. TZTAVRestClient::Call drives the path: it builds the method
 * URL, sends the request through HttpRequest, judges the raw answer with CheckResponse, inflates
 * it with InflateZlib when asked, and parses it. Every failure on the way becomes a
 * TZTAVErrorJSON. Process-wide settings (CA file, timeouts, debug hook) live in globals that each
 * request reads, and one global lock lets only one exchange run at a time across all clients.
 */
#include "cloud/rest/RestClient.h"

#include "cloud/rest/CloudAuth.h"
#include "platform/core/Format.h"
#include "platform/core/Thread.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QUrl>

#include <curl/curl.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>

namespace {

// Taken with try_to_lock for the whole of Call and shared by every client instance, so at most one
// exchange runs in the process.
std::mutex gCallLock;
// Guards the CA file name and the debug hook, which both worker and main threads read.
std::mutex gSettingsLock;
QString gCAFile;
// Read once per request, so a change applies to the next request and not to one already running.
std::atomic<int> gConnectSeconds{30};
std::atomic<int> gStallSeconds{60};
// Only Call increments this, and only after SetUtf8 has parsed the answer.
std::atomic<quint64> gAnswered{0};
TRestDebugHook gDebugHook;

// Per-transfer state handed to WriteAnswer through CURLOPT_WRITEDATA; it lives on HttpRequest's
// stack while curl_easy_perform runs.
struct TTransfer
{
    QByteArray* Answer = nullptr;
    // Lets HttpRequest report -1 for an oversized answer instead of libcurl's write error.
    bool TooLarge = false;
};

size_t WriteAnswer(char* data, size_t size, size_t count, void* user)
{
    auto* t = static_cast<TTransfer*>(user);
    const size_t n = size * count;
    // The check comes before appending, so Answer never exceeds the limit; a chunk that would
    // cross it is dropped whole, and Answer keeps what arrived before it.
    if (t->Answer->size() + qint64(n) > MaxRestAnswerBytes) {
        t->TooLarge = true;
        return 0;  // ends the transfer with an error
    }
    t->Answer->append(data, qsizetype(n));
    return n;
}

// Ends a transfer when the worker it runs on is told to stop.
int TransferProgress(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    // A nonzero return makes libcurl abort the transfer; RestCurlResult then maps the resulting
    // code to -1.
    return TThread::CheckTerminated() ? 1 : 0;
}

} // namespace

// The node is an integer like any the service sends; only its dynamic type, checked by
// IsErrorJSON, marks it as a failure.
std::unique_ptr<TJSON> TZTAVErrorJSON::Create(int Code)
{
    std::unique_ptr<TJSON> node(new TZTAVErrorJSON());
    node->SetAsInteger(Code);
    return node;
}

bool IsErrorJSON(const TJSON* Node)
{
    return dynamic_cast<const TZTAVErrorJSON*>(Node) != nullptr;
}

void InitRestTransport()
{
    static std::once_flag once;
    // curl_global_init is not thread-safe; call_once keeps a second caller from running it again
    // or at the same time.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

void SetRestCAFile(const QString& FileName)
{
    std::lock_guard lock(gSettingsLock);
    gCAFile = FileName;
}

void SetRestTimeouts(int ConnectSeconds, int StallSeconds)
{
    // Values below 1 are raised to 1, so SetRestTimeouts(0, -5) still leaves finite limits of 1
    // and 1.
    gConnectSeconds = std::max(1, ConnectSeconds);
    gStallSeconds = std::max(1, StallSeconds);
}

QString RestCAFile()
{
    std::lock_guard lock(gSettingsLock);
    return gCAFile;
}

void CrackURL(const QString& URL, QString& Host, QString& Path, int& Port, QString& Scheme)
{
    // StrictMode makes malformed text invalid instead of repairing it, so the check below rejects
    // it.
    const QUrl url(URL, QUrl::StrictMode);
    Scheme = url.scheme().toLower();  // QUrl keeps schemes lower case already
    if (!url.isValid() || (Scheme != QLatin1String("http") && Scheme != QLatin1String("https")) || url.host().isEmpty())
        throw Exception(Format("Invalid URL:%s", {URL}));
    Host = url.host(QUrl::FullyEncoded);
    Path = url.path(QUrl::FullyEncoded);
    if (Path.isEmpty())
        Path = QStringLiteral("/");
    if (url.hasQuery())
        Path += QLatin1Char('?') + url.query(QUrl::FullyEncoded);
    Port = url.port(Scheme == QLatin1String("https") ? 443 : 80);
}

// Scans from i for the next '<', keeps the text before it, then skips to just past the next '>':
// "<b>404</b> Not Found" becomes "404 Not Found".
QString StripTags(const QString& Text)
{
    QString out;
    out.reserve(Text.size());
    qsizetype i = 0;
    while (i < Text.size()) {
        const qsizetype open = Text.indexOf(QLatin1Char('<'), i);
        if (open < 0) {
            out.append(QStringView(Text).mid(i));
            break;
        }
        out.append(QStringView(Text).mid(i, open - i));
        const qsizetype close = Text.indexOf(QLatin1Char('>'), open + 1);
        // An unclosed tag ends the scan, so "ok <br" yields "ok ".
        if (close < 0)
            break;
        i = close + 1;
    }
    return out;
}

int RestCurlResult(int CurlCode, long OsErrno, const char* Detail)
{
    // A TLS handshake failure is checked first: it counts as a lost connection only when the OS
    // error or libcurl's text shows the link broke.
    if (CurlCode == CURLE_SSL_CONNECT_ERROR) {
        // The service went away during the handshake (a frozen service killed, a reset).
        if (OsErrno == ECONNRESET || OsErrno == EPIPE || OsErrno == ECONNABORTED)
            return rcConnectionLost;
        const QByteArray detail(Detail ? Detail : "");
        for (const char* broken : {"Connection reset", "Recv failure", "Send failure", "SSL_ERROR_SYSCALL", "unexpected eof"})
            if (detail.contains(broken))
                return rcConnectionLost;
        return -1;
    }
    switch (CurlCode) {
    case CURLE_OK: return 0;
    // Nobody answers at the address: the service cannot be reached.
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT: return rcServiceUnreachable;
    // Connected, then the connection broke before the whole answer came.
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE: return rcConnectionLost;
    case CURLE_OPERATION_TIMEDOUT: return rcServiceTimedOut;
    default: return -1;
    }
}

quint64 RestAnsweredExchanges()
{
    return gAnswered.load();
}

bool IsNoAnswerCode(int Code)
{
    // -1 is included because an unclassified transport failure also leaves unknown whether the
    // service acted.
    return Code == -1 || Code == rcServiceUnreachable || Code == rcConnectionLost || Code == rcServiceTimedOut;
}

int HttpRequest(const QString& URL, const QString& UserName, const QString& Password, QByteArray& Answer,
                const QByteArray* Body)
{
    QString host, path, scheme;
    int port = 0;
    // Raises on an invalid or non-http(s) URL before any libcurl state is created.
    CrackURL(URL, host, path, port, scheme);
    InitRestTransport();

    // Rebuilt from its parts: whatever user information the text held never reaches the wire.
    const bool ipv6 = host.contains(QLatin1Char(':'));
    const QByteArray target = (scheme + QStringLiteral("://") + (ipv6 ? QLatin1Char('[') + host + QLatin1Char(']') : host) +
                               QLatin1Char(':') + QString::number(port) + path).toUtf8();
    const QString caFile = RestCAFile();
    // A configured but unreadable CA file fails the request with -1 instead of falling back to the
    // system store.
    if (!caFile.isEmpty() && !QFileInfo(caFile).isReadable())
        return -1;

    CURL* curl = curl_easy_init();
    if (!curl)
        return -1;
    const QByteArray user = UserName.toUtf8();
    const QByteArray password = Password.toUtf8();
    const QByteArray ca = caFile.toLocal8Bit();
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
    // An empty "Expect:" stops libcurl from sending "Expect: 100-continue" on larger POST bodies
    // and waiting for the interim reply.
    headers = curl_slist_append(headers, "Expect:");
    TTransfer transfer;
    transfer.Answer = &Answer;

    curl_easy_setopt(curl, CURLOPT_URL, target.constData());
#if CURL_AT_LEAST_VERSION(7, 85, 0)
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
#else
    // Older libcurl takes the allowed protocols as a bit mask instead of a text list.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS, long(CURLPROTO_HTTP | CURLPROTO_HTTPS));
#endif
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "ZTAVREST");
    curl_easy_setopt(curl, CURLOPT_HTTPAUTH, long(CURLAUTH_BASIC));
    curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    // Redirects are not followed; a redirect page comes back as the answer, and CheckResponse
    // judges it.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps libcurl from using signals for its timeouts, which is required when transfers run off
    // the main thread.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, long(gConnectSeconds.load()));
    // A transfer moving less than 1 byte per second for StallSeconds ends as
    // CURLE_OPERATION_TIMEDOUT, reported as rcServiceTimedOut.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, long(gStallSeconds.load()));
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile.isEmpty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, ca.constData());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteAnswer);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    // Progress callbacks are off by default; turning them on is what lets TransferProgress stop
    // the transfer.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, TransferProgress);
    if (Body) {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        // libcurl does not copy POSTFIELDS data, so Body must stay alive until curl_easy_perform
        // returns.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, Body->constData());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(Body->size()));
    } else {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    }
    char detail[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, detail);
    const CURLcode code = curl_easy_perform(curl);
    long osErrno = 0;
    // Read before cleanup, because the handle is gone afterwards; RestCurlResult uses it to
    // classify handshake failures.
    curl_easy_getinfo(curl, CURLINFO_OS_ERRNO, &osErrno);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    // An oversized answer takes precedence over the libcurl code, which would only say the write
    // failed.
    return transfer.TooLarge ? -1 : RestCurlResult(code, osErrno, detail);
}

QByteArray InflateZlib(const QByteArray& Data, qint64 Limit)
{
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK)
        throw Exception(QStringLiteral("Inflate failed"));
    QByteArray out;
    char buffer[1 << 16];
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Data.constData()));
    zs.avail_in = uInt(Data.size());
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        zs.next_out = reinterpret_cast<Bytef*>(buffer);
        zs.avail_out = sizeof(buffer);
        rc = inflate(&zs, Z_NO_FLUSH);
        // Z_BUF_ERROR is treated as a failure here too.
        if (rc != Z_OK && rc != Z_STREAM_END) {
            inflateEnd(&zs);
            throw Exception(QStringLiteral("Inflate failed"));
        }
        const qsizetype produced = qsizetype(sizeof(buffer) - zs.avail_out);
        // Checked before appending, so out never exceeds Limit; with Limit 0, any non-empty output
        // raises.
        if (out.size() + produced > Limit) {
            inflateEnd(&zs);
            throw Exception(QStringLiteral("Inflated answer too large"));
        }
        out.append(buffer, produced);
        // No output while all input is used up and the stream has not ended means the data stops
        // mid-stream.
        if (rc == Z_OK && produced == 0 && zs.avail_in == 0) {
            inflateEnd(&zs);
            throw Exception(QStringLiteral("Inflate failed"));  // cut short
        }
    }
    inflateEnd(&zs);
    return out;
}

// Starts with the default cloud HTTP pair; email and hash stay empty.
TZTAVRestClient::TZTAVRestClient(const QString& url, bool ThreadCall)
    : fURL(url), fCloudAuthU(CloudDefaultAuthUser()), fCloudAuthP(CloudDefaultAuthPassword()), fThreadCall(ThreadCall)
{
}

TZTAVRestClient::TZTAVRestClient(const QString& url, const QString& Email, const QString& Hash, bool ThreadCall)
    : TZTAVRestClient(url, ThreadCall)
{
    fEmail = Email;
    fHash = Hash;
}

void TZTAVRestClient::Auth(const QString& AuthU, const QString& AuthP)
{
    // If either text is empty the current pair is kept, so a half-given pair never mixes with the
    // old one.
    if (AuthU.isEmpty() || AuthP.isEmpty())
        return;
    fCloudAuthU = AuthU;
    fCloudAuthP = AuthP;
}

void TZTAVRestClient::AddCredentials(TJSON* Params) const
{
    Params->WriteString(QStringLiteral("email"), fEmail);
    Params->WriteString(QStringLiteral("hash"), fHash);
    if (!fVersion.isEmpty())
        Params->WriteString(QStringLiteral("version"), fVersion);
}

std::unique_ptr<TJSON> TZTAVRestClient::Call(const QString& Method, TJSON* Params, bool Compression)
{
    // try_to_lock makes a second concurrent exchange raise at once instead of blocking behind the
    // first.
    std::unique_lock lock(gCallLock, std::try_to_lock);
    if (!lock.owns_lock())
        throw Exception(QStringLiteral("Cannot call simultaniously"));

    const QString url = Format(Compression ? "%s?%s&gz" : "%s?%s", {fURL, Method});
    QByteArray answer;
    int code = 0;
    QElapsedTimer timer;
    timer.start();
    try {
        // With Params the body is POSTed under the cloud HTTP pair; without them a GET is sent,
        // with email and hash as the HTTP credentials.
        if (Params) {
            const QByteArray body = Params->Utf8Text();
            code = HttpRequest(url, fCloudAuthU, fCloudAuthP, answer, &body);
        } else {
            code = HttpRequest(url, fEmail, fHash, answer, nullptr);
        }
    } catch (const Exception&) {
        // An invalid URL, for example, raises before anything is sent; the answer then stays
        // empty, and CheckResponse turns it into -1.
        code = 0;  // whatever arrived is judged below
    }
    // Measures the transfer only; the parse below is not included.
    fStatDuration = quint32(timer.elapsed());
    if (code < 0)
        return TZTAVErrorJSON::Create(code);
    code = CheckResponse(answer);
    if (code < 0)
        return TZTAVErrorJSON::Create(code);
    // Counts the raw bytes received, which is the compressed size when Compression is set.
    fStatBytes = answer.size();
    try {
        auto result = TJSON::Create();
        if (Compression)
            result->SetUtf8(InflateZlib(answer));
        else
            result->SetUtf8(answer);
        ++gAnswered;
        return result;
    } catch (const Exception&) {
        // A broken compressed stream, an inflated answer over the limit and a parse failure all
        // end as -1, and gAnswered is not touched.
        return TZTAVErrorJSON::Create(-1);
    }
}

int TZTAVRestClient::CheckResponse(const QByteArray& Answer)
{
    if (Answer.isEmpty())
        return -1;
    // Only the first 1024 bytes are examined, and a leading byte order mark is dropped before the
    // checks.
    QString text = QString::fromUtf8(Answer.left(1024));
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    text = text.trimmed();
    if (text.startsWith(QLatin1String("Not authorized!")))
        return -5;
    // Any text not starting with '<' is taken as a JSON answer and returns 0.
    if (!text.startsWith(QLatin1Char('<')))
        return 0;
    // An HTML page is reduced to its text, whose first three characters must be the HTTP status:
    // "<html><title>503 Service Unavailable</title>" gives 503, which returns -3.
    text = StripTags(text).trimmed();
    bool ok = false;
    const int status = text.left(3).toInt(&ok, 10);
    // If fewer than three characters are left, the result is -1 even when they parse, as with
    // "40".
    if (!ok || text.size() < 3)
        return -1;
    if (status == 403 || status == 511)
        return -5;
    if (status == 404)
        return -4;
    if (status >= 500 && status <= 510)
        return -3;
    return -1;
}

QString TZTAVRestClient::Performance() const
{
    const double kb = double(fStatBytes) / 1024;
    const double sec = double(fStatDuration) / 1000;
    // A zero duration gives speed 0, which picks the shorter text; 2048 bytes in 500 ms gives
    // "2.00 kb in 0.50 sec (4.00 kb/s)".
    const double speed = fStatDuration == 0 ? 0 : kb / sec;
    if (speed > 0)
        return Format("%.2f kb in %.2f sec (%.2f kb/s)", {kb, sec, speed});
    return Format("%.2f kb in %.2f sec", {kb, sec});
}

void TZTAVRestClient::SetDebugHook(TRestDebugHook Hook)
{
    std::lock_guard lock(gSettingsLock);
    gDebugHook = std::move(Hook);
}

void TZTAVRestClient::Debug(void* Sender, const QString& Text)
{
    // Lines from other threads are re-posted, so the hook only ever runs on the main thread.
    if (!IsMainThread()) {
        // The hook feeds a window: hand the line to the main thread.
        Queue([Sender, Text] { Debug(Sender, Text); });
        return;
    }
    // The hook is copied under the lock and called outside it, so it may itself call SetDebugHook
    // without deadlock.
    TRestDebugHook hook;
    {
        std::lock_guard lock(gSettingsLock);
        hook = gDebugHook;
    }
    if (hook)
        hook(Sender, Text);
}
