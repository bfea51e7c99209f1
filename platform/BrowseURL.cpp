/*
 * Finds the desktop's program for web pages and starts it on one address. FindDesktopHandler reads
 * the XDG lists of default and associated applications, turns the first usable desktop ID into its
 * desktop file and splits that file's Exec line into a program and arguments. BrowsableAddress
 * checks and normalises an address before any launch. ExpandDesktopArguments then puts the address
 * where the Exec field codes ask for it. Every launch goes through LaunchProgram, which uses a
 * replaceable launcher held in a function-local static and falls back to QProcess::startDetached.
 * File reads, Exec line length and argument counts all have fixed limits.
 */
#include "platform/BrowseURL.h"

#include "platform/ShellOpen.h"
#include "platform/core/SafeFile.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace {

// Desktop files and MIME lists are small; anything bigger is not one.
constexpr qint64 kMaxListFile = 1024 * 1024;
// Applies twice: to the raw Exec value in ReadDesktopExec and to the string SplitDesktopExec
// accepts. A longer value gives "" or false.
constexpr int kMaxExecLength = 64 * 1024;
// Bounds both the arguments of one split Exec line and the desktop IDs ReadMimeAppsList keeps for
// one MIME type.
constexpr int kMaxExecArguments = 512;

// Empty until SetProgramLauncher stores a function; LaunchProgram tests it for emptiness on every
// call.
TProgramLauncher& Launcher()
{
    static TProgramLauncher launcher;
    return launcher;
}

// A variable that is unset and one that is set to "" both give Fallback.
QString EnvOr(const char* Name, const QString& Fallback)
{
    const QString value = qEnvironmentVariable(Name);
    return value.isEmpty() ? Fallback : value;
}

// Relative and empty entries are skipped: "rel:/opt/share::/usr/share" gives "/opt/share" and
// "/usr/share". A fallback is filtered the same way.
QStringList EnvList(const char* Name, const QString& Fallback)
{
    QStringList dirs;
    for (const QString& dir : EnvOr(Name, Fallback).split(QLatin1Char(':'), Qt::SkipEmptyParts))
        if (QDir::isAbsolutePath(dir))
            dirs << dir;
    return dirs;
}

QString ConfigHome()
{
    return EnvOr("XDG_CONFIG_HOME", QDir::homePath() + QStringLiteral("/.config"));
}

QString DataHome()
{
    return EnvOr("XDG_DATA_HOME", QDir::homePath() + QStringLiteral("/.local/share"));
}

// The user's data directory comes first, then the system ones. This order decides which desktop
// file DesktopFileOf finds first and which defaults.list and mimeinfo.cache are read first.
QStringList ApplicationDirs()
{
    QStringList dirs{DataHome() + QStringLiteral("/applications")};
    for (const QString& dir : EnvList("XDG_DATA_DIRS", QStringLiteral("/usr/local/share:/usr/share")))
        dirs << dir + QStringLiteral("/applications");
    return dirs;
}

