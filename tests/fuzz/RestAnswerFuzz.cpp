// A cloud answer as the REST client reads it: the error check, then the JSON tree from the raw
// bytes and from the bytes inflated as zlib (a compressed answer); a parsed tree is written back.
#include "FuzzSupport.h"

#include "cloud/json/JSON.h"
#include "cloud/rest/RestClient.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    FuzzInit(argc, argv, false);
    return 0;
}

namespace {

void Parse(const QByteArray& Bytes)
{
    auto tree = TJSON::Create();
    try {
        tree->SetUtf8(Bytes);
    } catch (const Exception&) {
        return;
    }
    // What the program does with answers: look members up, write them again.
    (void)tree->Find(QStringLiteral("projects"));
    const QString text = tree->Text();
    auto again = TJSON::CreateFromString(text.isEmpty() ? QStringLiteral("null") : text);
    if (again->Text() != text)
        abort();
    (void)tree->PrettyText();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    const QByteArray bytes = FuzzBytes(Data, Size);
    if (TZTAVRestClient::CheckResponse(bytes) == 0)
        Parse(bytes);
    try {
        Parse(InflateZlib(bytes, qint64(64) << 20));
    } catch (const Exception&) {
    }
    return 0;
}
