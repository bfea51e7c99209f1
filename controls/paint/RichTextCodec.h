#pragma once

#include <QByteArray>
#include <QString>

class QTextDocument;

// The stored form of rich text: the RTF of a rich edit, zlib-compressed at the default level,
// in standard base64 with "=" padding and CR LF after every 76 characters. Reading is bounded
// (inflating, group nesting, pictures) so a damaged or hostile string never costs more than
// these limits.
namespace RichTextCodec {

constexpr qsizetype kMaxInflated = 16 * 1024 * 1024;
constexpr int kMaxNesting = 1000;
constexpr int kMaxPictureSide = 16384;

// Standard base64 with padding, CR LF after every 76 output characters (also after a last
// full line).
QByteArray EncodeBase64Lines(const QByteArray& bytes);
// Skips characters outside the alphabet; "=" ends the data.
QByteArray DecodeBase64(const QByteArray& text);

// zlib stream at the default level; inflating gives false for a damaged stream or one that
// would grow past kMaxInflated.
QByteArray Deflate(const QByteArray& bytes);
bool Inflate(const QByteArray& compressed, QByteArray& out, qsizetype limit = kMaxInflated);

// RTF -> compressed string and back; the empty RTF gives the empty string and the empty
// string decodes to nothing. False (and empty RTF) for anything that does not decode to RTF.
QString CompressRtf(const QByteArray& rtf);
bool DecompressToRtf(const QString& compressed, QByteArray& rtf);

// The plain text of RTF: paragraphs joined by CR LF (the last paragraph mark ends the text).
// Empty for something that is not RTF or nests too deeply.
QString RtfToPlainText(const QByteArray& rtf);
// The plain text of a compressed string ("" for anything that does not decode).
QString CompressedToPlainText(const QString& compressed);

// Loads RTF into the document (replacing its content). False, with an empty document, for
// something that is not RTF or breaks a bound.
bool RtfToDocument(const QByteArray& rtf, QTextDocument* doc);
// The document as a rich edit saves it: Windows-1252 with \uN? beyond it, font and colour
// tables, bullets in the \pntext/\pn form, PNG pictures. The last paragraph's \par ends it.
QByteArray DocumentToRtf(const QTextDocument* doc);

// True when the document holds no text (formatting alone does not count).
bool DocumentIsEmpty(const QTextDocument* doc);

} // namespace RichTextCodec