// The mimeapps.list files in the order the desktop consults them, desktop-specific ones first.
QStringList MimeAppsFiles()
{
    // Lower-cased, so "GNOME" gives "gnome-mimeapps.list". For each directory, the desktop files
    // come in XDG_CURRENT_DESKTOP order, then the plain mimeapps.list.
    QStringList desktops;
    for (const QString& name : qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'), Qt::SkipEmptyParts))
        desktops << name.toLower();
    QStringList dirs{ConfigHome()};
    dirs << EnvList("XDG_CONFIG_DIRS", QStringLiteral("/etc/xdg"));
    for (const QString& dir : ApplicationDirs())
        dirs << dir;
    QStringList files;
    for (const QString& dir : dirs) {
        for (const QString& desktop : desktops)
            files << dir + QLatin1Char('/') + desktop + QStringLiteral("-mimeapps.list");
        files << dir + QStringLiteral("/mimeapps.list");
    }
    return files;
}

// Any outcome other than brRead gives an empty array: a missing, over-long or unreadable file. The
// key-file readers find no keys in that array.
QByteArray ReadSmallFile(const QString& FileName)
{
    QByteArray data;
    if (ReadFileBounded(FileName, kMaxListFile, data) != brRead)
        return {};
    return data;
}

// The desktop file of an ID: "a-b.desktop" may also live at "a/b.desktop".
QString DesktopFileOf(const QString& Id)
{
    // Only a bare name is accepted. An ID with a slash or a leading dot is refused, so a listed ID
    // names a file inside an application directory, or one level below it through the dash rule.
    if (Id.isEmpty() || Id.contains(QLatin1Char('/')) || Id.startsWith(QLatin1Char('.')))
        return {};
    for (const QString& dir : ApplicationDirs()) {
        const QString direct = dir + QLatin1Char('/') + Id;
        if (QFileInfo(direct).isFile())
            return direct;
        // Only the first dash becomes a slash: "org-foo-bar.desktop" is also tried as
        // "org/foo-bar.desktop". Each directory is tried both ways before the next directory.
        const int dash = Id.indexOf(QLatin1Char('-'));
        if (dash > 0) {
            QString nested = Id;
            nested[dash] = QLatin1Char('/');
            if (QFileInfo(dir + QLatin1Char('/') + nested).isFile())
                return dir + QLatin1Char('/') + nested;
        }
    }
    return {};
}

// Undoes the key file's string escapes (\s \n \t \r \\).
QString UnescapeValue(const QString& Value)
{
    // A lone trailing backslash is kept. An unknown escape such as "\x" keeps both characters.
    QString out;
    out.reserve(Value.size());
    for (qsizetype i = 0; i < Value.size(); ++i) {
        const QChar c = Value[i];
        if (c != QLatin1Char('\\') || i + 1 >= Value.size()) {
            out += c;
            continue;
        }
        const QChar n = Value[++i];
        switch (n.unicode()) {
        case 's': out += QLatin1Char(' '); break;
        case 'n': out += QLatin1Char('\n'); break;
        case 't': out += QLatin1Char('\t'); break;
        case 'r': out += QLatin1Char('\r'); break;
        case '\\': out += QLatin1Char('\\'); break;
        default: out += c; out += n; break;
        }
    }
    return out;
}

// The value of Key in Group of a key file, or a null string.
QString KeyFileValue(const QByteArray& File, const QString& Group, const QString& Key)
{
    // The text is cut at kMaxListFile bytes before decoding. The first matching key in a matching
    // group wins. inGroup is set again at every header, so a repeated group header is searched
    // too. Keys are compared case-sensitively, and a line starting with "=" has no key.
    const QString text = QString::fromUtf8(File.left(kMaxListFile));
    const QString header = QLatin1Char('[') + Group + QLatin1Char(']');
    bool inGroup = false;
    for (QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            inGroup = line == header;
            continue;
        }
        if (!inGroup)
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq > 0 && line.left(eq).trimmed() == Key)
            return line.mid(eq + 1).trimmed().toString();
    }
    return {};
}

enum class TBrowserKind { Other, Chrome, Edge, Firefox };

// The lower-cased program file name plus the non-field-code arguments are searched for substrings.
// Edge is tested before Chrome, then Firefox.
TBrowserKind KindOf(const TDesktopHandler& Handler)
{
    // A wrapper ("flatpak run org.mozilla.firefox") names the browser in its arguments.
    QString text = QFileInfo(Handler.Program).fileName();
    for (const QString& arg : Handler.Arguments)
        if (!arg.startsWith(QLatin1Char('%')))
            text += QLatin1Char(' ') + arg;
    text = text.toLower();
    if (text.contains(QLatin1String("microsoft-edge")) || text.contains(QLatin1String("msedge")))
        return TBrowserKind::Edge;
    if (text.contains(QLatin1String("chrome")) || text.contains(QLatin1String("chromium")))
        return TBrowserKind::Chrome;
    if (text.contains(QLatin1String("firefox")))
        return TBrowserKind::Firefox;
    return TBrowserKind::Other;
}

