#pragma once

#include "platform/core/Exception.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <new>
#include <utility>
#include <vector>

class QIODevice;

// The one storage tree of the program: a named node with an optional comment, value slots,
// attributes and an owned, ordered list of children. The XML and binary file forms live in
// TreeFilerXML.cpp and TreeFilerBinary.cpp.
//
// Value slots hold texts in their stored form: NUL removed, every line break (CR LF, a lone CR,
// a lone LF) turned into one U+00FF.
// Reading a slot turns every U+00FF back into CR LF. A slot may also hold no value at all
// (gaps left by writing beyond the end, and no-value slots read from XML).
//
// Repeated children are named Name[0], Name[1], ... (see AddUnChecked(Name, Index), Nodes()
// and NodesMax()).

class ETreeFilerNodeError : public Exception
{
public:
    using Exception::Exception;
};

// Switched on once at start-up by each deliverable, before any tree is read or written. While
// on, the XML writer declares UTF-8 and the wide and UTF-8 setters (and the UTF-8 getter) raise.
// While off (the older form) the declaration says ISO8859-1 over UTF-8 bytes and the reader
// takes such files as ANSI text, so texts beyond ASCII do not survive a round trip: turn it
// on wherever trees are written, tests included.
extern bool TreeFilerUTF8Mode;

// The message of the last failed load or save on this thread (empty after a success).
QString TreeFilerLastError();

// Memory that trees built with it hand back when they go, for the next such tree to take: a
// tree built again and again (each save's) then writes into pages that are there already
// instead of asking the system for fresh ones. Thread-safe: a tree may go on another thread.
class TTreeFilerMemory
{
public:
    // Keeps at most MaxBytes between trees; the rest goes back to the system.
    explicit TTreeFilerMemory(size_t MaxBytes = size_t(1) << 30);
    ~TTreeFilerMemory();
    TTreeFilerMemory(const TTreeFilerMemory&) = delete;
    TTreeFilerMemory& operator=(const TTreeFilerMemory&) = delete;
    size_t KeptBytes() const;

private:
    friend class TTreeFilerNode;
    struct TState;
    std::unique_ptr<TState> fState;
};

class TTreeFilerNode
{
public:
    TTreeFilerNode();
    ~TTreeFilerNode();
    TTreeFilerNode(const TTreeFilerNode&) = delete;
    TTreeFilerNode& operator=(const TTreeFilerNode&) = delete;
    // Children live in block storage owned by their tree; deleting one hands its memory back.
    static void operator delete(TTreeFilerNode* Node, std::destroying_delete_t);

    // An empty root node.
    static std::unique_ptr<TTreeFilerNode> Create();
    // An empty root node whose tree takes its memory from Memory and hands it back there.
    static std::unique_ptr<TTreeFilerNode> Create(std::shared_ptr<TTreeFilerMemory> Memory);

    // ---- structure -------------------------------------------------------------------------
    TTreeFilerNode* Parent() const { return fParent; }

    // Appends a child without looking for an existing one.
    TTreeFilerNode* AddUnChecked(const QString& Name);
    // The same with the name Name[Index].
    TTreeFilerNode* AddUnChecked(const QString& Name, int Index);

    // The last child named exactly Name; a new child with that name when there is none.
    TTreeFilerNode* GetNodeByName(const QString& Name);
    TTreeFilerNode* Node(const QString& Name) { return GetNodeByName(Name); }
    // GetNodeByName of Name[Index].
    TTreeFilerNode* GetNodes(const QString& Name, int Index);
    TTreeFilerNode* Nodes(const QString& Name, int Index) { return GetNodes(Name, Index); }
    // The last child named exactly Name, or null; never adds a child.
    TTreeFilerNode* FindNode(const QString& Name) const;
    // Child by position; EListError outside 0..NodeCount()-1.
    TTreeFilerNode* GetNodeByIndex(int Index) const;
    TTreeFilerNode* NodeByIndex(int Index) const { return GetNodeByIndex(Index); }
    // True when some child's name equals Name ignoring case.
    bool GetNodeExists(const QString& Name) const;
    bool NodeExists(const QString& Name) const { return GetNodeExists(Name); }
    bool GetNodesExists(const QString& Name, int Index) const;
    bool NodesExists(const QString& Name, int Index) const { return GetNodesExists(Name, Index); }
    // The highest Index among children named Name[Index]; -1 when there is none.
    int GetNodesMax(const QString& Name) const;
    int NodesMax(const QString& Name) const { return GetNodesMax(Name); }
    int NodeCount() const { return fNodes.Count(); }

