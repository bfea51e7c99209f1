#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

// A list of texts with one integer or pointer slot per entry and a change notification: the
// grid's own lists (formats, value names, headers, limits) and the item lists of lookup cells.
class TGridStrings
{
public:
    TGridStrings() = default;
    TGridStrings(std::initializer_list<QString> items);
    TGridStrings(const QStringList& items);  // NOLINT: lists convert freely
    TGridStrings(const TGridStrings& other);
    TGridStrings& operator=(const TGridStrings& other);

    int Count() const { return int(fItems.size()); }
    bool IsEmpty() const { return fItems.empty(); }
    const QString& Strings(int index) const;
    const QString& operator[](int index) const { return Strings(index); }
    void SetStrings(int index, const QString& value);
    qintptr Objects(int index) const;
    void SetObjects(int index, qintptr value);

    int Add(const QString& text, qintptr object = 0);
    void Insert(int index, const QString& text, qintptr object = 0);
    void Delete(int index);
    void Clear();
    // Copies texts and slots; raises OnChange once.
    void Assign(const TGridStrings& other);
    QStringList ToStringList() const;
    // Case-insensitive, like the classic string list; -1 when absent.
    int IndexOf(const QString& text) const;
    int IndexOfObject(qintptr object) const;
    // Lines joined by CR LF, each line ending with it.
    QString Text() const;
    void SetText(const QString& text);
    QString CommaText() const;

    // Holds OnChange back until the matching EndUpdate.
    void BeginUpdate() { ++fUpdateCount; }
    void EndUpdate();

    std::function<void()> OnChange;

private:
    struct TItem
    {
        QString Text;
        qintptr Object = 0;
    };
    void Changed();
    std::vector<TItem> fItems;
    int fUpdateCount = 0;
    bool fChangedWhileLocked = false;
};
