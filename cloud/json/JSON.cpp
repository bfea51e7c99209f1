/*
 * Holds a JSON document as a tree of TJSON nodes. Each node has a kind, a scalar kept as text in
 * FValue, and, for arrays and objects, an owned child list plus a lazily built, case-insensitive,
 * sorted name index. TJSONParser turns text into a temporary tree; SetText moves that tree's
 * content into the receiving node with TakeContent and then indexes it. The writers produce
 * compact or indented text through JSONEscape, and the accessors convert FValue on demand, falling
 * back to 0 on unconvertible text. Each child records its parent and position, which Extract
 * renumbers. Once an index exists, Add, SetName and IndexAdd reject names that clash ignoring
 * case, and CreateListIndex rejects them when it builds one.
 */
#include "cloud/json/JSON.h"

#include "platform/core/Format.h"

#include <QFile>
#include <QIODevice>
#include <QSaveFile>

#include <algorithm>
#include <cmath>

namespace {

// Names compare case-insensitively, so "ID" and "id" are the same member for lookup and
// uniqueness.
int CompareNames(const QString& a, const QString& b)
{
    return QString::compare(a, b, Qt::CaseInsensitive);
}

// Three characters that SetText strips from the start of the text.
const QString kBomAsLatin1 = QStringLiteral("\u00EF\u00BB\u00BF");

// Zero or negative counts append nothing.
void AppendSpaces(QString& Out, int Count)
{
    if (Count > 0)
        Out.append(QString(Count, QLatin1Char(' ')));
}

} // namespace

// The recursive-descent reader. Every step either succeeds and moves on, or fails and leaves
// the position where it was; a failed container frees what it built.
class TJSONParser
{
public:
    TJSONParser(const QChar* Begin, const QChar* End) : p(Begin), end(End) {}

    // Tries the literals, then a number, a string, an array and an object, in that order; on no
    // match it returns null without moving. Literals match as prefixes, so whatever follows them
    // is left to the caller. Depth counts container nesting and grows by one for each array or
    // object.
    std::unique_ptr<TJSON> ParseValue(int Depth)
    {
        SkipWhite();
        if (p >= end)
            return nullptr;
        if (Matches(u"true", 4)) {
            p += 4;
            return TJSON::CreateAsBool(true);
        }
        if (Matches(u"false", 5)) {
            p += 5;
            return TJSON::CreateAsBool(false);
        }
        if (Matches(u"null", 4)) {
            p += 4;
            return TJSON::Create();
        }
        if (auto n = ParseNumber())
            return n;
        if (p->unicode() == '"') {
            QString s;
            if (!ParseString(s))
                return nullptr;
            return TJSON::CreateAsString(s);
        }
        if (p->unicode() == '[')
            return ParseArray(Depth + 1);
        if (p->unicode() == '{')
            return ParseObject(Depth + 1);
        return nullptr;
    }

private:
    void SkipWhite()
    {
        // Every code unit up to 32 counts as white space, control characters included.
        while (p < end && p->unicode() <= 32)
            ++p;
    }

    // Checks the remaining length first so the comparison never reads past end. Matching is
    // case-sensitive.
    bool Matches(const char16_t* Word, int Length) const
    {
        if (end - p < Length)
            return false;
        for (int i = 0; i < Length; ++i)
            if (p[i].unicode() != Word[i])
                return false;
        return true;
    }

    static bool IsDigit(const QChar* c) { return c->unicode() >= '0' && c->unicode() <= '9'; }

    // Accepts an optional sign (plus as well), at least one digit, an optional fraction with at
    // least one digit and an optional exponent with at least one digit; either of the last two
    // makes it a float. The literal is kept as written: "-1.5e3" is stored as that string with
    // kind vkFloat, and "007" as an integer. Any failure returns null with p unchanged, since only
    // q has moved.
    std::unique_ptr<TJSON> ParseNumber()
    {
        const QChar* q = p;
        if (q < end && (q->unicode() == '+' || q->unicode() == '-'))
            ++q;
        const QChar* digits = q;
        while (q < end && IsDigit(q))
            ++q;
        if (q == digits)
            return nullptr;
        bool isFloat = false;
        if (q < end && q->unicode() == '.') {
            ++q;
            const QChar* frac = q;
            while (q < end && IsDigit(q))
                ++q;
            if (q == frac)
                return nullptr;
            isFloat = true;
        }
        if (q < end && (q->unicode() == 'e' || q->unicode() == 'E')) {
            ++q;
            if (q < end && (q->unicode() == '+' || q->unicode() == '-'))
                ++q;
            const QChar* exp = q;
            while (q < end && IsDigit(q))
                ++q;
            if (q == exp)
                return nullptr;
            isFloat = true;
        }
        auto node = std::make_unique<TJSON>();
        node->FKind = isFloat ? vkFloat : vkInteger;
        node->FValue = QString(p, q - p);
        p = q;
        return node;
    }

