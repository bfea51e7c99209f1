/*
 * Converts RTF to and from Qt text documents and plain text, and packs RTF for storage as deflated
 * base64 text in 76-character lines. CompressRtf and DecompressToRtf wrap the zlib and base64
 * helpers, and DecompressToRtf accepts only output that begins with "{\rtf". TRtfReader walks the
 * RTF once with a stack of group states, collecting either plain text or paragraphs of formatted
 * runs and pictures, along with the font and colour tables; RtfToDocument builds a QTextDocument
 * from these. DocumentToRtf goes the other way: one pass gathers fonts and colours for the tables,
 * and a second writes each block's format changes, text and pictures.
 */
#include "controls/paint/RichTextCodec.h"

#include "platform/core/AnsiCodePage.h"
#include "platform/core/Base64.h"

#include <QBuffer>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QPixmap>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QUrl>

#include <algorithm>
#include <climits>
#include <cmath>
#include <iconv.h>
#include <map>
#include <vector>
#include <zlib.h>

namespace RichTextCodec {

// --- base64 and zlib ---------------------------------------------------------------------

QByteArray EncodeBase64Lines(const QByteArray& bytes)
{
    // Each full 76-character line is followed by CRLF and a shorter last line gets none. Example:
    // 152 digits give two lines, both ending in CRLF; 100 digits give 76 with CRLF and then 24
    // without.
    const QByteArray plain = bytes.toBase64();
    QByteArray out;
    out.reserve(plain.size() + plain.size() / 76 * 2 + 2);
    for (qsizetype i = 0; i < plain.size(); i += 76) {
        const qsizetype len = std::min<qsizetype>(76, plain.size() - i);
        out.append(plain.constData() + i, len);
        if (len == 76)
            out.append("\r\n");
    }
    return out;
}

// Characters that are not base64 digits, such as the CRLF line ends, are skipped, and the first
// "=" ends the input. Each digit adds 6 bits and a byte is emitted whenever 8 are held, so four
// digits give three bytes and leftover bits are dropped.
QByteArray DecodeBase64(const QByteArray& text)
{
    QByteArray out;
    out.reserve(text.size() * 3 / 4);
    quint32 acc = 0;
    int bits = 0;
    for (char ch : text) {
        if (ch == '=')
            break;
        const int d = Base64Digit(ch);
        if (d < 0)
            continue;
        // Only the low bits of acc are read, so bits shifted out of the top do no harm.
        acc = (acc << 6) | quint32(d);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.append(char((acc >> bits) & 0xFF));
        }
    }
    return out;
}

QByteArray Deflate(const QByteArray& bytes)
{
    // compressBound is the largest output compress2 can produce, so one call suffices. A failure
    // returns empty bytes; otherwise the array is cut to the size written.
    uLongf size = compressBound(uLong(bytes.size()));
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                  reinterpret_cast<const Bytef*>(bytes.constData()), uLong(bytes.size()),
                  Z_DEFAULT_COMPRESSION)
        != Z_OK)
        return {};
    out.resize(qsizetype(size));
    return out;
}

bool Inflate(const QByteArray& compressed, QByteArray& out, qsizetype limit)
{
    // Out is empty whenever false is returned.
    out.clear();
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return false;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.constData()));
    z.avail_in = uInt(compressed.size());
    // The reservation guesses four times the input, never more than limit.
    out.reserve(std::min<qsizetype>(limit, compressed.size() * 4));
    char chunk[16384];
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        z.next_out = reinterpret_cast<Bytef*>(chunk);
        z.avail_out = sizeof chunk;
        rc = inflate(&z, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END)
            break;
        const qsizetype got = qsizetype(sizeof chunk - z.avail_out);
        // Output beyond limit stops inflation; Z_MEM_ERROR here only marks the failure so the test
        // below returns false.
        if (out.size() + got > limit) {
            rc = Z_MEM_ERROR;
            break;
        }
        out.append(chunk, got);
        // Leaving here with rc still Z_OK makes the stream count as failed below.
        if (rc == Z_OK && got == 0 && z.avail_in == 0)
            break; // cut short
    }
    inflateEnd(&z);
    // Only a complete stream counts; an error, a truncated stream or an excess over limit clears
    // the output.
    if (rc != Z_STREAM_END) {
        out.clear();
        return false;
    }
    return true;
}

QString CompressRtf(const QByteArray& rtf)
{
    // Empty RTF is stored as an empty string, which DecompressToRtf reads back as empty RTF.
    if (rtf.isEmpty())
        return {};
    // Base64 output is ASCII, so Latin-1 carries it unchanged.
    return QString::fromLatin1(EncodeBase64Lines(Deflate(rtf)));
}

bool DecompressToRtf(const QString& compressed, QByteArray& rtf)
{
    rtf.clear();
    if (compressed.isEmpty())
        return true;
    // A failed inflation and a failed RTF signature check both leave rtf empty.
    if (!Inflate(DecodeBase64(compressed.toLatin1()), rtf)) {
        rtf.clear();
        return false;
    }
    if (!rtf.startsWith("{\\rtf")) {
        rtf.clear();
        return false;
    }
    return true;
}

// --- RTF reader --------------------------------------------------------------------------

