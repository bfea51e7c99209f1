/* A small report template for the print preview and report page tests: draws the text of each
   "Label" element of the tree, one per line, 40 lines a page, after a title taken from its one
   user field "Title" (kind 3 "Title=Items report", kind 4 "text"). */
#include "template-sdk/ZentavoTemplate.h"

#include <stddef.h>
#include <string.h>

#define EXPORT __attribute__((visibility("default")))
#define MAX_LABELS 4096
#define LABEL_LEN 128

static char16_t labels[MAX_LABELS][LABEL_LEN];
static int labelCount;
static char16_t title[LABEL_LEN];

static int StartsWith(const char16_t* at, const char* ascii)
{
    for (; *ascii; ++ascii, ++at)
        if (*at != (char16_t)*ascii)
            return 0;
    return 1;
}

/* Copies the text up to the next '<' into Out. */
static const char16_t* CopyText(const char16_t* at, char16_t* Out)
{
    size_t n = 0;
    while (*at && *at != u'<') {
        if (n + 1 < LABEL_LEN)
            Out[n++] = *at;
        ++at;
    }
    Out[n] = 0;
    return at;
}

EXPORT void InitializeTemplate(const char16_t* Data)
{
    labelCount = 0;
    title[0] = 0;
    if (!Data)
        return;
    for (const char16_t* at = Data; *at; ++at) {
        if (StartsWith(at, "<Label>") && labelCount < MAX_LABELS)
            at = CopyText(at + 7, labels[labelCount++]) - 1;
        else if (StartsWith(at, "<Field0>"))
            at = CopyText(at + 8, title) - 1;
        if (!*at)
            break;
    }
}

EXPORT uint8_t RenderPage(int32_t PageIndex, const TTemplateRect* PrintRect, const TTemplateRect* PageRect,
                          double Scale, TTemplateCallback Callback)
{
    static const char16_t arial[] = u"Arial";
    int32_t res = 0;
    int32_t line = (int32_t)(12 * Scale); /* design units: the page is 410 wide */
    int first = PageIndex * 40;
    int i;
    (void)PageRect;
    Callback(opFont, 0, 9, 0, 0, arial, &res);
    Callback(opText, PrintRect->Left, PrintRect->Top, 0, 0, title, NULL);
    for (i = 0; i < 40 && first + i < labelCount; ++i)
        Callback(opText, PrintRect->Left, PrintRect->Top + (i + 2) * line, 0, 0, labels[first + i], NULL);
    return first + 40 < labelCount;
}

EXPORT void FinalizeTemplate(void) {}

EXPORT void TemplateGetInfo(int32_t Idx, char16_t* Buffer)
{
    const char* text = Idx == 3 ? "Title=Items report" : Idx == 4 ? "text" : "";
    size_t i = 0;
    for (; text[i]; ++i)
        Buffer[i] = (char16_t)text[i];
    Buffer[i] = 0;
}