    // Frees the last child named exactly Name (nothing when there is none); always True.
    bool DeleteNode(const QString& Name);
    // Frees child Index; False when Index is out of range.
    bool DeleteNode(int Index);
    // Frees all children; values, name, comment and attributes stay.
    void RemoveChilds();
    // Frees every child without value and children; cleans the others recursively.
    void RemoveEmptyChilds();
    // Takes this node out of its parent's list (null for a root) and hands it to the caller.
    std::unique_ptr<TTreeFilerNode> Extract();
    // Removes this node from its parent, which frees it; nothing for a root.
    // The node must not be used afterwards.
    void Remove();
    // Takes over Node's children, values, attributes, name and comment; Node is then freed and
    // set to null. Node must have a parent; it may be an ancestor or descendant of this node.
    void Replace(TTreeFilerNode*& Node);
    // Gives Dest a deep copy of this node's children (Dest's own children are freed first);
    // Dest's values, name and comment stay. Dest may be related to this node.
    void CopyTo(TTreeFilerNode* Dest) const;
    // Dest becomes a full copy of this node: values, attributes, name, comment and children.
    void AssignTo(TTreeFilerNode* Dest) const;
    // Dest receives the XML text of this node (as SaveToXML(Lines)).
    void AssignTo(QStringList& Dest) const;
    void ReadFromFiler(const TTreeFilerNode* Node) { Node->CopyTo(this); }
    void WriteToFiler(TTreeFilerNode* Node) const { CopyTo(Node); }

    // ---- node properties -------------------------------------------------------------------
    const QString& Name() const { return *fName; }
    // Raises "Name contains invalid charactes" for CR, LF or NUL.
    void SetName(const QString& Value);
    // The stored form (U+00FF where the line breaks were).
    QString Comment() const;
    void SetComment(const QString& Value);
    // name=value lines, filled by the XML reader and kept by the binary form.
    const QStringList& Attributes() const;
    void SetAttributes(const QStringList& Value);
    // The value of the attribute Name (looked up ignoring case); empty when absent.
    QString AttributeValue(const QString& Name) const;
    // The value slots in their stored form; a null QString is a slot without value.
    QStringList AsStrings() const;
    int ValueCount() const;
    bool HasValue() const;
    bool IsEmpty() const { return fNodes.Count() == 0 && !HasValue(); }
    // True when slot Index exists and holds a value.
    bool ItemExists(int Index) const;
    // Drops every value slot.
    void ClearValues();

    // ---- item accessors (slot Index; the plain forms use slot 0) ----------------------------
    // Raise "Node %s item %d has no value" when the slot is missing or holds no value.
    QString AsStringItem(int Index) const;
    void SetAsStringItem(int Index, const QString& Value);
    int AsIntegerItem(int Index) const;  // 0 when the text is not a number
    void SetAsIntegerItem(int Index, int Value);
    qint64 AsInt64Item(int Index) const;
    void SetAsInt64Item(int Index, qint64 Value);
    double AsDoubleItem(int Index) const;  // "." as decimal point; never fails on the text
    void SetAsDoubleItem(int Index, double Value);
    bool AsBooleanItem(int Index) const;  // False for "", "0", "no", "false"
    void SetAsBooleanItem(int Index, bool Value);
    // Decodes "@Wide:" + base64 of UTF-16LE; any other text as it is.
    QString AsWideStringItem(int Index) const;
    void SetAsWideStringItem(int Index, const QString& Value);  // raises in UTF-8 mode
    // The UTF-8 bytes of the slot's text, at most 255 (raises in UTF-8 mode).
    QByteArray AsUTF8StringItem(int Index) const;
    void SetAsUTF8StringItem(int Index, const QString& Value);  // raises in UTF-8 mode
    // Base64 (no padding) bytes.
    QByteArray AsBinaryItem(int Index) const;
    void SetAsBinaryItem(int Index, const QByteArray& Value);
    QByteArray GetBinary(int Index = 0) const { return AsBinaryItem(Index); }
    void SetBinary(const void* Buffer, int Size, int Index = 0);

