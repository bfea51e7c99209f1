#include "model/FilerHelpers.h"

#include "platform/core/Exception.h"
#include "platform/core/NumberText.h"

#include <algorithm>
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
        const QStringView digits = QStringView(n).mid(prefix + 1, n.size() - prefix - 2);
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
        if (ok && index <= std::numeric_limits<int>::max())
            found.emplace_back(int(index), node);
    }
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
    if (text.isEmpty())
        return false;
    if (!TryStrToInt64(text, Value))
        throw EConvertError(QLatin1Char('\'') + text + QStringLiteral("' is not a valid integer value"));
    return true;
}

QString IdentifierText(qint64 Value)
{
    return QStringLiteral("$") + IntToHex(quint64(Value), 8);
}
