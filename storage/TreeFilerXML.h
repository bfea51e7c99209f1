#pragma once

// The small XML reader and writer behind the XML form of the tree storage. It handles the
// subset of XML the writer produces plus a few tolerances: elements, attributes in double
// quotes, the entities &lt; &gt; &quot; &amp;, comments, the declaration, and <br/> as a line
// break inside text.

#include "platform/core/Exception.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QIODevice;
class TTreeFilerNode;

enum TXMLTokenKind : int {
    xtEndOfInput = 0,
    xtComment = 6,
    xtDeclaration = 8,
    xtText = 9,
    xtStartTag = 10,
    xtEndTag = 11,
    xtEmptyTag = 12,
};

// Scanner over a byte stream. The window starts at 409600 bytes and grows for longer lines,
// up to the reader's size cap.
class TXMLTokenizer
{
public:
    // Reads the stream through a window; the first token is read at once.
    explicit TXMLTokenizer(QIODevice& Stream);
    // Reads the whole stream into one buffer first.
    static std::unique_ptr<TXMLTokenizer> CreateAsLargeStream(QIODevice& Stream);
    // Scans bytes already in memory.
    explicit TXMLTokenizer(const QByteArray& Data);
    // Returns a seekable stream to the start of the first token not consumed.
    ~TXMLTokenizer();
    TXMLTokenizer(const TXMLTokenizer&) = delete;
    TXMLTokenizer& operator=(const TXMLTokenizer&) = delete;

    int NextToken();
    int Token() const { return fToken; }
    // The current token's bytes with every CR LF and LF CR pair removed.
    QByteArray TokenString() const;
    // The current token's bytes as they stand (valid until the next NextToken).
    QByteArrayView TokenView() const { return QByteArrayView(fBuf.constData() + fTokStart, fTokEnd - fTokStart); }
    // True when the current token holds a CR or LF.
    bool TokenHasLineBreak() const { return fTokBreak; }
    int Line() const { return fLine; }
    // When the current token is a start tag without attributes whose element holds no more
    // than one line of text without entities, with its end tag in the buffer: takes the element
    // whole (Name and its trimmed Text; the end tag becomes the current token) and returns True.
    // Most elements of a data file are such leaves, read here without a token for each part.
    bool TakeLeaf(QByteArrayView& Name, QByteArrayView& Text);
    // The same for the element that follows the current token (after blanks), when it is such a
    // leaf; nothing is taken otherwise.
    bool TakeNextLeaf(QByteArrayView& Name, QByteArrayView& Text);
    // Raises EParserError "<Message> on line <n>".
    [[noreturn]] void ErrorStr(const QString& Message) const;

    // Set by the reader for the element being read (xml:space="preserve").
    bool PreserveSpaces = false;
    // Told the bytes read so far after every read from the stream; False stops the reading
    // with EParserError.
    std::function<bool(qint64 BytesRead)> OnRead;

private:
    struct TLargeTag {};
    TXMLTokenizer(QIODevice& Stream, TLargeTag);
    bool Fill();
    // TakeLeaf of the start tag at TagStart..TagEnd.
    bool TakeLeafAt(qsizetype TagStart, qsizetype TagEnd, QByteArrayView& Name, QByteArrayView& Text);
    // Counts the current token's lines and notes whether it holds a line break.
    void ScanToken();

    QIODevice* fStream = nullptr;
    QByteArray fBuf;
    qsizetype fBufEnd = 0;
    qint64 fBufStreamPos = 0;  // stream position of fBuf[0]
    qint64 fTotalRead = 0;
    qsizetype fTokStart = 0;
    qsizetype fTokEnd = 0;
    int fToken = xtEndOfInput;
    int fLine = 1;
    bool fEof = false;
    bool fTokBreak = false;
};

// An element of the intermediate XML tree.
class TXMLNode
{
public:
    TXMLNode();
    ~TXMLNode();
    TXMLNode(const TXMLNode&) = delete;
    TXMLNode& operator=(const TXMLNode&) = delete;

    // Frees the children and clears attributes, name and text.
    void Clear();
    TXMLNode* Add();
    void Delete(int Index);
    void Move(TXMLNode* Node, int ToPosition);
    int IndexOf(const TXMLNode* Node) const;
    // The first child from IndexFrom named exactly NodeName; -1 when none.
    int IndexOfName(const QByteArray& NodeName, int IndexFrom = 0) const;
    TXMLNode* GetNodes(int Index) const;
    // The first child named NodeName; a new one when none.
    TXMLNode* GetNodeByName(const QByteArray& NodeName);

    const QByteArray& Name() const { return FName; }
    void SetName(const QByteArray& Value) { FName = Value; }
    // The text, escapes decoded (UTF-8 bytes when written by the tree writer).
    const QByteArray& Value() const { return FValue; }
    void SetValue(const QByteArray& Value) { FValue = Value; }
    // name=value lines in document order (8-bit texts, one character per byte).
    QStringList& Attributes() { return FAttributes; }
    const QStringList& Attributes() const { return FAttributes; }
    // The value of the attribute Name, looked up ignoring case; empty when absent.
    QString AttributeValue(const QString& Name) const;
    int Count() const { return int(FNodes.size()); }
    TXMLNode* Parent() const { return FParent; }

    // All loads raise EParserError on malformed input.
    void LoadFromStream(QIODevice& Stream, bool& IsUTF8);
    bool LoadFromFile(const QString& FileName, bool& IsUTF8);
    void LoadFromStrings(const QStringList& Lines, bool& IsUTF8);
    void LoadFromBytes(const QByteArray& Data, bool& IsUTF8);
    void SaveToStream(QIODevice& Stream, bool UTF8Mode) const;
    bool SaveToFile(const QString& FileName, bool UTF8Mode) const;
    void SaveToStrings(QStringList& Lines, bool UTF8Mode) const;
    // The document: the declaration, CR LF and the element text.
    QByteArray SaveToBytes(bool UTF8Mode) const;

private:
    friend class TXMLNodeBuilder;
    void WriteElement(QByteArray& Out, int Level) const;

    QByteArray FValue;
    QByteArray FName;
    QStringList FAttributes;
    std::vector<std::unique_ptr<TXMLNode>> FNodes;
    TXMLNode* FParent = nullptr;
};

// Entity decoding and encoding of texts and attribute values.
QByteArray XMLDecodeEntities(QByteArrayView Text);
// "&", "<", ">" and the double quote as entities, then every CR LF as <br/>; appended to Out.
void XMLAppendEscaped(QByteArray& Out, QByteArrayView Text);
// Percent encoding of Name and Comment attributes: "%" as "%%", characters outside the plain
// set as "%XX" (up to U+00FF) or "%uXXXX" (above).
QString XMLPercentEncode(const QString& Text);
QString XMLPercentDecode(const QString& Text);

// TTreeFilerNode::LoadWellFormedXML, telling Progress the bytes read and the file's size as
// reading goes on; False from Progress stops the reading, which then fails.
using TXMLReadProgress = std::function<bool(qint64 Done, qint64 Total)>;
bool LoadWellFormedXML(TTreeFilerNode& Node, const QString& FileName, const TXMLReadProgress& Progress);
