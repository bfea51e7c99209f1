#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Opens addresses in the user's default web browser: optionally in a new window and with a
// login put into the address for browsers that take it there. A program is always started
// with an argument list, never through a shell; the address is one argument.

// Starts a program detached. Tests replace it to see the program and its arguments.
using TProgramLauncher = std::function<bool(const QString& Program, const QStringList& Arguments)>;
void SetProgramLauncher(TProgramLauncher Launcher);
bool LaunchProgram(const QString& Program, const QStringList& Arguments);

// The desktop's handler of a MIME type ("x-scheme-handler/https", "text/html"): its desktop
// entry's command line split into program and arguments, field codes still in place.
struct TDesktopHandler
{
    QString Program;       // as the Exec line names it (a name or a path)
    QStringList Arguments; // the rest of the Exec line
    bool IsValid() const { return !Program.isEmpty(); }
};
TDesktopHandler FindDesktopHandler(const QString& MimeType);

// Splits an Exec value by the Desktop Entry rules (quoting with "...", backslash escapes inside
// quotes). False for an unbalanced quote or an over-long line.
bool SplitDesktopExec(const QString& Exec, QStringList& Argv);
// The desktop IDs a mimeapps.list (or defaults.list, mimeinfo.cache) lists for a MIME type in a
// group ("Default Applications", "Added Associations", "MIME Cache").
QStringList ReadMimeAppsList(const QByteArray& File, const QString& Group, const QString& MimeType);
// Reads the Exec value of a desktop entry's [Desktop Entry] group (its string escapes undone).
QString ReadDesktopExec(const QByteArray& DesktopFile);
// The arguments with the field codes replaced: %u %U %f %F by the address (the URL is one
// argument), %% by %, other codes dropped; with no address code the address goes last.
QStringList ExpandDesktopArguments(const QStringList& Arguments, const QString& Address,
                                   const QStringList& InFrontOfAddress = {});

// The program that opens web pages (https handler, else text/html), or "".
QString GetDefaultBrowser();

// "mailto:" goes to the shell opener. Other addresses must be http, https or a local file (a path
// or a file URL); anything else, and anything starting with "-", is refused (False).
bool BrowseURL(const QString& URL, bool NewWindow);
// Login is "user:password"; Chrome and Chromium get it in the address, escaped.
bool BrowseURLWithLogin(const QString& URL, const QString& Login, bool NewWindow);
// Escapes user and password apart (split at the first ":"): every character but letters, digits
// and "._~" becomes "%" and two upper-case hexadecimal digits per UTF-8 byte.
QString EscapeURLLogin(const QString& Login);
// Opens an address with the program that handles web pages; False when there is none or the
// address is refused.
bool OpenWithHtmlHandler(const QString& Params);

// The address as the browser gets it: an http(s) URL unchanged, a local file as a file URL (a file
// name in double quotes without them), "" when it is refused.
QString BrowsableAddress(const QString& URL);
