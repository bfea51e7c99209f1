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