// The https scheme handler is used first; text/html is used only when no https handler is found.
TDesktopHandler WebHandler()
{
    TDesktopHandler handler = FindDesktopHandler(QStringLiteral("x-scheme-handler/https"));
    if (!handler.IsValid())
        handler = FindDesktopHandler(QStringLiteral("text/html"));
    return handler;
}

// Works per UTF-8 byte: "p@ss" gives "p%40ss", and "é" gives "%C3%A9". toUpper only changes the
// hexadecimal letters, since the kept characters are copied after it.
QString EscapeLoginPart(const QString& Part)
{
    QString out;
    for (const char byte : Part.toUtf8()) {
        const auto c = static_cast<unsigned char>(byte);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.'
            || c == '_' || c == '~')
            out += QLatin1Char(char(c));
        else
            out += QStringLiteral("%%1").arg(uint(c), 2, 16, QLatin1Char('0')).toUpper();
    }
    return out;
}

// Compares the first seven characters, ignoring case, with no trimming. An address with leading
// blanks goes on to BrowsableAddress, which refuses a mailto scheme.
bool IsMailto(const QString& URL)
{
    return URL.left(7).toLower() == QLatin1String("mailto:");
}

}  // namespace

// Storing an empty function brings back the QProcess::startDetached default.
void SetProgramLauncher(TProgramLauncher Launcher_)
{
    Launcher() = std::move(Launcher_);
}

// An empty program gives false before any launcher is called.
bool LaunchProgram(const QString& Program, const QStringList& Arguments)
{
    if (Program.isEmpty())
        return false;
    if (Launcher())
        return Launcher()(Program, Arguments);
    return QProcess::startDetached(Program, Arguments);
}

// IDs are separated by ";", trimmed, and only the first copy of each is kept:
// "a.desktop;b.desktop;a.desktop;" gives [a.desktop, b.desktop]. No more than kMaxExecArguments
// IDs are kept.
QStringList ReadMimeAppsList(const QByteArray& File, const QString& Group, const QString& MimeType)
{
    QStringList ids;
    const QString value = KeyFileValue(File, Group, MimeType);
    for (const QString& id : value.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString trimmed = id.trimmed();
        if (!trimmed.isEmpty() && !ids.contains(trimmed))
            ids << trimmed;
        if (ids.size() >= kMaxExecArguments)
            break;
    }
    return ids;
}

// The length is checked on the escaped value, before UnescapeValue can shorten it.
QString ReadDesktopExec(const QByteArray& DesktopFile)
{
    const QString value = KeyFileValue(DesktopFile, QStringLiteral("Desktop Entry"), QStringLiteral("Exec"));
    if (value.size() > kMaxExecLength)
        return {};
    return UnescapeValue(value);
}

// Outside quotes, only space and tab separate arguments, and a backslash is literal. Inside
// quotes, a backslash escapes only " ` $ and \. A quote starts an argument even if it stays empty,
// so "" gives an empty argument, and a"b c" gives the one argument "ab c".
bool SplitDesktopExec(const QString& Exec, QStringList& Argv)
{
    Argv.clear();
    if (Exec.size() > kMaxExecLength)
        return false;
    QString current;
    bool inArgument = false;
    bool quoted = false;
    for (qsizetype i = 0; i < Exec.size(); ++i) {
        const QChar c = Exec[i];
        if (quoted) {
            if (c == QLatin1Char('\\') && i + 1 < Exec.size()
                && QStringLiteral("\"`$\\").contains(Exec[i + 1])) {
                current += Exec[++i];
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            } else {
                current += c;
            }
        } else if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
            if (inArgument) {
                Argv << current;
                current.clear();
                inArgument = false;
                // The count is checked after each argument is added; the final return checks it
                // again after the last argument.
                if (Argv.size() > kMaxExecArguments)
                    return false;
            }
        } else if (c == QLatin1Char('"')) {
            quoted = true;
            inArgument = true;
        } else {
            current += c;
            inArgument = true;
        }
    }
    if (quoted)
        return false;
    if (inArgument)
        Argv << current;
    return !Argv.isEmpty() && Argv.size() <= kMaxExecArguments;
}