    static int HexDigit(ushort c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    // P stands on the opening quote.
    bool ParseString(QString& Out)
    {
        // The first pass only finds the closing quote. A backslash skips the character after it,
        // so an escaped quote does not end the string.
        const QChar* q = p + 1;
        const QChar* start = q;
        bool escapes = false;
        while (q < end && q->unicode() != '"') {
            if (q->unicode() == '\\') {
                escapes = true;
                ++q;
            }
            ++q;
        }
        // An unterminated string fails with p still on the opening quote.
        if (q >= end)
            return false;
        const QChar* stop = q;
        p = q + 1;
        // Without escapes, the content is copied as it stands.
        if (!escapes) {
            Out = QString(start, stop - start);
            return true;
        }
        Out.clear();
        Out.reserve(stop - start);
        bool surrogates = false;
        for (const QChar* c = start; c < stop; ++c) {
            if (c->unicode() != '\\') {
                Out.append(*c);
                continue;
            }
            ++c;
            if (c >= stop)
                break;
            switch (c->unicode()) {
            case '"': Out.append(QLatin1Char('"')); break;
            // A single-quote escape is accepted as well.
            case '\'': Out.append(QLatin1Char('\'')); break;
            case '/': Out.append(QLatin1Char('/')); break;
            case '\\': Out.append(QLatin1Char('\\')); break;
            case 'b': Out.append(QChar(8)); break;
            case 'f': Out.append(QChar(12)); break;
            case 'n': Out.append(QChar(10)); break;
            case 'r': Out.append(QChar(13)); break;
            case 't': Out.append(QChar(9)); break;
            case 'u': {
                // Up to four characters are taken. Fewer than four, or any non-hex digit, throws
                // EConvertError instead of returning false, so this error bypasses the parser's
                // fallback and reaches SetText's caller.
                QString hex(c + 1, std::min<qsizetype>(4, stop - (c + 1)));
                int code = 0;
                bool ok = hex.size() == 4;
                for (int i = 0; ok && i < 4; ++i) {
                    const int d = HexDigit(hex[i].unicode());
                    ok = d >= 0;
                    code = code * 16 + d;
                }
                if (!ok)
                    throw EConvertError(QStringLiteral("'$") + hex + QStringLiteral("' is not a valid integer value"));
                const QChar ch{char16_t(code)};
                // Remembered so that the pairing pass runs only when needed.
                surrogates = surrogates || ch.isSurrogate();
                Out.append(ch);
                // Skips the four hex digits; the loop's increment then moves past the last one.
                c += 4;
                break;
            }
            default:
                break;  // an unknown escape yields nothing
            }
        }
        if (surrogates)
            FixSurrogates(Out);
        return true;
    }

    // Escaped halves that pair up form one character; a lone half becomes U+FFFD.
    static void FixSurrogates(QString& s)
    {
        for (qsizetype i = 0; i < s.size(); ++i) {
            const QChar c = s[i];
            if (c.isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
                // Skips the low half of a valid pair, so only unpaired halves reach the
                // replacement below.
                ++i;
                continue;
            }
            if (c.isSurrogate())
                s[i] = QChar::ReplacementCharacter;
        }
    }

    void CheckDepth(int Depth)
    {
        // Throws instead of returning null, so nesting deeper than MaxDepth fails the whole parse
        // rather than backtracking.
        if (Depth > TJSON::MaxDepth)
            throw EJSONException(QStringLiteral("Parse failed"));
    }

    // Sets parent and position but leaves the name index alone. Duplicate names in parsed text
    // therefore surface only when an index is built: at once for the top node in SetText, and on
    // the first Find for nested objects.
    static void Append(TJSON& Container, std::unique_ptr<TJSON> Child)
    {
        Child->fParent = &Container;
        Child->fIndex = int(Container.fList->size());
        Container.fList->push_back(std::move(Child));
    }

    // Commas are optional here: "[1 2,]" parses as two elements, trailing comma included. End of
    // input, or an element that fails, puts p back on the bracket, and the partial array is freed
    // along with node.
    std::unique_ptr<TJSON> ParseArray(int Depth)
    {
        CheckDepth(Depth);
        const QChar* start = p;
        ++p;
        auto node = TJSON::CreateAs(vkArray);
        for (;;) {
            SkipWhite();
            if (p >= end) {
                p = start;
                return nullptr;
            }
            if (p->unicode() == ']') {
                ++p;
                return node;
            }
            auto child = ParseValue(Depth);
            if (!child) {
                p = start;
                return nullptr;
            }
            Append(*node, std::move(child));
            SkipWhite();
            if (p < end && p->unicode() == ',')
                ++p;
        }
    }

    // Works like ParseArray, but each member needs a quoted name and a colon. End of input inside
    // the object fails through ParseMember returning null.
    std::unique_ptr<TJSON> ParseObject(int Depth)
    {
        CheckDepth(Depth);
        const QChar* start = p;
        ++p;
        auto node = TJSON::CreateAs(vkObject);
        for (;;) {
            SkipWhite();
            if (p < end && p->unicode() == '}') {
                ++p;
                return node;
            }
            const QChar* member = p;
            auto child = ParseMember(Depth);
            if (!child) {
                // A member that fails ends the list; only the closing brace may follow.
                p = member;
                SkipWhite();
                if (p < end && p->unicode() == '}') {
                    ++p;
                    return node;
                }
                p = start;
                return nullptr;
            }
            Append(*node, std::move(child));
            SkipWhite();
            if (p < end && p->unicode() == ',')
                ++p;
        }
    }

    // The name must be a string. White space may precede the colon, and ParseValue skips any that
    // follows it. The value keeps the object's depth and carries the name on its own node.
    std::unique_ptr<TJSON> ParseMember(int Depth)
    {
        if (p >= end || p->unicode() != '"')
            return nullptr;
        QString name;
        if (!ParseString(name))
            return nullptr;
        SkipWhite();
        if (p >= end || p->unicode() != ':')
            return nullptr;
        ++p;
        auto value = ParseValue(Depth);
        if (value)
            value->fName = std::move(name);
        return value;
    }

    // Current position and one past the last character; the parser does not own the text.
    const QChar* p;
    const QChar* end;
};

TJSON::TJSON() = default;

TJSON::~TJSON() = default;

std::unique_ptr<TJSON> TJSON::Create()
{
    return std::make_unique<TJSON>();
}

// Containers get their list at once, so an empty array or object still has one to append to.
std::unique_ptr<TJSON> TJSON::CreateAs(TJSONValueKind Kind)
{
    auto node = std::make_unique<TJSON>();
    node->FKind = Kind;
    if (Kind == vkArray || Kind == vkObject)
        node->CreateList();
    return node;
}

// The CreateAs helpers go through the setters, so the stored text follows the setters' format,
// such as "1" or "0" for booleans.
std::unique_ptr<TJSON> TJSON::CreateAsBool(bool Value)
{
    auto node = Create();
    node->SetAsBoolean(Value);
    return node;
}

std::unique_ptr<TJSON> TJSON::CreateAsFloat(double Value)
{
    auto node = Create();
    node->SetAsDouble(Value);
    return node;
}

std::unique_ptr<TJSON> TJSON::CreateAsInteger(qint64 Value)
{
    auto node = Create();
    node->SetAsInt64(Value);
    return node;
}

std::unique_ptr<TJSON> TJSON::CreateAsString(const QString& Value)
{
    auto node = Create();
    node->SetAsString(Value);
    return node;
}

// Empty text leaves a null node; unparsable text throws.
std::unique_ptr<TJSON> TJSON::CreateFromString(const QString& Text)
{
    auto node = Create();
    node->SetText(Text);
    return node;
}

// A missing file also yields a null node, since LoadFromFile returns silently.
std::unique_ptr<TJSON> TJSON::CreateFromFile(const QString& FileName)
{
    auto node = Create();
    node->LoadFromFile(FileName);
    return node;
}

std::unique_ptr<TJSON> TJSON::CreateFromStream(QIODevice* Stream)
{
    auto node = Create();
    node->LoadFromStream(Stream);
    return node;
}

// Children are owned by the list and destroyed with it; the index, which points into them, goes
// first. Name, parent and position are kept, so a cleared member stays where it is.
void TJSON::Clear()
{
    fListIndex.reset();
    fList.reset();
    FValue.clear();
    FKind = vkNull;
}

// False does nothing; only a setter moves a node off null.
void TJSON::SetIsNull(bool Value)
{
    if (Value)
        Clear();
}

void TJSON::SetAsString(const QString& Value)
{
    Clear();
    FValue = Value;
    FKind = vkString;
}

// Base-10 parse of the stored text, and any failure yields 0: "1.5", "abc" or a value beyond int.
// A boolean's "1" or "0" gives 1 or 0.
int TJSON::AsInteger() const
{
    bool ok = false;
    const int v = FValue.toInt(&ok, 10);
    return ok ? v : 0;
}

void TJSON::SetAsInteger(int Value)
{
    Clear();
    FValue = QString::number(Value);
    FKind = vkInteger;
}

qint64 TJSON::AsInt64() const
{
    bool ok = false;
    const qint64 v = FValue.toLongLong(&ok, 10);
    return ok ? v : 0;
}

void TJSON::SetAsInt64(qint64 Value)
{
    Clear();
    FValue = QString::number(Value);
    FKind = vkInteger;
}

// Text that is not a number, such as a string's "abc", gives 0.
double TJSON::AsDouble() const
{
    bool ok = false;
    const double v = FValue.toDouble(&ok);
    return ok ? v : 0;
}

void TJSON::SetAsDouble(double Value)
{
    Clear();
    // A non-finite value has no JSON form; it would make the whole text unreadable.
    FValue = std::isfinite(Value) ? FormatGeneralFloat(Value, 15, 0, QLatin1Char('.')) : QStringLiteral("0");
    FKind = vkFloat;
}

void TJSON::SetAsBoolean(bool Value)
{
    Clear();
    // Booleans are stored as "1" or "0"; WriteScalar turns them back into true and false through
    // AsBoolean.
    FValue = Value ? QStringLiteral("1") : QStringLiteral("0");
    FKind = vkBoolean;
}

// With a parent, Find builds the parent's index if needed and rejects a name a sibling already
// has. Renaming to the same name in another case is allowed, since Find then returns this node.
// The index entry moves from the old name to the new one.
void TJSON::SetName(const QString& Value)
{
    if (fParent) {
        TJSON* existing = fParent->Find(Value);
        if (existing && existing != this)
            throw EJSONException(QStringLiteral("JSON error duplicate name"));
        if (fParent->fListIndex) {
            if (HasName())
                fParent->IndexRemove(fName);
            fName = Value;
            if (HasName())
                fParent->IndexAdd(this);
            return;
        }
    }
    fName = Value;
}

void TJSON::CreateList()
{
    fList = std::make_unique<TList>();
}

void TJSON::CreateListIndex()
{
    // Named children are stable-sorted by case-insensitive name, so duplicates end up next to each
    // other: "Id" beside "ID" throws. The new index replaces the old one only after that check, so
    // a failure leaves the old one in place.
    auto index = std::make_unique<TIndex>();
    if (fList) {
        index->reserve(fList->size());
        for (auto& c : *fList)
            if (c->HasName())
                index->emplace_back(c->fName, c.get());
    }
    std::stable_sort(index->begin(), index->end(),
                     [](const auto& a, const auto& b) { return CompareNames(a.first, b.first) < 0; });
    for (size_t i = 1; i < index->size(); ++i)
        if (CompareNames((*index)[i - 1].first, (*index)[i].first) == 0)
            throw EJSONException(QStringLiteral("CreateListIndex failed"));
    fListIndex = std::move(index);
}

// Binary search over the sorted index, which must exist. When the name is absent, the iterator is
// the insertion point that keeps the order, and IndexAdd inserts there.
TJSON::TIndex::iterator TJSON::IndexFind(const QString& Name, bool& Found)
{
    auto it = std::lower_bound(fListIndex->begin(), fListIndex->end(), Name,
                               [](const auto& e, const QString& n) { return CompareNames(e.first, n) < 0; });
    Found = it != fListIndex->end() && CompareNames(it->first, Name) == 0;
    return it;
}

void TJSON::IndexAdd(TJSON* Node)
{
    bool found = false;
    auto it = IndexFind(Node->fName, found);
    if (found)
        throw EJSONException(QStringLiteral("JSON Object duplicate name"));
    fListIndex->insert(it, {Node->fName, Node});
}

void TJSON::IndexRemove(const QString& Name)
{
    bool found = false;
    auto it = IndexFind(Name, found);
    // A missing name is ignored.
    if (found)
        fListIndex->erase(it);
}

QString TJSON::Text() const
{
    QString out;
    WriteText(out);
    return out;
}

void JSONEscape(const QString& Value, QString& Out)
{
    static const char hex[] = "0123456789ABCDEF";
    // Only a lower bound; escapes grow the text further.
    Out.reserve(Out.size() + Value.size() + 2);
    Out.append(QLatin1Char('"'));
    const QChar* c = Value.constData();
    const QChar* end = c + Value.size();
    const QChar* run = c;
    for (; c < end; ++c) {
        const ushort u = c->unicode();
        if (u >= 32 && u != '"' && u != '\\')
            continue;
        Out.append(run, c - run);
        run = c + 1;
        switch (u) {
        case 8: Out.append(QLatin1String("\\b")); break;
        case 9: Out.append(QLatin1String("\\t")); break;
        case 10: Out.append(QLatin1String("\\n")); break;
        case 12: Out.append(QLatin1String("\\f")); break;
        case 13: Out.append(QLatin1String("\\r")); break;
        case '"': Out.append(QLatin1String("\\\"")); break;
        case '\\': Out.append(QLatin1String("\\\\")); break;
        default: {
            const char e[] = {'\\', 'u', '0', '0', hex[(u >> 4) & 15], hex[u & 15]};
            Out.append(QLatin1String(e, 6));
        }
        }
    }
    Out.append(run, end - run);
    Out.append(QLatin1Char('"'));
}

// Compact form: no space after commas, ": " after names.
void TJSON::WriteText(QString& Out) const
{
    // A member of an object always carries its name: an empty one too, or the text is no JSON.
    if (HasName() || (fParent && fParent->FKind == vkObject)) {
        JSONEscape(fName, Out);
        Out.append(QLatin1String(": "));
    }
    switch (FKind) {
    case vkArray:
    case vkObject: {
        Out.append(QLatin1Char(FKind == vkArray ? '[' : '{'));
        const int n = Count();
        for (int i = 0; i < n; ++i) {
            if (i > 0)
                Out.append(QLatin1Char(','));
            (*fList)[i]->WriteText(Out);
        }
        Out.append(QLatin1Char(FKind == vkArray ? ']' : '}'));
        break;
    }
    default:
        WriteScalar(Out);
        break;
    }
}

// Numbers are written as their stored text; any kind without a case here writes null.
void TJSON::WriteScalar(QString& Out) const
{
    switch (FKind) {
    case vkString: JSONEscape(FValue, Out); break;
    case vkInteger:
    case vkFloat: Out.append(FValue); break;
    case vkBoolean: Out.append(AsBoolean() ? QLatin1String("true") : QLatin1String("false")); break;
    default: Out.append(QLatin1String("null")); break;
    }
}

QString TJSON::PrettyText() const
{
    QString out;
    WritePretty(out, 0);
    return out;
}

void TJSON::WritePretty(QString& Out, int Depth) const
{
    // Depth is raised first, so children are indented by 2 × Depth spaces and the closing bracket
    // by one level less: {"a":1} at the top becomes "{", "  \"a\": 1" and "}" on CRLF-separated
    // lines. Empty containers stay on one line as [] or {}.
    ++Depth;
    if (HasName() || (fParent && fParent->FKind == vkObject)) {
        JSONEscape(fName, Out);
        Out.append(QLatin1String(": "));
    }
    switch (FKind) {
    case vkArray:
    case vkObject: {
        const char open = FKind == vkArray ? '[' : '{';
        const char close = FKind == vkArray ? ']' : '}';
        Out.append(QLatin1Char(open));
        const int n = Count();
        if (n > 0) {
            Out.append(QLatin1String("\r\n"));
            for (int i = 0; i < n; ++i) {
                if (i > 0)
                    Out.append(QLatin1String(",\r\n"));
                AppendSpaces(Out, 2 * Depth);
                (*fList)[i]->WritePretty(Out, Depth);
            }
            Out.append(QLatin1String("\r\n"));
            AppendSpaces(Out, 2 * (Depth - 1));
        }
        Out.append(QLatin1Char(close));
        break;
    }
    default:
        WriteScalar(Out);
        break;
    }
}

void TJSON::TakeContent(TJSON& Source)
{
    // Moves kind, value, children and index here and points each child back at this node;
    // positions stay valid because the order is unchanged. This node keeps its own name and
    // parent, and Source ends as a null node.
    FKind = Source.FKind;
    FValue = std::move(Source.FValue);
    fList = std::move(Source.fList);
    fListIndex = std::move(Source.fListIndex);
    if (fList)
        for (auto& c : *fList)
            c->fParent = this;
    Source.Clear();
}

void TJSON::SetText(const QString& Value)
{
    // Empty text is a no-op that keeps the current content. Every later failure happens after
    // Clear and leaves the node null.
    if (Value.isEmpty())
        return;
    Clear();
    const QChar* begin = Value.constData();
    const QChar* end = begin + Value.size();
    // Only the three-character form is stripped here; SetUtf8 removes U+FEFF itself.
    if (Value.startsWith(kBomAsLatin1))
        begin += 3;
    if (begin == end)
        return;
    // The limit is checked against the whole text, the stripped characters included.
    if (Value.size() > MaxTextLength)
        throw EJSONException(QStringLiteral("Parse failed"));
    TJSONParser parser(begin, end);
    // Only the first value is parsed and the text after it is not examined, so "1 2" yields 1.
    auto parsed = parser.ParseValue(0);
    if (!parsed)
        throw EJSONException(QStringLiteral("Parse failed"));
    TakeContent(*parsed);
    // Builds the top node's index at once, throwing on duplicate top-level names after the content
    // is already in place.
    CreateListIndex();
}

void TJSON::SetUtf8(const QByteArray& Bytes)
{
    // The byte count is checked before decoding; SetText checks the decoded length again.
    if (Bytes.size() > MaxTextLength)
        throw EJSONException(QStringLiteral("Parse failed"));
    QString text = QString::fromUtf8(Bytes);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    SetText(text);
}

QByteArray TJSON::Utf8Text() const
{
    return Text().toUtf8();
}

TJSON* TJSON::Add(std::unique_ptr<TJSON> Item, bool Replace)
{
    // The item belongs to its parent, so it is released before throwing and the unique_ptr does
    // not delete it.
    if (Item->fParent) {
        (void)Item.release();  // it belongs to its parent
        throw EJSONException(QStringLiteral("JSON Object has already a parent"));
    }
    // Name clashes are caught here only while the index exists; otherwise the lazy index build
    // reports them later. With Replace, the old member is deleted first, later siblings move up
    // and the new one goes to the end.
    if (Item->HasName() && fListIndex) {
        bool found = false;
        auto it = IndexFind(Item->fName, found);
        if (found) {
            if (!Replace)
                throw EJSONException(QStringLiteral("JSON Object duplicate name"));
            Delete(it->second);
        }
    }
    // A null node becomes an object or an array depending on whether the first item has a name;
    // any other scalar throws.
    if (!fList) {
        if (FKind != vkNull)
            throw EJSONException(QStringLiteral("JSON Object not list type"));
        CreateList();
        FKind = Item->HasName() ? vkObject : vkArray;
    }
    TJSON* node = Item.get();
    node->fParent = this;
    node->fIndex = int(fList->size());
    fList->push_back(std::move(Item));
    if (node->HasName() && fListIndex)
        IndexAdd(node);
    return node;
}

// Appends an unnamed null child, which turns a null node into an array.
TJSON* TJSON::Add()
{
    return Add(Create(), false);
}

TJSON* TJSON::GetItem(int Index) const
{
    if (FKind != vkArray && FKind != vkObject)
        throw EJSONException(QStringLiteral("JSON not object or array"));
    if (Index < 0 || Index >= Count())
        throw EJSONException(QStringLiteral("Index out of bound"));
    return (*fList)[Index].get();
}

// Find-or-create. A null node becomes an empty object, other non-objects throw, and a missing
// member is appended as a null value under Name. Find has built the index by then, so Add also
// indexes the new member.
TJSON* TJSON::GetValue(const QString& Name)
{
    if (FKind != vkObject) {
        if (FKind != vkNull)
            throw EJSONException(QStringLiteral("JSON not object"));
        Clear();
        CreateList();
        FKind = vkObject;
    }
    // Covers an object node that has no list yet.
    if (!fList)
        CreateList();
    if (TJSON* found = Find(Name))
        return found;
    auto node = Create();
    node->fName = Name;
    return Add(std::move(node), false);
}

TJSON* TJSON::Find(const QString& Name)
{
    // Scalars have no list, so nothing is found. The first lookup builds the index, so it costs a
    // sort and throws if names clash.
    if (!fList)
        return nullptr;
    if (!fListIndex)
        CreateListIndex();
    bool found = false;
    auto it = IndexFind(Name, found);
    return found ? it->second : nullptr;
}

bool TJSON::Find(const QString& Name, TJSON*& Node)
{
    Node = Find(Name);
    return Node != nullptr;
}

bool TJSON::HasValue(const QString& Name)
{
    return Find(Name) != nullptr;
}

bool TJSON::HasValue(int Index) const
{
    // Never throws, unlike GetItem.
    return (FKind == vkArray || FKind == vkObject) && Index >= 0 && Index < Count();
}

void TJSON::Delete(int Index)
{
    Extract(Index);
}

// Hands the child back to the caller with its parent link cleared. Later siblings are renumbered
// because Delete by node and Delete by name go through fIndex: removing index 1 from [a, b, c]
// gives c index 1.
std::unique_ptr<TJSON> TJSON::Extract(int Index)
{
    if (Index < 0 || Index >= Count())
        throw EJSONException(QStringLiteral("Index out of bound"));
    std::unique_ptr<TJSON> node = std::move((*fList)[Index]);
    if (node->HasName() && fListIndex)
        IndexRemove(node->fName);
    fList->erase(fList->begin() + Index);
    for (int i = Index; i < int(fList->size()); ++i)
        (*fList)[i]->fIndex = i;
    node->fParent = nullptr;
    node->fIndex = 0;
    return node;
}

void TJSON::Delete(const QString& Name)
{
    // A missing name is ignored.
    if (TJSON* node = Find(Name))
        Delete(node->fIndex);
}

void TJSON::Delete(TJSON* Node)
{
    // Nodes of another parent are ignored.
    if (Node && Node->fParent == this)
        Delete(Node->fIndex);
}

void TJSON::Assign(const TJSON& Source, bool IncludeName)
{
    if (&Source == this) {
        return;
    }
    // Copy first: the source may live inside this node.
    TJSON copy;
    copy.FKind = Source.FKind;
    copy.FValue = Source.FValue;
    if (Source.fList) {
        copy.CreateList();
        copy.fList->reserve(Source.fList->size());
        for (auto& c : *Source.fList) {
            auto child = Create();
            // Children keep their names; they have no parent yet, so SetName only stores the name.
            // The copy gets no index; one is built on the first Find.
            child->Assign(*c, true);
            child->fParent = &copy;
            child->fIndex = int(copy.fList->size());
            copy.fList->push_back(std::move(child));
        }
    }
    // Saved before Clear, because Source may be a descendant that Clear destroys.
    const QString name = Source.fName;
    Clear();
    TakeContent(copy);
    // With a parent, SetName throws if a sibling already has this name.
    if (IncludeName)
        SetName(name);
}

TJSON* TJSON::Member(const QString& Name)
{
    // The Read overloads without a default go through here and throw when the member is missing.
    TJSON* n = Find(Name);
    if (!n)
        throw EJSONException(Format("Object member %s not found in JSON node", {Name}));
    return n;
}

QString TJSON::ReadString(const QString& Name)
{
    return Member(Name)->AsString();
}

int TJSON::ReadInteger(const QString& Name)
{
    return Member(Name)->AsInteger();
}

qint64 TJSON::ReadInt64(const QString& Name)
{
    return Member(Name)->AsInt64();
}

double TJSON::ReadDouble(const QString& Name)
{
    return Member(Name)->AsDouble();
}

bool TJSON::ReadBoolean(const QString& Name)
{
    return Member(Name)->AsBoolean();
}

QString TJSON::ReadString(const QString& Name, const QString& Default)
{
    TJSON* n = Find(Name);
    return n ? n->AsString() : Default;
}

int TJSON::ReadInteger(const QString& Name, int Default)
{
    // The default applies only to a missing member; a present one whose text does not convert
    // still gives 0.
    TJSON* n = Find(Name);
    return n ? n->AsInteger() : Default;
}

qint64 TJSON::ReadInt64(const QString& Name, qint64 Default)
{
    TJSON* n = Find(Name);
    return n ? n->AsInt64() : Default;
}

double TJSON::ReadDouble(const QString& Name, double Default)
{
    TJSON* n = Find(Name);
    return n ? n->AsDouble() : Default;
}

bool TJSON::ReadBoolean(const QString& Name, bool Default)
{
    TJSON* n = Find(Name);
    return n ? n->AsBoolean() : Default;
}

// Out-of-range indices give the default.
QString TJSON::ReadString(int Index, const QString& Default) const
{
    return Index >= 0 && Index < Count() ? (*fList)[Index]->AsString() : Default;
}

int TJSON::ReadInteger(int Index, int Default) const
{
    return Index >= 0 && Index < Count() ? (*fList)[Index]->AsInteger() : Default;
}

qint64 TJSON::ReadInt64(int Index, qint64 Default) const
{
    return Index >= 0 && Index < Count() ? (*fList)[Index]->AsInt64() : Default;
}

double TJSON::ReadDouble(int Index, double Default) const
{
    return Index >= 0 && Index < Count() ? (*fList)[Index]->AsDouble() : Default;
}

bool TJSON::ReadBoolean(int Index, bool Default) const
{
    return Index >= 0 && Index < Count() ? (*fList)[Index]->AsBoolean() : Default;
}

// GetValue creates the member if needed; the setter then replaces any previous content, children
// included.
void TJSON::WriteString(const QString& Name, const QString& Value) { GetValue(Name)->SetAsString(Value); }
void TJSON::WriteInteger(const QString& Name, int Value) { GetValue(Name)->SetAsInteger(Value); }
void TJSON::WriteInt64(const QString& Name, qint64 Value) { GetValue(Name)->SetAsInt64(Value); }
void TJSON::WriteDouble(const QString& Name, double Value) { GetValue(Name)->SetAsDouble(Value); }
void TJSON::WriteBoolean(const QString& Name, bool Value) { GetValue(Name)->SetAsBoolean(Value); }

// The index must already exist; GetItem throws otherwise.
void TJSON::WriteString(int Index, const QString& Value) { GetItem(Index)->SetAsString(Value); }
void TJSON::WriteInteger(int Index, int Value) { GetItem(Index)->SetAsInteger(Value); }
void TJSON::WriteInt64(int Index, qint64 Value) { GetItem(Index)->SetAsInt64(Value); }
void TJSON::WriteDouble(int Index, double Value) { GetItem(Index)->SetAsDouble(Value); }
void TJSON::WriteBoolean(int Index, bool Value) { GetItem(Index)->SetAsBoolean(Value); }

// Clear keeps the name, so the member stays in place as null.
void TJSON::WriteNull(const QString& Name) { GetValue(Name)->Clear(); }
void TJSON::WriteNull(int Index) { GetItem(Index)->Clear(); }

// Turns the node into an empty array, reusing the existing list object; the count argument is
// unused. Old children are destroyed by the clear.
void TJSON::ArrayStart(int)
{
    fListIndex.reset();
    if (fList)
        fList->clear();
    else
        CreateList();
    FValue.clear();
    FKind = vkArray;
}

namespace {
// A negative count takes all values and a larger one is clamped: Count 10 with 3 values gives 3.
template <typename L>
int ArrayCount(const L& Values, int Count)
{
    return Count < 0 ? int(Values.size()) : std::min(Count, int(Values.size()));
}
} // namespace

void TJSON::SetStringArray(const QStringList& Values, int Count)
{
    const int n = ArrayCount(Values, Count);
    ArrayStart(n);
    // The children are unnamed, so Add appends them without index checks.
    for (int i = 0; i < n; ++i)
        Add(CreateAsString(Values[i]));
}

void TJSON::SetIntegerArray(const QList<int>& Values, int Count)
{
    const int n = ArrayCount(Values, Count);
    ArrayStart(n);
    for (int i = 0; i < n; ++i)
        Add(CreateAsInteger(Values[i]));
}

void TJSON::SetInt64Array(const QList<qint64>& Values, int Count)
{
    const int n = ArrayCount(Values, Count);
    ArrayStart(n);
    for (int i = 0; i < n; ++i)
        Add(CreateAsInteger(Values[i]));
}

void TJSON::SetDoubleArray(const QList<double>& Values, int Count)
{
    const int n = ArrayCount(Values, Count);
    ArrayStart(n);
    // Non-finite values become 0 through SetAsDouble.
    for (int i = 0; i < n; ++i)
        Add(CreateAsFloat(Values[i]));
}

void TJSON::SetBooleanArray(const QList<bool>& Values, int Count)
{
    const int n = ArrayCount(Values, Count);
    ArrayStart(n);
    for (int i = 0; i < n; ++i)
        Add(CreateAsBool(Values[i]));
}

void TJSON::WriteStringArray(const QString& Name, const QStringList& Values, int Count)
{
    // The member is created if missing, and its content is replaced by the array.
    GetValue(Name)->SetStringArray(Values, Count);
}

void TJSON::WriteIntegerArray(const QString& Name, const QList<int>& Values, int Count)
{
    GetValue(Name)->SetIntegerArray(Values, Count);
}

void TJSON::WriteInt64Array(const QString& Name, const QList<qint64>& Values, int Count)
{
    GetValue(Name)->SetInt64Array(Values, Count);
}

void TJSON::WriteDoubleArray(const QString& Name, const QList<double>& Values, int Count)
{
    GetValue(Name)->SetDoubleArray(Values, Count);
}

void TJSON::WriteBooleanArray(const QString& Name, const QList<bool>& Values, int Count)
{
    GetValue(Name)->SetBooleanArray(Values, Count);
}

// With MoveChildren, Object's content moves into the member and Object, still the caller's, is
// left null; otherwise it is deep-copied and the member keeps Name. A null Object leaves a newly
// created member null.
void TJSON::WriteObject(const QString& Name, TJSON* Object, bool MoveChildren)
{
    TJSON* member = GetValue(Name);
    if (!Object || Object == member)
        return;
    if (MoveChildren) {
        member->Clear();
        member->TakeContent(*Object);
    } else {
        member->Assign(*Object, false);
    }
}

void TJSON::LoadFromStream(QIODevice* Stream)
{
    if (!Stream)
        throw EJSONException(QStringLiteral("Source stream not supplied"));
    // Random-access devices are size-checked up front and read from the start.
    if (!Stream->isSequential()) {
        if (Stream->size() > MaxTextLength)
            throw EJSONException(QStringLiteral("Parse failed"));
        Stream->seek(0);
    }
    QByteArray bytes;
    // Reads in 1 MiB pieces. The running total is checked against MaxTextLength, which is the only
    // size check for sequential devices.
    while (!Stream->atEnd() || Stream->bytesAvailable() > 0) {
        const QByteArray piece = Stream->read(1 << 20);
        if (piece.isEmpty())
            break;
        if (bytes.size() + piece.size() > MaxTextLength)
            throw EJSONException(QStringLiteral("Parse failed"));
        bytes.append(piece);
    }
    // Empty input reaches SetText as empty text and leaves the node unchanged.
    SetUtf8(bytes);
}

void TJSON::LoadFromFile(const QString& FileName)
{
    QFile file(FileName);
    // A missing file is ignored and leaves the node unchanged; a file that cannot be opened
    // throws.
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly))
        throw EInOutError(Format("Cannot open file \"%s\": %s", {FileName, file.errorString()}));
    LoadFromStream(&file);
}

void TJSON::SaveToStream(QIODevice* Stream, bool Pretty)
{
    if (!Stream)
        throw EJSONException(QStringLiteral("Destination stream not supplied"));
    // Encoded as UTF-8 without a byte-order mark.
    const QByteArray bytes = (Pretty ? PrettyText() : Text()).toUtf8();
    if (bytes.isEmpty())
        throw EJSONException(QStringLiteral("Conversion to UTF8 Failed"));
    // A short write throws.
    if (Stream->write(bytes) != bytes.size())
        throw EInOutError(Format("Cannot write: %s", {Stream->errorString()}));
}

void TJSON::SaveToFile(const QString& FileName, bool Pretty)
{
    // QSaveFile writes to a temporary file and only commit replaces the target, so a failed or
    // throwing save leaves the previous file as it was.
    QSaveFile file(FileName);
    if (!file.open(QIODevice::WriteOnly))
        throw EInOutError(Format("Cannot create file \"%s\": %s", {FileName, file.errorString()}));
    SaveToStream(&file, Pretty);
    if (!file.commit())
        throw EInOutError(Format("Cannot create file \"%s\": %s", {FileName, file.errorString()}));
}
