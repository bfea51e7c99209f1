// Stored client information: the bytes as RTF read to a document (and written back) and to plain
// text, and as a compressed string decoded the way the clients page does.
#include "FuzzSupport.h"

#include "controls/paint/RichTextCodec.h"

#include <QTextDocument>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    FuzzInit(argc, argv, true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(Data), qsizetype(Size));
    QTextDocument doc;
    if (RichTextCodec::RtfToDocument(bytes, &doc)) {
        // our own output always reads again
        QTextDocument again;
        if (!RichTextCodec::RtfToDocument(RichTextCodec::DocumentToRtf(&doc), &again))
            abort();
    }
    (void)RichTextCodec::RtfToPlainText(bytes);
    (void)RichTextCodec::CompressedToPlainText(QString::fromLatin1(bytes));
    return 0;
}