// The address is placed once. After the first %u/%U/%f/%F, later address codes expand to nothing,
// and InFrontOfAddress goes just before the argument that took the address. With inFront
// ["--new-window"], ["--new-tab", "%U"] gives ["--new-tab", "--new-window", A]. ["-x"], with no
// code, gives ["-x", "--new-window", A].
QStringList ExpandDesktopArguments(const QStringList& Arguments, const QString& Address,
                                   const QStringList& InFrontOfAddress)
{
    const QUrl url(Address);
    // A file URL becomes a path for %f/%F; any other address is passed to those codes unchanged.
    const QString localPath = url.isLocalFile() ? url.toLocalFile() : Address;
    QStringList out;
    bool placed = false;
    for (const QString& arg : Arguments) {
        QString expanded;
        bool hasAddress = false;
        bool dropped = false;
        for (qsizetype i = 0; i < arg.size(); ++i) {
            if (arg[i] != QLatin1Char('%') || i + 1 >= arg.size()) {
                expanded += arg[i];
                continue;
            }
            const QChar code = arg[++i];
            switch (code.unicode()) {
            case '%': expanded += QLatin1Char('%'); break;
            case 'u':
            case 'U':
                if (!placed) {
                    expanded += Address;
                    hasAddress = true;
                }
                break;
            case 'f':
            case 'F':
                if (!placed) {
                    expanded += localPath;
                    hasAddress = true;
                }
                break;
            default: dropped = true; break;  // %i %c %k and the deprecated codes
            }
        }
        if (hasAddress) {
            out << InFrontOfAddress;
            placed = true;
        }
        // An argument left empty is dropped when it had a dropped code or starts with "%": a
        // second "%U" or "%i" disappears, while a literal empty argument from the Exec line stays.
        if (!expanded.isEmpty() || !(dropped || arg.startsWith(QLatin1Char('%'))))
            out << expanded;
    }
    if (!placed)
        out << InFrontOfAddress << Address;
    return out;
}

// Candidates in order: Default Applications of every mimeapps list, then each defaults.list, then
// Added Associations, then each mimeinfo.cache. The first ID whose desktop file exists and whose
// Exec line splits wins. The mimeapps contents are read once and used for both of their groups.
TDesktopHandler FindDesktopHandler(const QString& MimeType)
{
    QStringList candidates;
    const QStringList lists = MimeAppsFiles();
    QList<QByteArray> contents;
    for (const QString& file : lists)
        contents << ReadSmallFile(file);
    for (const QByteArray& content : contents)
        candidates << ReadMimeAppsList(content, QStringLiteral("Default Applications"), MimeType);
    for (const QString& dir : ApplicationDirs())
        candidates << ReadMimeAppsList(ReadSmallFile(dir + QStringLiteral("/defaults.list")),
                                       QStringLiteral("Default Applications"), MimeType);
    for (const QByteArray& content : contents)
        candidates << ReadMimeAppsList(content, QStringLiteral("Added Associations"), MimeType);
    for (const QString& dir : ApplicationDirs())
        candidates << ReadMimeAppsList(ReadSmallFile(dir + QStringLiteral("/mimeinfo.cache")),
                                       QStringLiteral("MIME Cache"), MimeType);
    for (const QString& id : candidates) {
        const QString file = DesktopFileOf(id);
        if (file.isEmpty())
            continue;
        QStringList argv;
        if (!SplitDesktopExec(ReadDesktopExec(ReadSmallFile(file)), argv))
            continue;
        TDesktopHandler handler;
        // takeFirst cannot meet an empty list here, because SplitDesktopExec returns true only for
        // a non-empty Argv.
        handler.Program = argv.takeFirst();
        handler.Arguments = argv;
        return handler;
    }
    return {};
}

