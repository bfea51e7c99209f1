// The print preview's Fields text as stored with a document, and a template's field lists:
// parsed, looked up, written back; the written text must read back to the same entries.
#include "FuzzSupport.h"

#include "reports/printing/PrintPreviewLogic.h"

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    FuzzInit(argc, argv, false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    const QString text = QString::fromUtf8(FuzzBytes(Data, Size));
    QStringList fields = PrintPreview::FromDelimitedText(text);
    if (PrintPreview::FromDelimitedText(PrintPreview::DelimitedText(fields)) != fields)
        std::abort();
    (void)PrintPreview::ValueOf(fields, PrintPreview::KeyTemplateDLL);
    PrintPreview::SetValue(fields, PrintPreview::KeyUSAddressSettings, PrintPreview::USAddressSetting(true));
    (void)PrintPreview::ChoiceIndex(PrintPreview::ValueOf(fields, PrintPreview::KeyInvoiceLayout), 3, 0);
    // The same bytes as a template's defaults and kinds (the halves of the text).
    const auto specs = PrintPreview::FieldSpecs(text.left(text.size() / 2), text.mid(text.size() / 2), fields);
    for (const auto& s : specs) {
        if (PrintPreview::KindOf(s.Kind) == PrintPreview::TFieldKind::List)
            (void)PrintPreview::ListIndex(PrintPreview::ListEntries(s.Kind), s.Value);
        (void)PrintPreview::ColorValue(s.Value);
    }
    return 0;
}