namespace {

// Where text read in a group goes: the document, nowhere, the font table, the colour table,
// picture hex data or a paragraph numbering group.
enum TDest : quint8 { dText, dSkip, dFontTbl, dColorTbl, dPict, dPn };

// Compared as a whole when runs are merged, so a change in any field starts a new run. The font is
// a font-table number, and the colours are colour-table indices.
struct TCharState {
    int font = 0;
    int size = 24; // half-points
    bool bold = false, italic = false, underline = false, strike = false;
    int color = 0, highlight = 0;
    bool operator==(const TCharState&) const = default;
};

// The align values index the alignment table in RtfToDocument.
struct TParaState {
    int align = 0; // 0 left, 1 right, 2 centre, 3 justify
    bool bullet = false;
};

struct TGroup {
    TCharState c;
    TParaState p;
    TDest dest = dText;
    int uc = 1;
};

struct TFontDef {
    QString name;
    int charset = 0;
};

// Either text with one character state, or a picture with its encoded bytes, JPEG flag and display
// size.
struct TRun {
    QString text;
    TCharState c;
    QByteArray picture; // a picture run has no text
    bool jpeg = false;
    QSizeF pictureSize;
};

// Becomes one block of the document.
struct TPara {
    TParaState p;
    TCharState endc; // the character state at its paragraph mark
    std::vector<TRun> runs;
};

// Maps RTF \fcharset numbers to Windows code pages; charset 0 and any value not listed fall back
// to the document's \ansicpg.
int CharsetCodePage(int charset, int ansi)
{
    switch (charset) {
    case 128: return 932;
    case 129: return 949;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    default: return ansi;
    }
}

struct TDestWord {
    const char* word;
    TDest dest;
};

// Destinations whose content is not text of the document.
const char* const kSkipWords[] = {
    "stylesheet", "info", "header", "headerl", "headerr", "headerf", "footer", "footerl",
    "footerr", "footerf", "footnote", "annotation", "fldinst", "pntext", "pntxta", "pntxtb",
    "object", "objdata", "themedata", "colorschememapping", "latentstyles", "datastore",
    "xmlnstbl", "listtable", "listoverridetable", "rsidtbl", "generator", "mmathPr",
    "nonshppict", "filetbl", "revtbl", "bkmkstart", "bkmkend", "txe", "xe", "tc",
    "userprops", "docvar", "template", "picprop", "blipuid", "pgdsctbl", "listtext",
    "fldtype", "atnid", "atnauthor", "shpinst", "sp", "sn", "sv"};
// Starred destinations we read into.
const char* const kKnownStarred[] = {"shppict", "pn", "fldrslt"};

// Reads RTF in one pass, into plain text when plainOnly is set and into paragraphs, fonts and
// colours otherwise. The data is held by reference and must outlive the reader. Bytes of 8-bit
// text collect in fPending and are decoded only when a control word, a group edge or a special
// character comes, so several \'hh escapes forming one multibyte character decode together.
class TRtfReader
{
public:
    TRtfReader(const QByteArray& data, bool plainOnly) : fData(data), fPlain(plainOnly) {}
    // Failed iconv_open results are cached as iconv_t(-1) and must not be closed.
    ~TRtfReader()
    {
        for (auto it = fIconv.begin(); it != fIconv.end(); ++it)
            if (it.value() != iconv_t(-1))
                iconv_close(it.value());
    }

    bool Run();

    QString PlainText() const { return fPlainText; }
    std::vector<TPara>& Paras() { return fParas; }
    const std::map<int, TFontDef>& Fonts() const { return fFonts; }
    const std::vector<QColor>& Colors() const { return fColors; }
    int DefaultFont() const { return fDefFont; }

private:
    void FlushBytes();
    void AddText(const QString& s);
    void ControlWord(QByteArrayView word, bool hasParam, int param);
    void EndGroup(const TGroup& closed);
    void EndParagraph();
    void FinishPicture(const TGroup& g);
    QString Decode(const QByteArray& bytes, int codePage);
    int CurrentCodePage() const;
    TGroup& G() { return fStack.back(); }