// A bare program name is looked up on PATH. When the lookup finds nothing, the bare name itself is
// returned.
QString GetDefaultBrowser()
{
    const TDesktopHandler handler = WebHandler();
    if (!handler.IsValid())
        return {};
    if (QDir::isAbsolutePath(handler.Program))
        return handler.Program;
    const QString found = QStandardPaths::findExecutable(handler.Program);
    return found.isEmpty() ? handler.Program : found;
}

QString BrowsableAddress(const QString& URL)
{
    QString address = URL.trimmed();
    // Exported files are handed over as a shell would take them: the file name in double quotes.
    const bool quoted = address.size() >= 2 && address.startsWith(QLatin1Char('"')) && address.endsWith(QLatin1Char('"'));
    if (quoted) {
        address = address.mid(1, address.size() - 2).trimmed();
        if (!address.startsWith(QLatin1Char('/')) && !address.startsWith(QLatin1String("file:"), Qt::CaseInsensitive))
            return {};
    }
    if (address.isEmpty() || address.startsWith(QLatin1Char('-')))
        return {};
    if (address.startsWith(QLatin1Char('/')))
        return QUrl::fromLocalFile(address).toString(QUrl::FullyEncoded);
    const QUrl url(address, QUrl::TolerantMode);
    if (!url.isValid())
        return {};
    const QString scheme = url.scheme().toLower();
    if ((scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty())
        return address;
    if (scheme == QLatin1String("file") && url.isLocalFile())
        return address;
    return {};
}

// Only the first colon separates the parts, so later colons are escaped: "me:a:b" gives
// "me:a%3Ab".
QString EscapeURLLogin(const QString& Login)
{
    const qsizetype colon = Login.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return EscapeLoginPart(Login);
    return EscapeLoginPart(Login.left(colon)) + QLatin1Char(':') + EscapeLoginPart(Login.mid(colon + 1));
}

bool BrowseURLWithLogin(const QString& URL, const QString& Login, bool NewWindow)
{
    if (IsMailto(URL))
        return ShellOpen(URL.trimmed());
    QString address = BrowsableAddress(URL);
    if (address.isEmpty())
        return false;
    const TDesktopHandler handler = WebHandler();
    if (!handler.IsValid())
        return ShellOpen(address);
    const TBrowserKind kind = KindOf(handler);
    if (!Login.isEmpty() && Login.contains(QLatin1Char(':')) && kind == TBrowserKind::Chrome) {
        const qsizetype slashes = address.indexOf(QLatin1String("//"));
        if (slashes >= 0 && !address.startsWith(QLatin1String("file:"), Qt::CaseInsensitive))
            address.insert(slashes + 2, EscapeURLLogin(Login) + QLatin1Char('@'));
    }
    QStringList inFront;
    if (NewWindow && kind != TBrowserKind::Other)
        inFront << QStringLiteral("--new-window");
    return LaunchProgram(handler.Program, ExpandDesktopArguments(handler.Arguments, address, inFront));
}

bool BrowseURL(const QString& URL, bool NewWindow)
{
    return BrowseURLWithLogin(URL, QString(), NewWindow);
}

// Unlike BrowseURL, mailto is not handled, there is no ShellOpen fallback, no login is added and
// no new-window argument is passed.
bool OpenWithHtmlHandler(const QString& Params)
{
    const QString address = BrowsableAddress(Params);
    if (address.isEmpty())
        return false;
    const TDesktopHandler handler = WebHandler();
    if (!handler.IsValid())
        return false;
    return LaunchProgram(handler.Program, ExpandDesktopArguments(handler.Arguments, address));
}