    QString GetAsStringItem(int Index) const { return AsStringItem(Index); }
    int GetAsIntegerItem(int Index) const { return AsIntegerItem(Index); }
    qint64 GetAsInt64Item(int Index) const { return AsInt64Item(Index); }
    double GetAsDoubleItem(int Index) const { return AsDoubleItem(Index); }
    bool GetAsBooleanItem(int Index) const { return AsBooleanItem(Index); }
    QString GetAsWideStringItem(int Index) const { return AsWideStringItem(Index); }
    QByteArray GetAsUTF8StringItem(int Index) const { return AsUTF8StringItem(Index); }
    QByteArray GetAsBinaryItem(int Index) const { return AsBinaryItem(Index); }

    QString AsString() const { return AsStringItem(0); }
    void SetAsString(const QString& Value) { SetAsStringItem(0, Value); }
    int AsInteger() const { return AsIntegerItem(0); }
    void SetAsInteger(int Value) { SetAsIntegerItem(0, Value); }
    qint64 AsInt64() const { return AsInt64Item(0); }
    void SetAsInt64(qint64 Value) { SetAsInt64Item(0, Value); }
    double AsDouble() const { return AsDoubleItem(0); }
    void SetAsDouble(double Value) { SetAsDoubleItem(0, Value); }
    bool AsBoolean() const { return AsBooleanItem(0); }
    void SetAsBoolean(bool Value) { SetAsBooleanItem(0, Value); }
    QString AsWideString() const { return AsWideStringItem(0); }
    void SetAsWideString(const QString& Value) { SetAsWideStringItem(0, Value); }
    QByteArray AsUTF8String() const { return AsUTF8StringItem(0); }
    void SetAsUTF8String(const QString& Value) { SetAsUTF8StringItem(0, Value); }
    QByteArray AsBinary() const { return AsBinaryItem(0); }
    void SetAsBinary(const QByteArray& Value) { SetAsBinaryItem(0, Value); }

    // ---- keyed read and write ----------------------------------------------------------------
    // Ident names a child (the last one named exactly Ident); empty means this node. Reading
    // never adds a child and returns Default when the child or the slot's value is missing.
    QString ReadString(const QString& Ident, const QString& Default, int Index = 0) const;
    int ReadInteger(const QString& Ident, int Default, int Index = 0) const;
    qint64 ReadInt64(const QString& Ident, qint64 Default, int Index = 0) const;
    double ReadDouble(const QString& Ident, double Default, int Index = 0) const;
    bool ReadBool(const QString& Ident, bool Default, int Index = 0) const;
    QString ReadWideString(const QString& Ident, const QString& Default, int Index = 0) const;
    QString ReadComment(const QString& Ident) const;
    // Strings receives every slot of the child Ident (the empty text for a slot without value).
    void ReadStrings(const QString& Ident, QStringList& Strings) const;

    // The child Ident is created when missing; its comment is always set (empty clears it).
    void WriteString(const QString& Ident, const QString& Value, const QString& Comment = QString(), int Index = 0);
    void WriteInteger(const QString& Ident, int Value, const QString& Comment = QString(), int Index = 0);
    void WriteInt64(const QString& Ident, qint64 Value, const QString& Comment = QString(), int Index = 0);
    void WriteDouble(const QString& Ident, double Value, const QString& Comment = QString(), int Index = 0);
    void WriteBool(const QString& Ident, bool Value, const QString& Comment = QString(), int Index = 0);
    // The text as it is when the ANSI code page holds it, else "@Wide:" + base64 of UTF-16LE.
    void WriteWideString(const QString& Ident, const QString& Value, const QString& Comment = QString(), int Index = 0);
    // The child Ident holds exactly the lines of Strings afterwards.
    void WriteStrings(const QString& Ident, const QStringList& Strings);

    // ---- filling a new node ------------------------------------------------------------------
    // Each appends a child Name holding one value, stored as WriteString and its kin store it,
    // without looking for a child of that name first: for a node filled from scratch, where each
    // name comes once (with a name already there, a lookup finds the new child). The text is
    // copied into the tree's own storage, so large trees are built and freed quickly.
    TTreeFilerNode* AddString(const QString& Name, QStringView Value);
    TTreeFilerNode* AddInteger(const QString& Name, qint64 Value);
    TTreeFilerNode* AddDouble(const QString& Name, double Value);
    TTreeFilerNode* AddBool(const QString& Name, bool Value);
    // Room for Count children in all, so that appending that many does not grow the list again.
    void ReserveNodes(int Count);

