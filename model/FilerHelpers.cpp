/*
 * Reading helpers pick the indexed children of a node and read identifiers strictly. Writing
 * helpers form the texts of integers, doubles and identifiers, reusing cached strings where they
 * can. TFilerWriter decides once, when it is made, whether to append every value to an empty node
 * or to update the children by name. The node's state at construction therefore fixes how every
 * later call on that writer behaves.
 */
#include "model/FilerHelpers.h"

#include "platform/core/Exception.h"
#include "platform/core/NumberText.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

std::vector<TTreeFilerNode*> IndexedNodes(const TTreeFilerNode* Parent, const QString& Name)
{
    std::vector<std::pair<int, TTreeFilerNode*>> found;
    const qsizetype prefix = Name.size();
    for (int i = 0; i < Parent->NodeCount(); ++i) {
        TTreeFilerNode* node = Parent->NodeByIndex(i);
        const QString& n = node->Name();
        // Exactly Name + "[" + digits + "]", digits as the writer forms them (no leading zero).
        if (n.size() < prefix + 3 || n.at(prefix) != QLatin1Char('[') || !n.endsWith(QLatin1Char(']'))
            || !n.startsWith(Name))
            continue;
        // The text between the brackets: mid(5, 2) gives "12" in the example.
        const QStringView digits = QStringView(n).mid(prefix + 1, n.size() - prefix - 2);
        // More than ten digits can never fit an int. A leading zero skips "Item[07]" but keeps
        // "Item[0]".
        if (digits.size() > 10 || (digits.size() > 1 && digits.at(0) == QLatin1Char('0')))
            continue;
        qint64 index = 0;
        bool ok = true;
        for (QChar c : digits) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
                ok = false;
                break;
            }
            index = index * 10 + (c.unicode() - '0');
        }
        // Ten digits can reach 9999999999, which fits the qint64 but not an int, so such children
        // are dropped.
        if (ok && index <= std::numeric_limits<int>::max())
            found.emplace_back(int(index), node);
    }
    // The stable sort keeps file order among equal indexes, so the check below sees the last
    // duplicate at the end of its run. For example, two "Item[1]" children keep the second one.
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<TTreeFilerNode*> result;
    result.reserve(found.size());
    for (size_t i = 0; i < found.size(); ++i) {
        if (i + 1 < found.size() && found[i + 1].first == found[i].first)
            continue;  // a later child of the same name wins
        result.push_back(found[i].second);
    }
    return result;
}

bool ReadIdentifier(const TTreeFilerNode* Filer, const QString& Ident, qint64& Value)
{
    const QString text = Filer->ReadString(Ident, QString());
    // An empty value counts as missing rather than as an error.
    if (text.isEmpty())
        return false;
    if (!TryStrToInt64(text, Value))
        throw EConvertError(QLatin1Char('\'') + text + QStringLiteral("' is not a valid integer value"));
    return true;
}

QString IdentifierText(qint64 Value)
{
    // One string per identifier: the data file writes one for every entry.
    quint64 v = quint64(Value);
    // Counts the hexadecimal digits the value needs, shifting at most 60 bits.
    int digits = 1;
    while (digits < 16 && (v >> (4 * digits)) != 0)
        ++digits;
    // For example, 0x1A2 needs 3 digits and is padded to "$000001A2". The value -1 has every bit
    // set and gives "$" and sixteen F's.
    if (digits < 8)
        digits = 8;
    QString out(digits + 1, Qt::Uninitialized);
    char16_t* p = reinterpret_cast<char16_t*>(out.data());
    p[0] = u'$';
    // Fills from the last position leftward, one nibble at a time, so every character of the
    // uninitialised string is written.
    for (int i = digits; i >= 1; --i, v >>= 4)
        p[i] = u"0123456789ABCDEF"[v & 15];
    return out;
}

namespace {

// The cached range covers -16 to 255, 272 texts in all. The value 255 sits at index 271.
constexpr int kLowestCachedInteger = -16;
constexpr int kHighestCachedInteger = 255;

// Integral values print as their digits below this bound; from it on in exponent form.
constexpr double kPlainIntegralBound = 1e15;

}  // namespace

QString IntegerText(qint64 Value)
{
    // Shared read-only texts: copies only count references, from any thread.
    static const std::vector<QString> texts = [] {
        std::vector<QString> t;
        t.reserve(kHighestCachedInteger - kLowestCachedInteger + 1);
        for (int i = kLowestCachedInteger; i <= kHighestCachedInteger; ++i)
            t.push_back(QString::number(i));
        return t;
    }();
    if (Value >= kLowestCachedInteger && Value <= kHighestCachedInteger)
        return texts[size_t(Value - kLowestCachedInteger)];
    return QString::number(Value);
}

QString FloatText(double Value)
{
    // Whole values (prices, amounts, zero) print as the integer would.
    if (Value > -kPlainIntegralBound && Value < kPlainIntegralBound && Value == std::trunc(Value))
        return IntegerText(qint64(Value));
    // Prices and rates repeat from entry to entry; a few recent texts are kept per thread.
    struct TEntry
    {
        double Value;
        QString Text;
    };
    thread_local TEntry recent[64] = {};
    quint64 bits;
    std::memcpy(&bits, &Value, sizeof bits);
    // The slot comes from a mix of the value's bits. A different value in the same slot replaces
    // the text kept there.
    TEntry& e = recent[(bits ^ (bits >> 29) ^ (bits >> 47)) & 63];
    // A null Text marks a slot never used. Comparing bit patterns lets a NaN match itself.
    if (e.Text.isNull() || std::memcmp(&e.Value, &Value, sizeof Value) != 0) {
        e.Value = Value;
        e.Text = FloatToStoredText(Value);
    }
    return e.Text;
}

void TFilerWriter::String(const QString& Ident, const QString& Value)
{
    // In append mode each name may be written only once, because no lookup would find an earlier
    // child.
    Q_ASSERT(!fAppend || !fNode->FindNode(Ident));
    if (fAppend)
        fNode->AddString(Ident, Value);
    else
        Child(Ident)->SetAsString(Value);
}

void TFilerWriter::Integer(const QString& Ident, qint64 Value)
{
    Q_ASSERT(!fAppend || !fNode->FindNode(Ident));
    if (fAppend)
        fNode->AddInteger(Ident, Value);
    else
        Child(Ident)->SetAsString(IntegerText(Value));
}

void TFilerWriter::Double(const QString& Ident, double Value)
{
    Q_ASSERT(!fAppend || !fNode->FindNode(Ident));
    if (fAppend)
        fNode->AddDouble(Ident, Value);
    else
        Child(Ident)->SetAsString(FloatText(Value));
}

void TFilerWriter::Bool(const QString& Ident, bool Value)
{
    Q_ASSERT(!fAppend || !fNode->FindNode(Ident));
    if (fAppend)
        fNode->AddBool(Ident, Value);
    else
        Child(Ident)->SetAsString(Value ? QStringLiteral("True") : QStringLiteral("False"));
}

// Append mode adds without a lookup. Lookup mode finds or creates the child by name.
TTreeFilerNode* TFilerWriter::Node(const QString& Ident)
{
    if (!fAppend)
        return fNode->Node(Ident);
    Q_ASSERT(!fNode->FindNode(Ident));
    return fNode->AddUnChecked(Ident);
}

TTreeFilerNode* TFilerWriter::Child(const QString& Ident)
{
    TTreeFilerNode* n = Node(Ident);
    // An appended child is new and has no comment to clear.
    if (!fAppend)
        n->SetComment(QString());
    return n;
}
