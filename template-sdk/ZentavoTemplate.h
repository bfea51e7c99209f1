/*
 * The interface between Zentavo (the host) and a template plug-in: a shared library in the
 * "Templates" folder beside the program that lays out invoice or report pages and draws them
 * through the host's callback. Plain C, so a plug-in may be written in any language.
 *
 * Every function uses the platform's C calling convention; argument order and widths are fixed.
 * No exception, longjmp or allocation crosses the boundary: each export and the host's
 * callback return normally, and each side frees what it allocated.
 *
 * Texts are zero-terminated UTF-16 (a null pointer counts as the empty text). A text passed as
 * an argument belongs to the caller and is valid only during the call.
 */
#ifndef ZENTAVO_TEMPLATE_H
#define ZENTAVO_TEMPLATE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#else
#include <uchar.h>
#endif

/* Device units of the page being drawn; Right and Bottom lie just outside the rectangle. */
typedef struct TTemplateRect {
    int32_t Left;
    int32_t Top;
    int32_t Right;
    int32_t Bottom;
} TTemplateRect;

/* 0x00BBGGRR: red in the low byte. */
typedef uint32_t TTemplateColor;

/* The drawing operations of the callback. */
typedef enum TTemplateOp {
    opText = 0,       /* A,B position; C align 0 left, 1 right, 2 centre; D box width, 0 none */
    opTextWidth = 1,  /* Res out: width of Text in the current font */
    opTextHeight = 2, /* Res out: height of Text in the current font */
    opFont = 3,       /* B size; C colour; D style 0 normal, 1 bold, 2 italic, 3 both;
                         Text font name; Res out: height of "Hj" in the new font */
    opMoveTo = 4,     /* A,B point */
    opLineTo = 5,     /* A,B point */
    opPen = 6,        /* C colour; D width in device units */
    opLine = 7,       /* A,B start; C,D end */
    opImage = 8,      /* A,B top-left; C box width; D maximum height; Text file name (empty:
                         the invoice logo); Res in: align 0 left, 1 right, 2 centre;
                         Res out: the drawn height */
    opBrush = 9,      /* C colour; D 0 clear, 1 solid */
    opFillRect = 10   /* A left, B top, C right, D bottom */
} TTemplateOp;

/* Information kinds of TemplateGetInfo and the size of the buffer the host supplies for each,
   in UTF-16 units with the terminating zero included. */
enum {
    TEMPLATE_INFO_FALLBACK_FONT = 0,
    TEMPLATE_INFO_FIELDS = 3,
    TEMPLATE_INFO_FIELD_KINDS = 4
};
#define TEMPLATE_INFO_FALLBACK_FONT_SIZE 1026
#define TEMPLATE_INFO_BUFFER_SIZE 131072

/* Design units: Scale = print width / 410. The host applies Scale to font sizes only. */
#define TEMPLATE_DESIGN_WIDTH 410.0

typedef void (*TTemplateCallback)(int32_t Op, int32_t A, int32_t B, int32_t C, int32_t D,
                                  const char16_t* Text, int32_t* Res);

/* The four exports, looked up by these names. */
typedef void (*TInitializeTemplate)(const char16_t* Data);
/* Non-zero: another page follows. */
typedef uint8_t (*TRenderPage)(int32_t PageIndex, const TTemplateRect* PrintRect,
                               const TTemplateRect* PageRect, double Scale,
                               TTemplateCallback Callback);
typedef void (*TFinalizeTemplate)(void);
typedef void (*TTemplateGetInfo)(int32_t Kind, char16_t* Buffer);

#define TEMPLATE_EXPORT_INITIALIZE "InitializeTemplate"
#define TEMPLATE_EXPORT_RENDER_PAGE "RenderPage"
#define TEMPLATE_EXPORT_FINALIZE "FinalizeTemplate"
#define TEMPLATE_EXPORT_GET_INFO "TemplateGetInfo"

#ifdef __cplusplus
}
#endif

#endif /* ZENTAVO_TEMPLATE_H */
