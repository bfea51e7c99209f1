#pragma once

#include <QString>

#include <functional>
#include <memory>

class QIODevice;

// A file download over HTTPS with two transports: libcurl (code 1) and QtNetwork (code 3). The
// one that worked last time is tried first, the other is the fallback, and the working one is
// remembered across runs in the registry value "Alternative" of Software\Velqor.

// Progress in per mille (-1 while the length is unknown), the transport's status text; the
// handler sets Aborted to stop the download.
using TVelqorDownloadOnProgress =
    std::function<void(void* Sender, int Progress, const QString& Status, bool& Aborted)>;

// One HTTP GET transport. Get writes the body to Target and answers false on any failure; an
// abort by the progress handler sets Aborted.
class TVelqorDownloadTransport
{
public:
    virtual ~TVelqorDownloadTransport() = default;
    virtual bool Get(const QString& URL, QIODevice& Target, qint64 MaxSize, const TVelqorDownloadOnProgress& OnProgress,
                     void* Caller, bool& Aborted) = 0;
};

// The libcurl transport's progress callback: per mille of the transfer, the URL as status text.
class TVelqorDownloadIntf
{
public:
    TVelqorDownloadIntf(TVelqorDownloadOnProgress OnProgress, void* Caller, QString Status);
    // True when the handler asked to abort.
    bool OnProgress(qint64 Progress, qint64 Maximum);
    // Detached when the download returns: later notifications reach nobody.
    void Detach() { fOnProgress = nullptr; }

private:
    TVelqorDownloadOnProgress fOnProgress;
    void* fCaller;
    QString fStatus;
};

// The QtNetwork transport's progress adapter: the expected total at the start, per mille steps,
// 1000 at the end; the status text is empty.
class TVelqorDownloadIndyHelper
{
public:
    TVelqorDownloadIndyHelper(TVelqorDownloadOnProgress OnProgress, void* Caller);
    void WorkBegin(qint64 Total);
    // True when the handler asked to abort.
    bool Work(qint64 Count);
    void WorkEnd();

private:
    TVelqorDownloadOnProgress fOnProgress;
    void* fCaller;
    qint64 fTotal = 0;
};

class TVelqorDownload
{
public:
    enum : int { tcNone = 0, tcURLMoniker = 1, tcIndy = 3 };
    // Index and PAD files; the installer.
    static constexpr qint64 MaxFileSize = qint64(4) << 20;
    static constexpr qint64 MaxInstallerSize = qint64(1) << 30;

    // HTTPS GET of URL into FilePath. The body goes to a temporary file beside it that replaces
    // FilePath only on success; a failure leaves an existing file as it was. Only https is
    // fetched and followed (at most 10 redirects). Never raises.
    static bool DownloadToFile(const QString& URL, const QString& FilePath, const TVelqorDownloadOnProgress& OnProgress,
                               void* Caller, qint64 MaxSize = MaxFileSize);

    // At program start: "Alternative" from the registry (1 and 3 count, anything else is 0); a
    // transport read gets one fallback probe after its first failure.
    static void ReadTransport();
    // At program end: the current code goes back to "Alternative"; errors are ignored.
    static void WriteTransport();
    static int TransportCode();
    static void SetTransportCode(int Code, bool Reprobe);

    // Certificate authorities (PEM file) the transports trust instead of the system's; tests
    // hand the test authority. Empty: the system's store.
    static void SetCAFile(const QString& FileName);
    static QString CAFile();
    // Replaces a transport (tests); null restores the built-in one.
    static void SetTransport(int Code, std::shared_ptr<TVelqorDownloadTransport> Transport);
};
