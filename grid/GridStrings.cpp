/*
 * Implements the grid's string list as a vector of text and integer-slot pairs. Every index check
 * throws EListError with the bad index. Each edit goes through Changed, which calls OnChange at
 * once or, between BeginUpdate and EndUpdate, once when the outermost EndUpdate runs.
 */
#include "grid/GridStrings.h"

#include "platform/core/Exception.h"
#include "platform/core/Format.h"

namespace {
[[noreturn]] void IndexError(int index)
{
    throw EListError(Format(QStringLiteral("List index out of bounds (%d)"), {index}));
}
}  // namespace

// Construction raises no change notification, and every slot starts at 0.
TGridStrings::TGridStrings(std::initializer_list<QString> items)
{
    for (const QString& s : items)
        fItems.push_back({s, 0});
}

TGridStrings::TGridStrings(const QStringList& items)
{
    for (const QString& s : items)
        fItems.push_back({s, 0});
}

// Only the entries are copied; the copy has no OnChange and no update in progress.
TGridStrings::TGridStrings(const TGridStrings& other) : fItems(other.fItems) {}

// Assignment keeps this list's own OnChange and update state and notifies that listener.
TGridStrings& TGridStrings::operator=(const TGridStrings& other)
{
    Assign(other);
    return *this;
}

const QString& TGridStrings::Strings(int index) const
{
    if (index < 0 || index >= Count())
        IndexError(index);
    return fItems[size_t(index)].Text;
}

void TGridStrings::SetStrings(int index, const QString& value)
{
    if (index < 0 || index >= Count())
        IndexError(index);
    fItems[size_t(index)].Text = value;
    Changed();
}

qintptr TGridStrings::Objects(int index) const
{
    if (index < 0 || index >= Count())
        IndexError(index);
    return fItems[size_t(index)].Object;
}

void TGridStrings::SetObjects(int index, qintptr value)
{
    if (index < 0 || index >= Count())
        IndexError(index);
    fItems[size_t(index)].Object = value;
    Changed();
}

int TGridStrings::Add(const QString& text, qintptr object)
{
    fItems.push_back({text, object});
    Changed();
    return Count() - 1;
}

void TGridStrings::Insert(int index, const QString& text, qintptr object)
{
    // Count itself is a valid index here and appends.
    if (index < 0 || index > Count())
        IndexError(index);
    fItems.insert(fItems.begin() + index, {text, object});
    Changed();
}

void TGridStrings::Delete(int index)
{
    if (index < 0 || index >= Count())
        IndexError(index);
    fItems.erase(fItems.begin() + index);
    Changed();
}

void TGridStrings::Clear()
{
    // Clearing an empty list raises no notification.
    if (fItems.empty())
        return;
    fItems.clear();
    Changed();
}

void TGridStrings::Assign(const TGridStrings& other)
{
    if (this == &other)
        return;
    fItems = other.fItems;
    Changed();
}

QStringList TGridStrings::ToStringList() const
{
    QStringList l;
    l.reserve(Count());
    for (const TItem& i : fItems)
        l << i.Text;
    return l;
}

int TGridStrings::IndexOf(const QString& text) const
{
    for (int i = 0; i < Count(); ++i)
        if (fItems[size_t(i)].Text.compare(text, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int TGridStrings::IndexOfObject(qintptr object) const
{
    for (int i = 0; i < Count(); ++i)
        if (fItems[size_t(i)].Object == object)
            return i;
    return -1;
}

QString TGridStrings::Text() const
{
    QString s;
    for (const TItem& i : fItems)
        s += i.Text + QStringLiteral("\r\n");
    return s;
}

void TGridStrings::SetText(const QString& text)
{
    fItems.clear();
    QString t = text;
    // CR LF and a lone CR both become LF. One empty last line is then dropped, so Text() output
    // reads back to the same entries: "a\r\nb\r\n" gives "a" and "b". An empty text gives an empty
    // list but still notifies.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = t.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (const QString& l : lines)
        fItems.push_back({l, 0});
    Changed();
}

QString TGridStrings::CommaText() const
{
    // A plain join without quoting, so entries that hold commas are not marked off.
    return ToStringList().join(QLatin1Char(','));
}

void TGridStrings::EndUpdate()
{
    // An EndUpdate without a matching BeginUpdate is ignored. Only the outermost one fires, and
    // only when a change came in meanwhile.
    if (fUpdateCount > 0 && --fUpdateCount == 0 && fChangedWhileLocked)
    {
        fChangedWhileLocked = false;
        if (OnChange)
            OnChange();
    }
}

void TGridStrings::Changed()
{
    if (fUpdateCount > 0)
    {
        fChangedWhileLocked = true;
        return;
    }
    if (OnChange)
        OnChange();
}
