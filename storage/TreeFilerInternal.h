#pragma once

// Shared by the node and its file forms; not part of the storage's public interface.

#include <QString>

namespace TreeFilerInternal {

// The stored form of a value or comment: LF and NUL removed, CR turned into U+00FF.
QString StoredForm(const QString& Text);
// A stored text as read back: every U+00FF becomes CR LF.
QString ReadForm(const QString& Stored);
// Raises ETreeFilerNodeError for a name holding CR, LF or NUL.
void CheckName(const QString& Name);

void SetLastError(const QString& Message);

// Readers of outside input never go beyond these.
constexpr qint64 MaxInputSize = qint64(1) << 30;  // 1 GiB of file or decompressed data
constexpr int MaxDepth = 1000;

}  // namespace TreeFilerInternal
