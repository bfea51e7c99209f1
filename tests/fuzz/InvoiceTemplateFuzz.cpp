// The data text InvoiceLindra receives at InitializeTemplate (one character per byte of the XML
// document, through the ANSI code page, as the host hands it over), then every page on a
// callback with fixed metrics. A rendering must end: every page draws at least one row.
#include "FuzzSupport.h"

#include "platform/core/AnsiCodePage.h"
#include "plugins/invoice/InvoiceLindra.h"

#include <cstdlib>

namespace {

int gHeight = 10;

void Callback(int32_t Op, int32_t, int32_t B, int32_t, int32_t, const char16_t* Text, int32_t* Res)
{
    if (!Res)
        return;
    if (Op == opFont) {
        gHeight = B > 0 && B < 1000 ? B * 2 : 10;
        *Res = gHeight;
    } else if (Op == opTextWidth) {
        int n = 0;
        while (Text && Text[n] && n < 100000)
            ++n;
        *Res = n * gHeight / 2;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    FuzzInit(argc, argv, false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    const QString text = FromAnsi(FuzzBytes(Data, Size));
    TInvoiceLindra lindra;
    lindra.Initialize(reinterpret_cast<const char16_t*>(text.utf16()), text.size());
    const TTemplateRect print{40, 60, 450, 640};
    // Rows come from the root's children, so pages are bounded by the input's size.
    const qsizetype limit = qsizetype(Size) + 10;
    qsizetype pages = 1;
    while (lindra.RenderPage(print, 1.0, &Callback))
        if (++pages > limit)
            abort();
    lindra.Finalize();
    return 0;
}
