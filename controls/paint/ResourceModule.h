#pragma once

#include <QByteArray>
#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <vector>

// A resource's name: a number or a text.
struct TResourceName
{
    bool IsId = true;
    quint16 Id = 0;
    QString Name;

    static TResourceName FromId(quint16 id) { return {true, id, QString()}; }
    static TResourceName FromName(const QString& name) { return {false, 0, name}; }
    // The name, or the decimal text of the number.
    QString Text() const { return IsId ? QString::number(Id) : Name; }
};

// The resources of a 32-bit library (PE32 or PE32+) read as plain data, in place of loading the
// file as a data-only module: no code of the file is mapped or run. Every offset and length
// taken from the file is checked against the file before use.
class TResourceModule
{
public:
    // Files larger than this are not opened.
    static constexpr qint64 MaxFileSize = 64 * 1024 * 1024;

    // The module, or null when the file cannot be read or is not a well-formed PE file.
    static std::unique_ptr<TResourceModule> Load(const QString& fileName);
    static std::unique_ptr<TResourceModule> FromBytes(QByteArray bytes);

    // The resources of an integer Type in the directory's order (named ones first, then numbers).
    std::vector<TResourceName> Names(quint16 type) const;
    // The bytes of a resource (its first language); none when there is no such resource.
    std::optional<QByteArray> Find(quint16 type, const TResourceName& name) const;

private:
    struct Entry
    {
        TResourceName Name;
        qint64 Offset = 0;  // in the file
        qint64 Size = 0;
    };

    struct Type
    {
        std::vector<Entry> Entries;
        std::map<quint16, size_t> ById;    // first entry of each number
        std::map<QString, size_t> ByName;  // first entry of each name, in upper case
    };

    TResourceModule() = default;
    bool Parse();

    QByteArray fBytes;
    std::map<quint16, Type> fTypes;
    // Bytes handed out, shared by every later request of the same resource.
    mutable std::map<const Entry*, QByteArray> fLoaded;
};
