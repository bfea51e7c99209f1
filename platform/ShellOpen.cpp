#include "platform/ShellOpen.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace {

TShellOpenHandler& Handler()
{
    static TShellOpenHandler handler;
    return handler;
}

QUrl UrlOf(const QString& Target)
{
    // A path such as "C:x" or "/tmp/a:b" must stay a file; only a real scheme makes an address.
    if (!Target.startsWith(QLatin1Char('/'))) {
        const QUrl url(Target, QUrl::StrictMode);
        if (url.isValid() && url.scheme().size() > 1)
            return url;
    }
    return QUrl::fromLocalFile(QFileInfo(Target).absoluteFilePath());
}

}  // namespace

bool ShellOpen(const QString& Target)
{
    if (Target.isEmpty())
        return false;
    if (Handler())
        return Handler()(Target);
    return QDesktopServices::openUrl(UrlOf(Target));
}

void SetShellOpen(TShellOpenHandler Handler_)
{
    Handler() = std::move(Handler_);
}
