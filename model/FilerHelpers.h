#pragma once

#include "storage/TreeFiler.h"

#include <QString>

#include <vector>

// Reading helpers shared by the model's data-file readers.

// The children Name[0], Name[1], ... that exist, in index order. A damaged file may hold huge
// or missing indexes: only present children are returned, so neither makes empty records.
// Where two children carry the same name the last one counts (as a lookup by name would).
std::vector<TTreeFilerNode*> IndexedNodes(const TTreeFilerNode* Parent, const QString& Name);

// An enumeration stored as its ordinal; a missing value or one outside 0..Count-1 gives Default.
template <typename E>
E ReadEnum(const TTreeFilerNode* Filer, const QString& Ident, int Count, E Default)
{
    const int value = Filer->ReadInteger(Ident, int(Default));
    return value >= 0 && value < Count ? E(value) : Default;
}

// An identifier value ("UID", "ID", ...): decimal or "$"-hexadecimal, read strictly.
// Missing or empty gives false; any other text raises EConvertError.
bool ReadIdentifier(const TTreeFilerNode* Filer, const QString& Ident, qint64& Value);

// "$" and at least eight upper-case hexadecimal digits of the 64-bit pattern.
QString IdentifierText(qint64 Value);

// The texts WriteInteger and WriteDouble store, without a new string for the small integers
// and the whole or repeated numbers a data file holds by the hundred thousand.
QString IntegerText(qint64 Value);
QString FloatText(double Value);

// Writes the named values of one node as WriteString and its kin do. A node that had no
// children when the writer was made (a list entry just added) gets every value as a new child
// without a lookup by name, its text kept in the tree's own storage; each name is then written
// at most once. Expected, when known, is the number of children such a node receives.
class TFilerWriter
{
public:
    explicit TFilerWriter(TTreeFilerNode* Node, int Expected = 0) : fNode(Node), fAppend(Node->NodeCount() == 0)
    {
        if (fAppend && Expected > 0)
            Node->ReserveNodes(Expected);
    }

    void String(const QString& Ident, const QString& Value);
    void Integer(const QString& Ident, qint64 Value);
    void Double(const QString& Ident, double Value);
    void Bool(const QString& Ident, bool Value);
    // The child Ident for a subtree, created when missing (as Node(Ident)).
    TTreeFilerNode* Node(const QString& Ident);

private:
    // The child that receives the value of Ident, its comment cleared.
    TTreeFilerNode* Child(const QString& Ident);

    TTreeFilerNode* fNode;
    bool fAppend;
};