    const QByteArray& fData;
    bool fPlain;
    // The read position; \bin moves it past binary data.
    qsizetype fPos = 0;
    std::vector<TGroup> fStack;
    QByteArray fPending;
    int fSkipChars = 0;
    // Set by \* and consumed by the next control word.
    bool fStarred = false;
    // True from a "{" until the group's first token; kSkipWords are matched only then.
    bool fGroupStart = false;
    int fAnsiCp = 1252;
    int fDefFont = 0;
    std::map<int, TFontDef> fFonts;
    // The font being defined in the font table, to which \fcharset and the name text go.
    int fFontDef = 0;
    std::vector<QColor> fColors;
    // Components of the colour-table entry being built; fColorSet tells an empty entry, which
    // becomes the automatic colour, apart from black.
    int fR = 0, fG = 0, fB = 0;
    bool fColorSet = false;
    // picture being read
    QByteArray fPictHex;
    int fPictType = 0; // 1 png, 2 jpeg
    // Picture size words as read; only the goal sizes and the scales affect the display size.
    int fPicW = 0, fPicH = 0, fGoalW = 0, fGoalH = 0, fScaleX = 100, fScaleY = 100;
    // output
    QString fPlainText;
    // Paragraph marks not yet written in plain mode. They are written before the next text, which
    // lets Run drop the final mark.
    int fPendingBreaks = 0;
    std::vector<TPara> fParas;
    // One converter per code page, opened on first use.
    QHash<int, iconv_t> fIconv;
};

// Inside the font table the charset of the font being defined applies, so its name decodes in its
// own code page; elsewhere the current font's charset does. An unknown font counts as charset 0,
// the ANSI code page.
int TRtfReader::CurrentCodePage() const
{
    const TGroup& g = fStack.back();
    int charset = 0;
    if (g.dest == dFontTbl) {
        auto it = fFonts.find(fFontDef);
        charset = it == fFonts.end() ? 0 : it->second.charset;
    } else {
        auto it = fFonts.find(g.c.font);
        charset = it == fFonts.end() ? 0 : it->second.charset;
    }
    return CharsetCodePage(charset, fAnsiCp);
}

QString TRtfReader::Decode(const QByteArray& bytes, int codePage)
{
    // Code page 1252 and unset code pages go straight to FromAnsi, as does any code page iconv
    // cannot open.
    if (codePage == 1252 || codePage <= 0)
        return FromAnsi(bytes);
    auto it = fIconv.find(codePage);
    if (it == fIconv.end()) {
        const QByteArray name = "CP" + QByteArray::number(codePage);
        // The handle is cached even when iconv_open fails, so a missing converter is tried only
        // once.
        it = fIconv.insert(codePage, iconv_open("UTF-16LE", name.constData()));
    }
    iconv_t cd = it.value();
    if (cd == iconv_t(-1))
        return FromAnsi(bytes);
    QString out;
    // Four output bytes per input byte, plus slack, allow two UTF-16 units per byte. If iconv
    // still reports E2BIG, the loop converts the rest into the emptied buffer.
    QByteArray buf(bytes.size() * 4 + 8, Qt::Uninitialized);
    char* in = const_cast<char*>(bytes.constData());
    size_t inLeft = size_t(bytes.size());
    while (inLeft > 0) {
        char* o = buf.data();
        size_t oLeft = size_t(buf.size());
        const size_t rc = iconv(cd, &in, &inLeft, &o, &oLeft);
        out += QString::fromUtf16(reinterpret_cast<const char16_t*>(buf.constData()),
                                  (buf.size() - qsizetype(oLeft)) / 2);
        // One byte is skipped and the converter's shift state is reset before going on.
        if (rc == size_t(-1) && inLeft > 0) {
            if (errno == E2BIG)
                continue;
            out += QLatin1Char('?'); // invalid or cut multibyte sequence
            ++in;
            --inLeft;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    return out;
}

void TRtfReader::FlushBytes()
{
    if (fPending.isEmpty())
        return;
    // Decoding uses the code page in effect now, which is why Run flushes before each control word
    // that could change the font.
    const QString s = Decode(fPending, CurrentCodePage());
    fPending.resize(0); // keeps the buffer
    AddText(s);
}

void TRtfReader::AddText(const QString& s)
{
    TGroup& g = G();
    switch (g.dest) {
    case dText:
        if (fPlain) {
            for (; fPendingBreaks > 0; --fPendingBreaks)
                fPlainText += QLatin1String("\r\n");
            fPlainText += s;
        } else {
            if (fParas.empty())
                fParas.emplace_back();
            TPara& p = fParas.back();
            // A paragraph's alignment and bullet are those of the group when text last arrives in
            // it.
            p.p = g.p;
            // Text joins the last run only when that run is text with the same character state;
            // otherwise a new run starts.
            if (!p.runs.empty() && p.runs.back().picture.isEmpty() && p.runs.back().c == g.c)
                p.runs.back().text += s;
            else
                p.runs.push_back(TRun{s, g.c, {}, false, {}});
        }
        break;
    case dFontTbl: {
        QString name = s;
        // A font name ends at ";", and text after it is dropped. Parts from several flushes are
        // joined, and appending stops once the name has 256 characters.
        const qsizetype semi = name.indexOf(QLatin1Char(';'));
        if (semi >= 0)
            name.truncate(semi);
        TFontDef& f = fFonts[fFontDef];
        if (f.name.size() < 256)
            f.name += name;
        break;
    }
    case dColorTbl:
        // Only ";" matters here, and each one closes an entry. Example: "{\colortbl
        // ;\red255\green0\blue0;}" gives an invalid colour at index 0, standing for the automatic
        // colour, then red at 1.
        for (QChar ch : s)
            if (ch == QLatin1Char(';')) {
                fColors.push_back(fColorSet ? QColor(fR, fG, fB) : QColor());
                fR = fG = fB = 0;
                fColorSet = false;
            }
        break;
    default:
        break;
    }
}

void TRtfReader::EndParagraph()
{
    // Pending bytes are flushed first, so they land in the paragraph this mark closes.
    FlushBytes();
    if (G().dest != dText)
        return;
    if (fPlain) {
        // Counted rather than written, so the final mark can be dropped.
        ++fPendingBreaks;
        return;
    }
    if (fParas.empty())
        fParas.emplace_back();
    // The closed paragraph keeps the paragraph and character state at its mark, so an empty
    // paragraph still has a font and size. The new paragraph starts with the same paragraph state.
    fParas.back().p = G().p;
    fParas.back().endc = G().c;
    fParas.emplace_back();
    fParas.back().p = G().p;
}

void TRtfReader::FinishPicture(const TGroup& g)
{
    Q_UNUSED(g);
    // A picture without \pngblip or \jpegblip, or with no hex data, is dropped.
    if (fPictType == 0 || fPictHex.isEmpty())
        return;
    const QByteArray bytes = QByteArray::fromHex(fPictHex);
    fPictHex.clear();
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, fPictType == 2 ? "jpeg" : "png");
    // Only the header is read for the pixel size. A picture with no readable size or a side over
    // kMaxPictureSide is dropped.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > kMaxPictureSide || size.height() > kMaxPictureSide)
        return;
    // Goal sizes are in twips, 15 to a pixel at 96 dpi, and scales are percentages clamped to
    // 1..1000. Example: \picwgoal1500 with \picscalex50 gives 1500 / 15 * 50 / 100 = 50 pixels
    // wide.
    double w = fGoalW > 0 ? fGoalW / 15.0 : size.width();
    double h = fGoalH > 0 ? fGoalH / 15.0 : size.height();
    w = w * std::clamp(fScaleX, 1, 1000) / 100.0;
    h = h * std::clamp(fScaleY, 1, 1000) / 100.0;
    if (fParas.empty())
        fParas.emplace_back();
    // a picture sits in the text destination that holds the \pict group
    fParas.back().runs.push_back(TRun{{}, fStack.back().c, bytes, fPictType == 2,
                                      QSizeF(std::min(w, double(kMaxPictureSide)),
                                             std::min(h, double(kMaxPictureSide)))});
}

void TRtfReader::EndGroup(const TGroup& closed)
{
    // closed has already been popped, so fStack.back() is the enclosing group; a picture is kept
    // only when that group is document text.
    if (closed.dest == dPict) {
        if (!fStack.empty() && fStack.back().dest == dText)
            FinishPicture(closed);
        fPictHex.clear();
    } else if (closed.dest == dPn && closed.p.bullet && !fStack.empty()) {
        // A \pnlvlblt inside a \pn group marks the enclosing group as bulleted once the \pn group
        // closes.
        fStack.back().p.bullet = true;
    }
}

void TRtfReader::ControlWord(QByteArrayView w, bool hasParam, int param)
{
    TGroup& g = G();
    // Both flags apply only to this word and are cleared before any early return.
    const bool starred = fStarred;
    const bool first = fGroupStart;
    fStarred = false;
    fGroupStart = false;

    // A \* word outside kKnownStarred makes its whole group skipped.
    if (starred) {
        bool known = false;
        for (const char* k : kKnownStarred)
            known = known || w == k;
        if (!known) {
            g.dest = dSkip;
            return;
        }
    }
    // Skip words are matched only as the group's first token; elsewhere the same word goes on to
    // the switch.
    if (first) {
        for (const char* k : kSkipWords)
            if (w == k) {
                g.dest = dSkip;
                return;
            }
    }
    // No parameter or a nonzero one switches a toggle on, so \b and \b1 set bold and \b0 clears
    // it.
    const auto on = [&] { return !hasParam || param != 0; };

    // Words are dispatched by first letter, so each is compared only with words sharing that
    // letter.
    switch (w.isEmpty() ? 0 : w[0]) {
    case 'a':
        // \ansicpg sets the code page used for fonts of charset 0 or of a charset not listed in
        // CharsetCodePage.
        if (w == "ansicpg" && hasParam && param > 0)
            fAnsiCp = param;
        return;
    case 'b':
        // \bin skips param bytes of binary data, never past the end of the data.
        if (w == "b")
            g.c.bold = on();
        else if (w == "bin" && hasParam && param > 0)
            fPos = std::min<qsizetype>(fData.size(), fPos + param);
        else if (w == "blue")
            fB = std::clamp(param, 0, 255), fColorSet = true;
        else if (w == "bullet")
            AddText(QString(QChar(0x2022)));
        return;
    case 'c':
        // A negative \cf index becomes 0, which RtfToDocument treats as no colour.
        if (w == "cf")
            g.c.color = std::max(0, param);
        else if (w == "colortbl")
            g.dest = dColorTbl;
        else if (w == "cell")
            AddText(QStringLiteral("\t"));
        return;
    case 'd':
        if (w == "deff")
            fDefFont = param;
        return;
    case 'e':
        if (w == "emdash")
            AddText(QString(QChar(0x2014)));
        else if (w == "endash")
            AddText(QString(QChar(0x2013)));
        return;
    // \fs sizes are half-points clamped to 2..3276, that is 1 to 1638 points.
    case 'f':
        if (w == "f") {
            // In the font table, \fN starts the definition of font N and creates its entry, so a
            // font with no name still exists; elsewhere it selects the font.
            if (g.dest == dFontTbl)
                fFontDef = param, fFonts[param];
            else
                g.c.font = param;
        } else if (w == "fs")
            g.c.size = std::clamp(param, 2, 3276);
        else if (w == "fonttbl")
            g.dest = dFontTbl;
        else if (w == "fcharset" && g.dest == dFontTbl)
            fFonts[fFontDef].charset = param;
        return;
    case 'g':
        if (w == "green")
            fG = std::clamp(param, 0, 255), fColorSet = true;
        return;
    case 'h':
        if (w == "highlight")
            g.c.highlight = std::max(0, param);
        return;
    case 'i':
        if (w == "i")
            g.c.italic = on();
        return;
    case 'j':
        // The blip type decides the decoder; other picture types leave fPictType at 0 and
        // FinishPicture drops them.
        if (w == "jpegblip")
            fPictType = 2;
        return;
    case 'l':
        // \line is CRLF in plain text and U+2028 in a document, which keeps the break inside the
        // block.
        if (w == "line")
            AddText(fPlain ? QStringLiteral("\r\n") : QString(QChar::LineSeparator));
        else if (w == "lquote")
            AddText(QString(QChar(0x2018)));
        else if (w == "ldblquote")
            AddText(QString(QChar(0x201C)));
        return;
    case 'n':
        if (w == "nestcell")
            AddText(QStringLiteral("\t"));
        return;
    case 'p':
        // \pard resets only the paragraph state, and \plain resets the character state with the
        // font set to \deff's font.
        if (w == "par")
            EndParagraph();
        else if (w == "pard")
            g.p = TParaState{};
        else if (w == "plain")
            g.c = TCharState{fDefFont};
        else if (w == "pict") {
            // Each \pict resets the picture state, so sizes from an earlier picture never carry
            // over; in plain mode the whole picture is skipped.
            g.dest = fPlain ? dSkip : dPict;
            fPictType = 0;
            fPictHex.clear();
            fPicW = fPicH = fGoalW = fGoalH = 0;
            fScaleX = fScaleY = 100;
        } else if (w == "pngblip")
            fPictType = 1;
        else if (w == "picw")
            fPicW = param;
        else if (w == "pich")
            fPicH = param;
        else if (w == "picwgoal")
            fGoalW = param;
        else if (w == "pichgoal")
            fGoalH = param;
        else if (w == "picscalex")
            fScaleX = param;
        else if (w == "picscaley")
            fScaleY = param;
        else if (w == "pn")
            g.dest = dPn;
        else if (w == "pnlvlblt" && g.dest == dPn)
            g.p.bullet = true;
        return;
    case 'q':
        if (w == "ql")
            g.p.align = 0;
        else if (w == "qr")
            g.p.align = 1;
        else if (w == "qc")
            g.p.align = 2;
        else if (w == "qj")
            g.p.align = 3;
        return;
    case 'r':
        if (w == "red")
            fR = std::clamp(param, 0, 255), fColorSet = true;
        else if (w == "row")
            EndParagraph();
        else if (w == "rquote")
            AddText(QString(QChar(0x2019)));
        else if (w == "rdblquote")
            AddText(QString(QChar(0x201D)));
        return;
    case 's':
        if (w == "strike")
            g.c.strike = on();
        return;
    case 't':
        if (w == "tab")
            AddText(QStringLiteral("\t"));
        return;
    case 'u':
        if (w == "u" && hasParam) {
            // RTF writes code units above 32767 as negatives: -3 becomes 65533.
            const int v = param < 0 ? param + 65536 : param;
            AddText(QString(QChar(char16_t(v & 0xFFFF))));
            // The uc fallback characters that follow stand for the same character and are dropped.
            fSkipChars = g.uc;
        } else if (w == "uc")
            g.uc = std::clamp(param, 0, 8);
        else if (w == "ul")
            g.c.underline = on();
        else if (w == "ulnone")
            g.c.underline = false;
        return;
    default:
        return;
    }
}

bool TRtfReader::Run()
{
    // Anything not starting with "{\rtf" is refused before any state is built.
    if (!fData.startsWith("{\\rtf"))
        return false;
    const qsizetype n = fData.size();
    const char* d = fData.constData();
    fStack.reserve(64);
    fPending.reserve(256);
    if (fPlain)
        fPlainText.reserve(n / 2);
    // A base group stands for the outside of the document. The document's "{" pushes the first
    // real group, and the "}" that returns to the base ends the read, ignoring anything after it.
    fStack.emplace_back(); // outside the document
    fPos = 0;
    while (fPos < n) {
        const char ch = d[fPos];
        TDest dest = fStack.back().dest;
        // In skipped groups only braces are tracked, and \bin data is jumped over so braces among
        // its bytes are not counted.
        if (dest == dSkip) {
            // fast path: only braces and escapes matter
            ++fPos;
            if (ch == '\\') {
                // Example: "\bin12 " jumps 12 bytes past the space. Up to 10 digits are read, and
                // the jump stops at the end of the data.
                if (fPos < n && d[fPos] == 'b' && fPos + 2 < n && d[fPos + 1] == 'i'
                    && d[fPos + 2] == 'n') {
                    qsizetype p = fPos + 3;
                    long long v = 0;
                    int digits = 0;
                    while (p < n && d[p] >= '0' && d[p] <= '9' && digits < 10)
                        v = v * 10 + (d[p++] - '0'), ++digits;
                    if (digits > 0) {
                        if (p < n && d[p] == ' ')
                            ++p;
                        fPos = std::min<qsizetype>(n, p + qsizetype(v));
                        continue;
                    }
                }
                ++fPos;
            } else if (ch == '{') {
                // Too deep a nesting fails the whole read.
                if (int(fStack.size()) > kMaxNesting)
                    return false;
                fStack.push_back(fStack.back());
            } else if (ch == '}') {
                fStack.pop_back();
                // A brace closing the document ends the read even from inside a skipped group.
                if (fStack.size() <= 1)
                    break;
            }
            continue;
        }
        if (ch == '{') {
            // Text read so far is decoded before the new group can change font or destination.
            FlushBytes();
            if (int(fStack.size()) > kMaxNesting)
                return false;
            fStack.push_back(fStack.back());
            fGroupStart = true;
            fStarred = false;
            fSkipChars = 0;
            ++fPos;
        } else if (ch == '}') {
            FlushBytes();
            // The closed group is copied before the pop because EndGroup needs both it and its
            // parent.
            const TGroup closed = fStack.back();
            fStack.pop_back();
            EndGroup(closed);
            fSkipChars = 0;
            ++fPos;
            if (fStack.size() <= 1)
                break;
        } else if (ch == '\\') {
            ++fPos;
            if (fPos >= n)
                break;
            const char c2 = d[fPos];
            if ((c2 >= 'a' && c2 <= 'z') || (c2 >= 'A' && c2 <= 'Z')) {
                const qsizetype start = fPos;
                // A word is cut at 32 letters, and any further letters are then read as plain
                // text.
                while (fPos < n && fPos - start < 32
                       && ((d[fPos] >= 'a' && d[fPos] <= 'z') || (d[fPos] >= 'A' && d[fPos] <= 'Z')))
                    ++fPos;
                const QByteArrayView word(d + start, fPos - start);
                bool neg = false, hasParam = false;
                long long v = 0;
                if (fPos < n && d[fPos] == '-')
                    neg = true, ++fPos;
                int digits = 0;
                // Every digit is consumed but only the first 10 are used, so a long parameter
                // cannot overflow.
                while (fPos < n && d[fPos] >= '0' && d[fPos] <= '9') {
                    if (digits < 10)
                        v = v * 10 + (d[fPos] - '0');
                    ++digits;
                    ++fPos;
                }
                hasParam = digits > 0;
                // A single space after a word is its delimiter and is consumed.
                if (fPos < n && d[fPos] == ' ')
                    ++fPos;
                v = std::clamp<long long>(neg ? -v : v, INT_MIN / 2, INT_MAX / 2);
                if (fSkipChars > 0) {
                    --fSkipChars;
                    continue;
                }
                // Pending bytes are decoded before the word, since the word may change the font
                // and with it the code page.
                FlushBytes();
                ControlWord(word, hasParam, int(v));
            } else if (c2 == '\'') {
                ++fPos;
                int hex = 0, got = 0;
                // Up to two hex digits are read. The byte goes to fPending so multibyte characters
                // decode together; inside a picture it is dropped.
                while (got < 2 && fPos < n) {
                    const char h = d[fPos];
                    int dv = -1;
                    if (h >= '0' && h <= '9')
                        dv = h - '0';
                    else if (h >= 'a' && h <= 'f')
                        dv = h - 'a' + 10;
                    else if (h >= 'A' && h <= 'F')
                        dv = h - 'A' + 10;
                    if (dv < 0)
                        break;
                    hex = hex * 16 + dv;
                    ++got;
                    ++fPos;
                }
                fGroupStart = false;
                if (fSkipChars > 0) {
                    --fSkipChars;
                    continue;
                }
                if (got > 0 && fStack.back().dest != dPict)
                    fPending.append(char(hex));
            } else {
                ++fPos;
                fGroupStart = false;
                // \* is remembered for the next control word and does not count as a fallback
                // character.
                if (c2 == '*') {
                    fStarred = true;
                    continue;
                }
                if (fSkipChars > 0) {
                    --fSkipChars;
                    continue;
                }
                switch (c2) {
                case '\\':
                case '{':
                case '}':
                    // Escaped braces and backslashes are literal bytes of the text.
                    fPending.append(c2);
                    break;
                case '~':
                    FlushBytes();
                    AddText(QString(QChar(0xA0)));
                    break;
                case '_':
                    FlushBytes();
                    AddText(QString(QChar(0x2011)));
                    break;
                case '\r':
                case '\n':
                    // A backslash before a line end is a paragraph mark, like \par.
                    EndParagraph();
                    break;
                case '\t':
                    FlushBytes();
                    AddText(QStringLiteral("\t"));
                    break;
                default:
                    break;
                }
            }
        } else if (ch == '\r' || ch == '\n') {
            // Bare line ends are not text in RTF and are ignored.
            ++fPos;
        } else {
            ++fPos;
            fGroupStart = false;
            if (fSkipChars > 0) {
                --fSkipChars;
                continue;
            }
            // Picture data is kept as hex digits, at most kMaxInflated of them, and decoded when
            // the group closes.
            if (dest == dPict) {
                if (isxdigit(static_cast<unsigned char>(ch)) && fPictHex.size() < kMaxInflated)
                    fPictHex.append(ch);
            } else if (dest == dText || dest == dFontTbl || dest == dColorTbl) {
                if (ch == '\t') {
                    FlushBytes();
                    AddText(QStringLiteral("\t"));
                } else {
                    // take the whole run of plain characters at once
                    qsizetype end = fPos;
                    // The whole run of plain characters is taken at once, stopping at anything the
                    // main loop must see itself.
                    while (end < n && d[end] != '\\' && d[end] != '{' && d[end] != '}' && d[end] != '\r'
                           && d[end] != '\n' && d[end] != '\t')
                        ++end;
                    // ch was already stepped over, so the run starts at fPos - 1.
                    fPending.append(d + fPos - 1, end - fPos + 1);
                    fPos = end;
                }
            }
        }
    }
    // Text left when the data ends or the document closes is decoded here.
    FlushBytes();
    // the last paragraph mark ends the text
    if (fPlain) {
        // All but the last pending mark are written, so text ending in \par gives no trailing line
        // break.
        for (int i = 1; i < fPendingBreaks; ++i)
            fPlainText += QLatin1String("\r\n");
    } else if (!fParas.empty() && fParas.back().runs.empty() && fParas.size() >= 1) {
        // The empty paragraph opened by the final mark is dropped.
        fParas.pop_back();
    }
    return true;
}

} // namespace

QString RtfToPlainText(const QByteArray& rtf)
{
    // Input that is not RTF gives an empty string.
    TRtfReader reader(rtf, true);
    if (!reader.Run())
        return {};
    return reader.PlainText();
}

QString CompressedToPlainText(const QString& compressed)
{
    // An empty compressed string decompresses to empty RTF, which the reader refuses, so the
    // result is an empty string.
    QByteArray rtf;
    if (!DecompressToRtf(compressed, rtf))
        return {};
    return RtfToPlainText(rtf);
}

bool RtfToDocument(const QByteArray& rtf, QTextDocument* doc)
{
    // doc is cleared first and again on failure, so a failed read leaves it empty.
    doc->clear();
    TRtfReader reader(rtf, false);
    if (!reader.Run()) {
        doc->clear();
        return false;
    }
    const auto& fonts = reader.Fonts();
    const auto& colors = reader.Colors();
    const auto colorAt = [&](int i) -> QColor {
        // Index 0 is the automatic colour, and it and out-of-range indices give an invalid colour,
        // which leaves the format's colour unset.
        return i > 0 && i < int(colors.size()) ? colors[size_t(i)] : QColor();
    };
    const auto charFormat = [&](const TCharState& c) {
        QTextCharFormat f;
        auto it = fonts.find(c.font);
        // A run whose font number is not in the table uses \deff's font; a font with an empty name
        // sets no family.
        if (it == fonts.end())
            it = fonts.find(reader.DefaultFont());
        if (it != fonts.end() && !it->second.name.isEmpty())
            f.setFontFamilies(QStringList{it->second.name.trimmed()});
        // \fs24 gives 12 points.
        f.setFontPointSize(c.size / 2.0);
        f.setFontWeight(c.bold ? QFont::Bold : QFont::Normal);
        f.setFontItalic(c.italic);
        f.setFontUnderline(c.underline);
        f.setFontStrikeOut(c.strike);
        const QColor fg = colorAt(c.color);
        if (fg.isValid())
            f.setForeground(fg);
        const QColor bg = colorAt(c.highlight);
        if (bg.isValid())
            f.setBackground(bg);
        return f;
    };

    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    QTextList* list = nullptr;
    int pictures = 0;
    bool firstBlock = true;
    for (const TPara& para : reader.Paras()) {
        QTextBlockFormat bf;
        // AlignAbsolute keeps left and right from flipping in right-to-left text; the order
        // matches TParaState::align.
        static const Qt::Alignment kAlign[] = {Qt::AlignLeft | Qt::AlignAbsolute, Qt::AlignRight | Qt::AlignAbsolute,
                                               Qt::AlignHCenter, Qt::AlignJustify};
        bf.setAlignment(kAlign[std::clamp(para.p.align, 0, 3)]);
        // A block's character format comes from its first run, or for an empty paragraph from the
        // state at its mark, so empty lines keep their size.
        const QTextCharFormat first = charFormat(para.runs.empty() ? para.endc : para.runs.front().c);
        if (firstBlock) {
            // The cleared document already has one block, which the first paragraph reuses; each
            // later paragraph inserts a new block.
            cursor.setBlockFormat(bf);
            cursor.setBlockCharFormat(first);
            firstBlock = false;
        } else {
            cursor.insertBlock(bf, first);
        }
        if (para.p.bullet) {
            // Consecutive bulleted paragraphs join one disc list, and any paragraph without a
            // bullet ends it.
            if (list)
                list->add(cursor.block());
            else
                list = cursor.createList(QTextListFormat::ListDisc);
        } else {
            list = nullptr;
        }
        for (const TRun& run : para.runs) {
            if (!run.picture.isEmpty()) {
                // Each picture is registered under its own rtfpict:N name, with N counting from 1
                // within this document.
                const QString name = QStringLiteral("rtfpict:%1").arg(++pictures);
                doc->addResource(QTextDocument::ImageResource, QUrl(name), run.picture);
                QTextImageFormat img;
                img.merge(charFormat(run.c));
                img.setName(name);
                img.setWidth(run.pictureSize.width());
                img.setHeight(run.pictureSize.height());
                // The JPEG flag is kept in UserProperty so DocumentToRtf can write the bytes back
                // as \jpegblip.
                img.setProperty(QTextFormat::UserProperty, run.jpeg);
                cursor.insertImage(img);
            } else {
                cursor.insertText(run.text, charFormat(run.c));
            }
        }
    }
    cursor.endEditBlock();
    // Loading does not count as a change to the document.
    doc->setModified(false);
    return true;
}

// --- RTF writer --------------------------------------------------------------------------

namespace {

// Appends text as RTF. needSpace says the last output was a control word, so a space is written
// before the next literal character to end that word. Tabs and line breaks become \tab and \line.
// CR, U+FFFC and other control characters are dropped.
void AppendEscaped(QByteArray& out, const QString& text, bool& needSpace)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text[i];
        const char16_t u = ch.unicode();
        if (u == '\t') {
            out += "\\tab";
            needSpace = true;
            continue;
        }
        if (u == QChar::LineSeparator || u == '\n') {
            out += "\\line";
            needSpace = true;
            continue;
        }
        if (u == QChar::ObjectReplacementCharacter || u == '\r')
            continue;
        if (needSpace) {
            out += ' ';
            needSpace = false;
        }
        if (u == '\\' || u == '{' || u == '}') {
            out += '\\';
            out += char(u);
        } else if (u >= 0x20 && u < 0x80) {
            out += char(u);
        } else if (u < 0x20) {
            continue;
        } else if (IsAnsiRepresentable(QString(ch))) {
            const QByteArray b = ToAnsi(QString(ch));
            out += "\\'" + b.toHex();
        } else {
            out += "\\u" + QByteArray::number(int(qint16(u))) + '?';
        }
    }
}

