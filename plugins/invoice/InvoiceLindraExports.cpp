// The four entry points of the plug-in. Nothing may unwind into the host: each catches all.

#include "plugins/invoice/InvoiceLindra.h"

#include "platform/core/FormatSettings.h"
#include "storage/TreeFiler.h"

#include <QLocale>

namespace {

TInvoiceLindra& Template()
{
    static TInvoiceLindra instance;
    return instance;
}

// The plug-in's own tree storage reads and writes UTF-8 from the moment it is loaded, and its own
// formatting follows the user's locale as the program's does.
struct TStartUp
{
    TStartUp()
    {
        TreeFilerUTF8Mode = true;
        SetFormatSettings(TFormatSettings::FromLocale(QLocale::system()));
    }
} startUp;

}  // namespace

#define ZENTAVO_EXPORT extern "C" __attribute__((visibility("default")))

ZENTAVO_EXPORT void InitializeTemplate(const char16_t* Data)
{
    try {
        Template().Initialize(Data);
    } catch (...) {
    }
}

ZENTAVO_EXPORT uint8_t RenderPage(int32_t PageIndex, const TTemplateRect* PrintRect, const TTemplateRect* PageRect,
                                  double Scale, TTemplateCallback Callback)
{
    (void)PageIndex;
    (void)PageRect;
    try {
        if (!PrintRect || !Callback)
            return 0;
        return Template().RenderPage(*PrintRect, Scale, Callback) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

ZENTAVO_EXPORT void FinalizeTemplate(void)
{
    try {
        Template().Finalize();
    } catch (...) {
    }
}

ZENTAVO_EXPORT void TemplateGetInfo(int32_t Kind, char16_t* Buffer)
{
    try {
        // The host's buffers: 1026 units for the fall-back font, 131072 for the rest.
        TInvoiceLindra::GetInfo(Kind, Buffer,
                                Kind == TEMPLATE_INFO_FALLBACK_FONT ? TEMPLATE_INFO_FALLBACK_FONT_SIZE : TEMPLATE_INFO_BUFFER_SIZE);
    } catch (...) {
    }
}
