/* Small template plug-ins for the host tests, one library per variant:
   TEST_THREE      three pages, records every call;
   TEST_MISSING    no FinalizeTemplate;
   TEST_NO_INFO    no TemplateGetInfo;
   TEST_FULL_INFO  fills the whole information buffer without a terminating zero;
   TEST_ENDLESS    always answers that another page follows.
   Also compiled as C++-free C, which checks that the interface header is plain C. */
#include "template-sdk/ZentavoTemplate.h"

#include <stdio.h>
#include <string.h>

#define EXPORT __attribute__((visibility("default")))

/* Collects one line per logged event across all calls; TestCallLog hands it to the host test, and
   TestClearLog empties it. */
static char callLog[65536];
/* Copy of the text given to the last InitializeTemplate call, read back through TestLastData. */
static char16_t lastData[65536];
/* Counts RenderPage calls since the library was loaded or TestClearLog was last called. */
static int renderCalls;

static void Log(const char* text)
{
    size_t used = strlen(callLog);
    /* The 2 leaves room for the newline and the terminating zero. A line that does not fit is
       dropped whole, so once the log is nearly full the lines that follow are lost rather than
       cut. */
    if (used + strlen(text) + 2 < sizeof(callLog)) {
        strcat(callLog, text);
        strcat(callLog, "\n");
    }
}

static void Text(TTemplateCallback cb, int x, int y, const char* ascii)
{
    char16_t buffer[64];
    size_t i = 0;
    /* Widens ASCII one byte per UTF-16 unit and stops after 63 units, so the terminator at index
       63 still fits the 64-unit buffer. */
    for (; ascii[i] && i < 63; ++i)
        buffer[i] = (char16_t)ascii[i];
    buffer[i] = 0;
    cb(opText, x, y, 0, 0, buffer, NULL);
}

EXPORT const char* TestCallLog(void) { return callLog; }
EXPORT const char16_t* TestLastData(void) { return lastData; }
EXPORT int TestRenderCalls(void) { return renderCalls; }
/* Leaves lastData as it is, so the data of the last initialization can still be read after a
   clear. */
EXPORT void TestClearLog(void) { callLog[0] = 0; renderCalls = 0; }

EXPORT void InitializeTemplate(const char16_t* Data)
{
    size_t n = 0;
    /* A null Data leaves n at 0, so lastData reads as an empty text. Longer data is cut at 65535
       units to keep room for the terminator. */
    if (Data)
        while (Data[n] && n + 1 < sizeof(lastData) / sizeof(lastData[0])) {
            lastData[n] = Data[n];
            ++n;
        }
    lastData[n] = 0;
    Log("init");
}

EXPORT uint8_t RenderPage(int32_t PageIndex, const TTemplateRect* PrintRect, const TTemplateRect* PageRect,
                          double Scale, TTemplateCallback Callback)
{
    char line[256];
    ++renderCalls;
    /* snprintf cuts the line at 255 characters, so the logged line is always terminated. */
    snprintf(line, sizeof line, "render %d print %d,%d,%d,%d page %d,%d,%d,%d scale %.4f", (int)PageIndex,
             (int)PrintRect->Left, (int)PrintRect->Top, (int)PrintRect->Right, (int)PrintRect->Bottom,
             (int)PageRect->Left, (int)PageRect->Top, (int)PageRect->Right, (int)PageRect->Bottom, Scale);
    Log(line);
    {
        int32_t res = 0;
        static const char16_t arial[] = u"Arial";
        Callback(opFont, 0, 10, 0, 0, arial, &res);
        snprintf(line, sizeof line, "page %d", (int)PageIndex);
        Text(Callback, PrintRect->Left, PrintRect->Top, line);
    }
#ifdef TEST_ENDLESS
    return 1;
#else
    /* Gives three pages: for example, PageIndex 1 answers that another page follows, and PageIndex
       2 answers that none does. */
    return PageIndex < 2;
#endif
}

#ifndef TEST_MISSING
EXPORT void FinalizeTemplate(void)
{
    Log("finalize");
}
#endif

#ifndef TEST_NO_INFO
EXPORT void TemplateGetInfo(int32_t Kind, char16_t* Buffer)
{
#ifdef TEST_FULL_INFO
    /* Writes size units and no terminating zero. Kind 0 is filled to
       TEMPLATE_INFO_FALLBACK_FONT_SIZE and every other kind to TEMPLATE_INFO_BUFFER_SIZE. */
    int size = Kind == 0 ? TEMPLATE_INFO_FALLBACK_FONT_SIZE : TEMPLATE_INFO_BUFFER_SIZE;
    for (int i = 0; i < size; ++i)
        Buffer[i] = u'x';
#else
    static const char16_t fields[] = u"Color=15780518";
    static const char16_t kinds[] = u"Color";
    static const char16_t font[] = u"DejaVu Sans";
    /* Only kinds 3, 4 and 0 are answered. For any other kind, Buffer is left exactly as the host
       passed it. */
    const char16_t* answer = Kind == 3 ? fields : Kind == 4 ? kinds : Kind == 0 ? font : NULL;
    /* Copies the characters up to, but not including, the answer's zero. Nothing is written after
       the last character. */
    if (answer)
        for (int i = 0; answer[i]; ++i)
            Buffer[i] = answer[i];
#endif
}
#endif