// The format last written. Font and size start at -1 so the first run always writes them, and the
// state carries across paragraphs because \pard does not reset character formatting.
struct TWriteState {
    int font = -1, size = -1, color = 0, highlight = 0;
    bool bold = false, italic = false, underline = false, strike = false;
};

} // namespace

QByteArray DocumentToRtf(const QTextDocument* doc)
{
    const QFont defFont = doc->defaultFont();
    // A format without a family uses the document's default font.
    const auto familyOf = [&](const QTextCharFormat& f) {
        const QStringList fams = f.fontFamilies().toStringList();
        return fams.isEmpty() || fams.front().isEmpty() ? defFont.family() : fams.front();
    };
    // fonts and colours in order of first use
    QStringList fonts;
    std::vector<QRgb> colors;
    bool bullets = false;
    // Colours are stored opaque and numbered from 1, because table entry 0 is the automatic
    // colour; a repeated colour returns its first index.
    const auto colorIndex = [&](const QColor& c) {
        const QRgb v = c.rgb() | 0xFF000000u;
        auto it = std::find(colors.begin(), colors.end(), v);
        if (it == colors.end()) {
            colors.push_back(v);
            return int(colors.size());
        }
        return int(it - colors.begin()) + 1;
    };
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        if (b.textList())
            bullets = true;
        // An empty block has no fragments, so its block character format supplies its font.
        if (b.begin().atEnd() && !fonts.contains(familyOf(b.charFormat())))
            fonts << familyOf(b.charFormat());
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            if (!fonts.contains(familyOf(f)))
                fonts << familyOf(f);
            if (f.hasProperty(QTextFormat::ForegroundBrush) && f.foreground().style() != Qt::NoBrush)
                colorIndex(f.foreground().color());
            if (f.hasProperty(QTextFormat::BackgroundBrush) && f.background().style() != Qt::NoBrush)
                colorIndex(f.background().color());
        }
    }
    if (fonts.isEmpty())
        fonts << familyOf(doc->begin().charFormat());
    // The Symbol font, used for bullet text, is numbered after every collected font and is written
    // only when some block is in a list.
    const int symbolFont = bullets ? int(fonts.size()) : -1;

    QByteArray out;
    out.reserve(1024 + doc->characterCount() * 2);
    // Only the header's text is fixed; all text after it is ASCII because AppendEscaped escapes
    // everything else.
    out += "{\\rtf1\\ansi\\ansicpg1252\\deff0\\nouicompat\\deflang1033{\\fonttbl";
    for (int i = 0; i < fonts.size(); ++i) {
        bool ns = true;
        // Font names go through AppendEscaped with a pending space, which separates the name from
        // \fcharset0.
        out += "{\\f" + QByteArray::number(i) + "\\fnil\\fcharset0";
        AppendEscaped(out, fonts[i], ns);
        out += ";}";
    }
    if (symbolFont >= 0)
        out += "{\\f" + QByteArray::number(symbolFont) + "\\fnil\\fcharset2 Symbol;}";
    out += "}\r\n";
    if (!colors.empty()) {
        // The leading ";" creates entry 0, the automatic colour, matching colorIndex's numbering
        // from 1.
        out += "{\\colortbl ;";
        for (QRgb c : colors)
            out += "\\red" + QByteArray::number(qRed(c)) + "\\green" + QByteArray::number(qGreen(c))
                + "\\blue" + QByteArray::number(qBlue(c)) + ';';
        out += "}\r\n";
    }
    out += "{\\*\\generator Zentavo}\\viewkind4\\uc1 \r\n";

    TWriteState st;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        // \pard resets paragraph formatting for each block; character formatting carries on, so
        // emitFormat writes only changes from st.
        out += "\\pard";
        // Literal text needs a space to separate it from \pard or the last paragraph word.
        bool needSpace = true;
        if (b.textList()) {
            const QByteArray sf = QByteArray::number(symbolFont);
            // The \pntext group gives readers without numbering support a bullet and a tab in the
            // Symbol font, and the \*\pn group holds the bullet numbering itself. \fi-360\li720
            // makes a hanging indent.
            out += "{\\pntext\\f" + sf + "\\'B7\\tab}{\\*\\pn\\pnlvlblt\\pnf" + sf
                + "\\pnindent0{\\pntxtb\\'B7}}\\fi-360\\li720";
        }
        const Qt::Alignment a = b.blockFormat().alignment() & Qt::AlignHorizontal_Mask;
        // Centre and justify are tested first. Right is written for AlignRight or for a trailing
        // alignment that is not absolute, and left writes nothing, which \pard already implies.
        if (a & Qt::AlignHCenter)
            out += "\\qc";
        else if (a & Qt::AlignJustify)
            out += "\\qj";
        else if ((a & Qt::AlignRight) || ((a & Qt::AlignTrailing) && !(a & Qt::AlignAbsolute)))
            out += "\\qr";
        const auto emitFormat = [&](const QTextCharFormat& f) {
            const int font = int(fonts.indexOf(familyOf(f)));
            // A format with no point size uses the default font's size, or 12 points.
            const double pt = f.fontPointSize() > 0 ? f.fontPointSize()
                                                     : (defFont.pointSizeF() > 0 ? defFont.pointSizeF() : 12.0);
            // Sizes are written in half-points: 10.5 points gives \fs21.
            const int size = int(std::lround(pt * 2));
            // Weights from DemiBold up count as bold.
            const bool bold = f.fontWeight() >= QFont::DemiBold;
            const int color = f.hasProperty(QTextFormat::ForegroundBrush) && f.foreground().style() != Qt::NoBrush
                ? colorIndex(f.foreground().color()) : 0;
            const int hl = f.hasProperty(QTextFormat::BackgroundBrush) && f.background().style() != Qt::NoBrush
                ? colorIndex(f.background().color()) : 0;
            const auto word = [&](const char* w, int v, bool withValue = true) {
                out += '\\';
                out += w;
                if (withValue)
                    out += QByteArray::number(v);
                needSpace = true;
            };
            if (font != st.font)
                word("f", font);
            if (size != st.size)
                word("fs", size);
            if (bold != st.bold)
                bold ? word("b", 0, false) : word("b", 0);
            if (f.fontItalic() != st.italic)
                f.fontItalic() ? word("i", 0, false) : word("i", 0);
            if (f.fontUnderline() != st.underline)
                f.fontUnderline() ? word("ul", 0, false) : word("ulnone", 0, false);
            if (f.fontStrikeOut() != st.strike)
                f.fontStrikeOut() ? word("strike", 0, false) : word("strike", 0);
            if (color != st.color)
                word("cf", color);
            if (hl != st.highlight)
                word("highlight", hl);
            st = TWriteState{font, size, color, hl, bold, f.fontItalic(), f.fontUnderline(), f.fontStrikeOut()};
        };
        // An empty block still writes its format, so its paragraph mark carries the font and size.
        if (b.begin().atEnd())
            emitFormat(b.charFormat());
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            const QTextCharFormat f = frag.charFormat();
            emitFormat(f);
            if (f.isImageFormat()) {
                const QTextImageFormat img = f.toImageFormat();
                const QVariant res = doc->resource(QTextDocument::ImageResource, QUrl(img.name()));
                QByteArray data;
                bool jpeg = false;
                QSize px;
                // Bytes held as the resource, as RtfToDocument stores them, are written unchanged
                // with their JPEG flag. A QImage or QPixmap is re-encoded as PNG, and any other
                // resource is skipped.
                if (res.userType() == QMetaType::QByteArray) {
                    data = res.toByteArray();
                    jpeg = img.property(QTextFormat::UserProperty).toBool();
                    px = QImage::fromData(data).size();
                } else {
                    QImage image = res.userType() == QMetaType::QPixmap ? res.value<QPixmap>().toImage()
                                                                         : res.value<QImage>();
                    if (image.isNull())
                        continue;
                    QBuffer buf(&data);
                    buf.open(QIODevice::WriteOnly);
                    image.save(&buf, "PNG");
                    px = image.size();
                }
                // A fragment holding several adjacent image characters writes the picture once for
                // each.
                for (int k = 0; k < frag.length(); ++k) {
                    // The display size is the format's width and height, or else the pixel size,
                    // written in twips at 15 per pixel, the inverse of FinishPicture.
                    const double w = img.width() > 0 ? img.width() : px.width();
                    const double h = img.height() > 0 ? img.height() : px.height();
                    out += QByteArray("{\\pict") + (jpeg ? "\\jpegblip" : "\\pngblip") + "\\picw"
                        + QByteArray::number(px.width()) + "\\pich" + QByteArray::number(px.height())
                        + "\\picwgoal" + QByteArray::number(qRound(w * 15)) + "\\pichgoal"
                        + QByteArray::number(qRound(h * 15)) + "\r\n";
                    const QByteArray hex = data.toHex();
                    // Hex data is split into lines of 128 digits; the reader ignores the line
                    // ends.
                    for (qsizetype i = 0; i < hex.size(); i += 128)
                        out += hex.mid(i, 128) + "\r\n";
                    out += '}';
                }
                // The closing brace ends the group, so the next text needs no delimiting space.
                needSpace = false;
                continue;
            }
            AppendEscaped(out, frag.text(), needSpace);
        }
        // Every block ends with \par, the last one too; the reader drops the empty paragraph this
        // leaves.
        out += "\\par\r\n";
    }
    out += "}\r\n";
    return out;
}

bool DocumentIsEmpty(const QTextDocument* doc)
{
    // Text made only of whitespace counts as content.
    return doc->toPlainText().isEmpty();
}

} // namespace RichTextCodec