    // ---- file forms (all catch every error and return False; see TreeFilerLastError) -------
    // Lines receives the declaration and the element text as one line with its CR LF.
    bool SaveToXML(QStringList& Lines) const;
    bool SaveToXML(QIODevice& Stream) const;
    // Replaces FileName atomically; with CreateBackup the old file becomes the ".~xml" backup.
    bool SaveToXML(const QString& FileName, bool CreateBackup) const;
    // Reading adds to this node: the root element's name, comment, values and attributes become
    // this node's own and its children are appended. StrictXML reads foreign XML (plain mode).
    bool LoadFromXML(const QStringList& Lines, bool StrictXML = false);
    bool LoadFromXML(QIODevice& Stream, bool StrictXML = false);
    // A missing file gives True and changes nothing.
    bool LoadFromXML(const QString& FileName, bool StrictXML = false);
    // Reads a file from outside in tree mode, refusing what the tolerant reading of stored
    // files lets pass: end tags that do not match, bytes that are not UTF-8, unknown entities,
    // malformed tags. A missing file fails. The error names the first fault and its line.
    bool LoadWellFormedXML(const QString& FileName);
    // Writes an empty tree: the declaration and one empty NODE element.
    static bool CreateEmptyXML(const QString& FileName);

    bool SaveToBinary(QIODevice& Stream) const;
    bool SaveToBinary(const QString& FileName) const;
    bool LoadFromBinary(QIODevice& Stream);
    bool LoadFromBinary(const QString& FileName);

private:
    struct TExtra;
    struct TChildIndex;
    friend class TTreeFilerXMLReader;
    friend class TTreeFilerXMLWriter;
    friend class TTreeFilerBinaryReader;
    friend class TTreeFilerBinaryWriter;
    friend class TTreeFilerFields;

    // Block storage shared by a tree: nodes and child lists, with free lists for reuse.
    struct TArena;

    // The owning list of children in one pointer: count and capacity live in its block, which
    // comes from the tree's arena.
    class TChildList
    {
    public:
        TChildList() = default;
        TChildList(const TChildList&) = delete;
        TChildList& operator=(const TChildList&) = delete;

        int Count() const { return fBlock ? fBlock->Count : 0; }
        TTreeFilerNode* At(int Index) const { return Items()[Index]; }
        TTreeFilerNode* const* begin() const { return Items(); }
        TTreeFilerNode* const* end() const { return Items() + Count(); }
        void Append(TArena& Arena, TTreeFilerNode* Node);  // takes ownership
        TTreeFilerNode* Take(int Index);                     // gives ownership up
        TTreeFilerNode* Exchange(int Index, TTreeFilerNode* Node);
        void Reserve(TArena& Arena, int Capacity);
        // Frees the children and the block.
        void Clear(TArena* Arena);
        // For a tree whose arena goes with its last owner: frees only what the nodes below hold
        // outside the arena (texts of their own, extras, large lists); the nodes themselves and
        // their pooled lists go with the arena's blocks, in one release.
        void Abandon();
        // Lets go of the list without a look at it, for a tree whose nodes below hold nothing
        // outside the arena.
        void Forget() { fBlock = nullptr; }
        void Swap(TChildList& Other) { std::swap(fBlock, Other.fBlock); }
        // Frees the children Keep rejects, keeping the order of the others.
        template <typename Keep>
        void RemoveIf(Keep&& reject);

    private:
        struct TBlock
        {
            int Count;
            int Capacity;
        };
        TTreeFilerNode** Items() const { return fBlock ? reinterpret_cast<TTreeFilerNode**>(fBlock + 1) : nullptr; }
        TBlock* fBlock = nullptr;
    };

