#include "storage/TreeFiler.h"

#include "storage/TreeFilerInternal.h"

// The XML form arrives in the next change; until then every entry point reports failure.
namespace {
bool NotYet()
{
    TreeFilerInternal::SetLastError(QStringLiteral("The XML form is not available"));
    return false;
}
}  // namespace

bool TTreeFilerNode::SaveToXML(QStringList&) const { return NotYet(); }
bool TTreeFilerNode::SaveToXML(QIODevice&) const { return NotYet(); }
bool TTreeFilerNode::SaveToXML(const QString&, bool) const { return NotYet(); }
bool TTreeFilerNode::LoadFromXML(const QStringList&, bool) { return NotYet(); }
bool TTreeFilerNode::LoadFromXML(QIODevice&, bool) { return NotYet(); }
bool TTreeFilerNode::LoadFromXML(const QString&, bool) { return NotYet(); }
bool TTreeFilerNode::CreateEmptyXML(const QString&) { return NotYet(); }
bool TTreeFilerNode::SaveToBinary(QIODevice&) const { return NotYet(); }
bool TTreeFilerNode::SaveToBinary(const QString&) const { return NotYet(); }
bool TTreeFilerNode::LoadFromBinary(QIODevice&) { return NotYet(); }
bool TTreeFilerNode::LoadFromBinary(const QString&) { return NotYet(); }
bool IsXMLFile(const QString&) { return false; }
