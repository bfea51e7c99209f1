#pragma once

#include "platform/core/Exception.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <utility>
#include <vector>

class QIODevice;

// A tree of JSON values: every cloud request body and answer passes through it. Scalars keep
// their JSON text, so a number received is written back exactly as it came. Member names match
// without regard to case.

enum TJSONValueKind : int { vkNull, vkString, vkInteger, vkFloat, vkBoolean, vkArray, vkObject };

class EJSONException : public Exception
{
public:
    using Exception::Exception;
};

class TJSON
{
public:
    // Readers of outside input stop here: deeper nesting or longer text fails with "Parse failed".
    static constexpr int MaxDepth = 1000;
    static constexpr qint64 MaxTextLength = qint64(1) << 30;

    TJSON();
    virtual ~TJSON();
    TJSON(const TJSON&) = delete;
    TJSON& operator=(const TJSON&) = delete;

    static std::unique_ptr<TJSON> Create();
    static std::unique_ptr<TJSON> CreateAs(TJSONValueKind Kind);
    static std::unique_ptr<TJSON> CreateAsBool(bool Value);
    static std::unique_ptr<TJSON> CreateAsFloat(double Value);
    static std::unique_ptr<TJSON> CreateAsInteger(qint64 Value);
    static std::unique_ptr<TJSON> CreateAsString(const QString& Value);
    static std::unique_ptr<TJSON> CreateFromString(const QString& Text);
    static std::unique_ptr<TJSON> CreateFromFile(const QString& FileName);
    static std::unique_ptr<TJSON> CreateFromStream(QIODevice* Stream);

    TJSONValueKind Kind() const { return FKind; }
    int Count() const { return fList ? int(fList->size()) : 0; }
    TJSON* Parent() const { return fParent; }
    int Index() const { return fIndex; }

    bool IsNull() const { return FKind == vkNull; }
    void SetIsNull(bool Value);
    bool IsInteger() const { return FKind == vkInteger; }

    const QString& AsString() const { return FValue; }
    void SetAsString(const QString& Value);
    int AsInteger() const;
    void SetAsInteger(int Value);
    qint64 AsInt64() const;
    void SetAsInt64(qint64 Value);
    double AsDouble() const;
    void SetAsDouble(double Value);
    bool AsBoolean() const { return AsInteger() != 0; }
    void SetAsBoolean(bool Value);

    const QString& Name() const { return fName; }
    void SetName(const QString& Value);

    QString Text() const;
    void SetText(const QString& Value);
    QString PrettyText() const;

    // Adopts a parentless node as the last child; without an item an empty null child is added.
    TJSON* Add(std::unique_ptr<TJSON> Item, bool Replace = false);
    TJSON* Add();
    TJSON* GetItem(int Index) const;
    TJSON* GetValue(const QString& Name);
    TJSON* Find(const QString& Name);
    bool Find(const QString& Name, TJSON*& Node);
    // The named member; raises when the object has none.
    TJSON* Member(const QString& Name);

    bool HasValue() const { return FKind != vkNull; }
    bool HasValue(const QString& Name);
    bool HasValue(int Index) const;

    void Delete(int Index);
    void Delete(const QString& Name);
    void Delete(TJSON* Node);
    // Hands the child at Index over to the caller (no longer a child; the index drops it).
    std::unique_ptr<TJSON> Extract(int Index);

    void Assign(const TJSON& Source, bool IncludeName);

    QString ReadString(const QString& Name);
    int ReadInteger(const QString& Name);
    qint64 ReadInt64(const QString& Name);
    double ReadDouble(const QString& Name);
    bool ReadBoolean(const QString& Name);

    QString ReadString(const QString& Name, const QString& Default);
    int ReadInteger(const QString& Name, int Default);
    qint64 ReadInt64(const QString& Name, qint64 Default);
    double ReadDouble(const QString& Name, double Default);
    bool ReadBoolean(const QString& Name, bool Default);

    QString ReadString(int Index, const QString& Default) const;
    int ReadInteger(int Index, int Default) const;
    qint64 ReadInt64(int Index, qint64 Default) const;
    double ReadDouble(int Index, double Default) const;
    bool ReadBoolean(int Index, bool Default) const;

    void WriteString(const QString& Name, const QString& Value);
    void WriteInteger(const QString& Name, int Value);
    void WriteInt64(const QString& Name, qint64 Value);
    void WriteDouble(const QString& Name, double Value);
    void WriteBoolean(const QString& Name, bool Value);

    void WriteString(int Index, const QString& Value);
    void WriteInteger(int Index, int Value);
    void WriteInt64(int Index, qint64 Value);
    void WriteDouble(int Index, double Value);
    void WriteBoolean(int Index, bool Value);

    void WriteNull(const QString& Name);
    void WriteNull(int Index);

    void SetStringArray(const QStringList& Values, int Count = -1);
    void SetIntegerArray(const QList<int>& Values, int Count = -1);
    void SetInt64Array(const QList<qint64>& Values, int Count = -1);
    void SetDoubleArray(const QList<double>& Values, int Count = -1);
    void SetBooleanArray(const QList<bool>& Values, int Count = -1);

    void WriteStringArray(const QString& Name, const QStringList& Values, int Count = -1);
    void WriteIntegerArray(const QString& Name, const QList<int>& Values, int Count = -1);
    void WriteInt64Array(const QString& Name, const QList<qint64>& Values, int Count = -1);
    void WriteDoubleArray(const QString& Name, const QList<double>& Values, int Count = -1);
    void WriteBooleanArray(const QString& Name, const QList<bool>& Values, int Count = -1);

    void WriteObject(const QString& Name, TJSON* Object, bool MoveChildren);

    void LoadFromStream(QIODevice* Stream);
    void LoadFromFile(const QString& FileName);
    void SaveToStream(QIODevice* Stream, bool Pretty);
    void SaveToFile(const QString& FileName, bool Pretty);

    // Empties the node (children, index, value; kind null). The name stays.
    void Clear();
    // Parses UTF-8 bytes (a byte-order mark is skipped).
    void SetUtf8(const QByteArray& Bytes);
    QByteArray Utf8Text() const;

private:
    friend class TJSONParser;
    using TList = std::vector<std::unique_ptr<TJSON>>;
    using TIndex = std::vector<std::pair<QString, TJSON*>>;

    void CreateList();
    bool HasName() const { return !fName.isEmpty(); }
    void CreateListIndex();
    TIndex::iterator IndexFind(const QString& Name, bool& Found);
    void IndexAdd(TJSON* Node);
    void IndexRemove(const QString& Name);
    void ArrayStart(int Count);
    TJSON* ItemForWrite(int Index);
    void WriteText(QString& Out) const;
    void WriteScalar(QString& Out) const;
    void WritePretty(QString& Out, int Depth) const;
    void TakeContent(TJSON& Source);

    TJSON* fParent = nullptr;
    QString fName;
    QString FValue;
    TJSONValueKind FKind = vkNull;
    std::unique_ptr<TList> fList;
    std::unique_ptr<TIndex> fListIndex;
    int fIndex = 0;
};

// The kind of a node that may be missing: an absent node reads vkNull.
inline TJSONValueKind Kind(const TJSON* Node)
{
    return Node ? Node->Kind() : vkNull;
}

// Appends Value to Out as a JSON string literal, quotes included.
void JSONEscape(const QString& Value, QString& Out);