    // The arena this node's children come from, made on first use by a root.
    TArena& ChildArena();
    // A new node in Arena (not yet in any list).
    static TTreeFilerNode* NewNode(TArena& Arena);
    TTreeFilerNode* AddNode(const QString& Name);
    // A new last child named Name, a name of Arena (this node's child arena).
    TTreeFilerNode* AddNamed(TArena& Arena, const QString* Name);
    void AppendChild(std::unique_ptr<TTreeFilerNode> Child);
    std::unique_ptr<TTreeFilerNode> TakeChild(int Index);
    int IndexOfChild(const TTreeFilerNode* Child) const;
    TExtra& Extra();
    const TChildIndex* ChildIndex() const;
    void DropChildIndex() const;
    // A full copy made in Arena.
    TTreeFilerNode* DeepCopy(TArena& Arena) const;
    void TakeOver(TTreeFilerNode& Source);
    const TTreeFilerNode* FindKeyed(const QString& Ident) const;
    const QString* KeyedSlot(const QString& Ident, int Index) const;
    // Value slots: the stored text of slot Index, null when it holds no value or is missing.
    const QString* Slot(int Index) const;
    // The stored text of slot Index; raises "Node %s item %d has no value" when there is none.
    const QString& StoredSlot(int Index) const;
    void SetSlot(int Index, const QString& Stored);
    void SetSlots(QStringList Stored);
    bool HasValueList() const;
    // Tells the arena when the value's text lies outside it (see TArena::HoldsOutside).
    void NoteValue() const;
    void NoteOutside() const;

    // Where this node's children are made (and this node itself, see InArena()); the two
    // lowest bits hold the flags below.
    TArena* Arena() const { return reinterpret_cast<TArena*>(fArenaBits & ~kFlagBits); }
    // The node's own memory comes from its arena.
    bool InArena() const { return fArenaBits & kInArena; }
    // A root, or a node taken out of its tree, keeps the arena alive.
    bool HoldsArena() const { return fArenaBits & kHoldsArena; }
    void SetArena(TArena* Arena, bool InArena, bool HoldsArena)
    {
        fArenaBits = reinterpret_cast<quintptr>(Arena) | (InArena ? kInArena : 0) | (HoldsArena ? kHoldsArena : 0)
                     | (fArenaBits & kImplied);
    }
    // Attributes a node has without a list of its own, as most elements read from XML have them:
    // the one line Name=<the node's name> (every list element) or EmptyLine=1 (every empty value).
    // The list is made only when asked for (see Attributes()).
    static constexpr quintptr kImpliedName = 4;
    static constexpr quintptr kImpliedEmptyLine = 8;
    static constexpr quintptr kImplied = kImpliedName | kImpliedEmptyLine;
    quintptr ImpliedAttributes() const { return fArenaBits & kImplied; }
    void SetImpliedAttributes(quintptr Kind) const { fArenaBits = (fArenaBits & ~kImplied) | Kind; }
    // The line of the implied attribute.
    QString ImpliedAttributeLine() const;
    static constexpr quintptr kInArena = 1;
    static constexpr quintptr kHoldsArena = 2;
    static constexpr quintptr kFlagBits = 15;
    // The name of nodes that have none.
    static const QString kNoName;

    TChildList fNodes;
    TTreeFilerNode* fParent = nullptr;
    mutable quintptr fArenaBits = 0;
    // Comment, attributes, a value list other than one value, and the child lookup index:
    // absent on most nodes.
    mutable std::unique_ptr<TExtra> fExtra;
    // Shared by every node of the tree with that name; lives as long as the arena.
    const QString* fName = &kNoName;
    // The only value slot when the node has exactly one and it holds a value.
    QString fValue;
};

// Finds the fields of records of one shape in one walk over each record's children, where a
// search by name per field would go through the children again for each: for readers of many
// records. The tree's copies of the names are looked up once per tree, so one object serves
// the reading of one tree and goes with it.
class TTreeFilerFields
{
public:
    explicit TTreeFilerFields(QStringList Names);
    int Count() const { return int(fNames.size()); }
    // Fields[i] (Count() of them) becomes the last child of Record named exactly Names[i], or
    // null. False when a child bears none of the names: one whose name differs only in case
    // still counts for the look-ups that ignore case, so the caller then reads by name.
    bool Find(const TTreeFilerNode* Record, const TTreeFilerNode** Fields);
    // The text of a field found (Found, or null), as ReadString(QString(), Default) reads it. A
    // text the same field held in one of the last few records is that string again: a task's
    // or status's name is then one string for thousands of records.
    QString String(int Field, const TTreeFilerNode* Found, const QString& Default);

private:
    QStringList fNames;
    struct TRecentTexts
    {
        QString Texts[8];
        unsigned Next = 0;
    };
    std::vector<TRecentTexts> fRecentTexts;
    const void* fArena = nullptr;
    std::vector<const QString*> fTreeNames;  // the tree's copy of each name; null when it has none
    std::vector<int> fOrder;                 // the field of each child in the record before
};

// True when the file starts with "<?xml" (optionally as UTF-16 after a byte-order mark).
bool IsXMLFile(const QString& FileName);
