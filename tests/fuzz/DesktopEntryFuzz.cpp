// A desktop entry and a MIME list of the desktop's handlers: reading them must stay bounded, and
// the command line split from them must expand to one address argument.
#include "FuzzSupport.h"

#include "platform/BrowseURL.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    FuzzInit(argc, argv, false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    const QByteArray file = FuzzBytes(Data, Size);
    (void)ReadMimeAppsList(file, QStringLiteral("Default Applications"), QStringLiteral("x-scheme-handler/https"));
    QStringList argv;
    if (!SplitDesktopExec(ReadDesktopExec(file), argv))
        return 0;
    if (argv.isEmpty())
        abort();
    const QString address = QStringLiteral("https://example.com/?a=%u");
    const QStringList args = ExpandDesktopArguments(argv.mid(1), address, {QStringLiteral("--new-window")});
    if (!args.join(QChar(0)).contains(address))
        abort();
    return 0;
}
