#pragma once

// Shared by the node and its file forms; not part of the storage's public interface.

#include "storage/TreeFiler.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

class QIODevice;

namespace TreeFilerInternal {

// The stored form of a value or comment: NUL removed, every line break (CR LF, CR, LF) one U+00FF.
QString StoredForm(const QString& Text);
// A stored text as read back: every U+00FF becomes CR LF.
QString ReadForm(const QString& Stored);
// Raises ETreeFilerNodeError for a name holding CR, LF or NUL.
void CheckName(const QString& Name);

void SetLastError(const QString& Message);

// A value as it may leave its tree: text kept in the tree's arena becomes an ordinary string.
inline QString Detached(const QString& Value)
{
    return Value.isEmpty() || Value.data_ptr().isMutable() ? Value : QString(Value.constData(), Value.size());
}

// Readers of outside input never go beyond these.
constexpr qint64 MaxInputSize = qint64(1) << 30;  // 1 GiB of file or decompressed data
constexpr int MaxDepth = 1000;  // levels of nodes

// The whole file or the rest of the stream, at most MaxInputSize bytes (raises beyond).
QByteArray ReadFileBounded(const QString& FileName);
QByteArray ReadStreamBounded(QIODevice& Stream);
// Write fills a temporary file in the same folder that then replaces FileName. With a
// BackupName, the file it replaces is kept under that name (replacing an older backup).
void WriteFileAtomically(const QString& FileName, const std::function<void(QIODevice&)>& Write, const QString& BackupName = QString());
void WriteToStream(QIODevice& Stream, QByteArrayView Data);

QString ExceptionText(const std::exception& e);

// The value of the name=value line whose name is Name (ignoring case); empty when none.
QString AttributeValueOf(const QStringList& Lines, const QString& Name);

// A fast hash for short byte strings (names and values while a file is read).
inline size_t HashBytes(QByteArrayView Bytes)
{
    constexpr quint64 k = 0x9E3779B97F4A7C15ULL;
    const char* p = Bytes.data();
    qsizetype n = Bytes.size();
    quint64 h = quint64(n) * k;
    for (; n >= 8; p += 8, n -= 8) {
        quint64 w;
        std::memcpy(&w, p, 8);
        h = (h ^ w) * k;
        h ^= h >> 32;
    }
    quint64 w = 0;
    if (n > 0)
        std::memcpy(&w, p, size_t(n));
    h = (h ^ w) * k;
    return size_t(h ^ (h >> 29));
}

// Equal names and attribute lines share one string while a file is read.
class TInternTable
{
public:
    // The string for Bytes, made by Decode the first time.
    template <typename Decode>
    QString Get(QByteArrayView Bytes, Decode&& decode)
    {
        if (Bytes.size() > 64)
            return decode(Bytes);
        if (fUsed * 2 >= fSlots.size()) {
            if (fSlots.size() >= kMaxSlots)
                return Find(Bytes, decode, false);
            Grow();
        }
        return Find(Bytes, decode, true);
    }

private:
    static constexpr size_t kMaxSlots = size_t(1) << 16;
    static constexpr int kProbes = 8;
    static constexpr int kFullProbes = 2;
    struct TSlot
    {
        QByteArray Key;
        QString Value;
        size_t Hash = 0;
        bool Used = false;
    };

    template <typename Decode>
    QString Find(QByteArrayView Bytes, Decode& decode, bool mayAdd)
    {
        const size_t mask = fSlots.size() - 1;
        const size_t hash = HashBytes(Bytes);
        // A few probes only: colliding keys are simply not shared. Once the table is full,
        // most lookups are of unique values, so each miss is kept short.
        const int probes = mayAdd ? kProbes : kFullProbes;
        size_t h = hash & mask;
        for (int probe = 0; probe < probes; ++probe, h = (h + 1) & mask) {
            TSlot& s = fSlots[h];
            if (!s.Used) {
                if (!mayAdd)
                    return decode(Bytes);
                s.Used = true;
                s.Hash = hash;
                s.Key = Bytes.toByteArray();
                s.Value = decode(Bytes);
                ++fUsed;
                return s.Value;
            }
            if (s.Hash == hash && s.Key == Bytes)
                return s.Value;
        }
        return decode(Bytes);
    }

    void Grow()
    {
        std::vector<TSlot> old(fSlots.empty() ? 64 : fSlots.size() * 2);
        old.swap(fSlots);
        const size_t mask = fSlots.size() - 1;
        for (TSlot& s : old) {
            if (!s.Used)
                continue;
            size_t h = s.Hash & mask;
            while (fSlots[h].Used)
                h = (h + 1) & mask;
            fSlots[h] = std::move(s);
        }
    }

    std::vector<TSlot> fSlots;
    size_t fUsed = 0;
};

// Runs Fn; any exception becomes False and the last error, success clears it.
template <typename Fn>
bool Guarded(Fn&& fn)
{
    try {
        fn();
        SetLastError(QString());
        return true;
    } catch (const std::exception& e) {
        SetLastError(ExceptionText(e));
    } catch (...) {
        SetLastError(QStringLiteral("Unknown error"));
    }
    return false;
}

}  // namespace TreeFilerInternal

// Nodes and child lists of one tree come from large blocks: a tree of a million nodes costs a
// few hundred allocations, and freeing it ends in one release of the blocks. Freed nodes and
// lists go to free lists, so a tree that lives long and changes often does not grow.
// The blocks kept between trees, largest last.
struct TTreeFilerMemory::TState
{
    explicit TState(size_t MaxBytes) : MaxBytes(MaxBytes) {}
    ~TState()
    {
        for (const auto& [block, size] : Kept)
            std::free(block);
    }
    // A kept block of at least Bytes; Size receives its size. Null when none is kept.
    void* Take(size_t Bytes, size_t& Size)
    {
        std::lock_guard<std::mutex> lock(Mutex);
        // The smallest that fits, so the large ones stay for large requests.
        for (size_t i = 0; i < Kept.size(); ++i) {
            if (Kept[i].second < Bytes)
                continue;
            void* block = Kept[i].first;
            Size = Kept[i].second;
            KeptBytes -= Size;
            Kept.erase(Kept.begin() + qsizetype(i));
            return block;
        }
        return nullptr;
    }
    // Takes the block over unless that would keep more than MaxBytes.
    bool Keep(void* Block, size_t Size)
    {
        std::lock_guard<std::mutex> lock(Mutex);
        if (KeptBytes + Size > MaxBytes)
            return false;
        const auto at = std::lower_bound(Kept.begin(), Kept.end(), Size,
                                         [](const std::pair<void*, size_t>& k, size_t s) { return k.second < s; });
        Kept.insert(at, {Block, Size});
        KeptBytes += Size;
        return true;
    }

    const size_t MaxBytes;
    mutable std::mutex Mutex;
    std::vector<std::pair<void*, size_t>> Kept;
    size_t KeptBytes = 0;
};

// Aligned so that nodes can keep flags in the low bits of its address.
struct alignas(16) TTreeFilerNode::TArena
{
    static constexpr int kClasses = 10;  // child lists of 4 << 0 .. 4 << 9 slots
    static constexpr int kMaxPooledCapacity = 4 << (kClasses - 1);

    TArena() = default;
    TArena(const TArena&) = delete;
    TArena& operator=(const TArena&) = delete;
    ~TArena()
    {
        for (const TNameSlot& n : NameSlots)
            if (n.Name)
                n.Name->~QString();
        for (size_t i = 0; i < Blocks.size(); ++i)
            if (!Memory || !Memory->Keep(Blocks[i], BlockSizes[i]))
                std::free(Blocks[i]);
    }

    // The tree's one copy of Name. Names come back again and again, often as the very same
    // string, which a small cache recognises without hashing.
    const QString* Intern(const QString& Name)
    {
        if (Name.isEmpty())
            return &kNoName;
        const QChar* chars = Name.constData();
        TQuickName& quick = Quick[(quintptr(chars) * 0x9E3779B97F4A7C15ULL) >> (64 - kQuickBits)];
        // The same characters in memory are the same name: the interned copy shares them, which
        // keeps them alive, and the slot holds them by address so a hit reads nothing else.
        if (quick.Chars == chars && quick.Size == Name.size())
            return quick.Name;
        const QString* found = Find(Name);
        if (found->constData() == chars) {
            quick.Chars = chars;
            quick.Size = Name.size();
            quick.Name = found;
        }
        return found;
    }

    static size_t HashOf(const QString& Name)
    {
        return TreeFilerInternal::HashBytes(QByteArrayView(reinterpret_cast<const char*>(Name.constData()), Name.size() * 2));
    }

    const QString* Find(const QString& Name) { return Find(Name, HashOf(Name)); }

    // The tree's copy of Name, or null when no node of the tree was ever given that name.
    // Readers ask for the same few names again and again through the same strings: a small
    // cache keyed by where the asker's characters lie, checked against the name, saves hashing.
    const QString* Lookup(const QString& Name)
    {
        if (Name.isEmpty())
            return &kNoName;
        const QChar* chars = Name.constData();
        TQuickName& quick = Lookups[(quintptr(chars) * 0x9E3779B97F4A7C15ULL) >> (64 - kQuickBits)];
        if (quick.Chars == chars && quick.Size == Name.size()
            && std::memcmp(quick.Name->constData(), chars, size_t(Name.size()) * sizeof(QChar)) == 0)
            return quick.Name;
        if (NameSlots.empty())
            return nullptr;
        const size_t hash = HashOf(Name);
        const size_t mask = NameSlots.size() - 1;
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            const TNameSlot& slot = NameSlots[i];
            if (!slot.Name)
                return nullptr;
            if (slot.Hash == hash && *slot.Name == Name) {
                quick.Chars = chars;
                quick.Size = Name.size();
                quick.Name = slot.Name;
                return slot.Name;
            }
        }
    }

    // Hash: HashOf(Name), when the caller has it already.
    const QString* Find(const QString& Name, size_t hash)
    {
        if (Name.isEmpty())
            return &kNoName;
        if (NameCount * 2 >= NameSlots.size())
            GrowNames();
        const size_t mask = NameSlots.size() - 1;
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            TNameSlot& slot = NameSlots[i];
            if (!slot.Name) {
                // A name is checked once, when the tree first meets it.
                TreeFilerInternal::CheckName(Name);
                slot.Name = new (Allocate(sizeof(QString), alignof(QString))) QString(Name);
                slot.Hash = hash;
                ++NameCount;
                return slot.Name;
            }
            if (slot.Hash == hash && *slot.Name == Name)
                return slot.Name;
        }
    }

    void GrowNames()
    {
        std::vector<TNameSlot> old(NameSlots.empty() ? 64 : NameSlots.size() * 2);
        old.swap(NameSlots);
        const size_t mask = NameSlots.size() - 1;
        for (const TNameSlot& n : old) {
            if (!n.Name)
                continue;
            size_t i = n.Hash & mask;
            while (NameSlots[i].Name)
                i = (i + 1) & mask;
            NameSlots[i] = n;
        }
    }

    void AddRef() { Refs.fetch_add(1, std::memory_order_relaxed); }
    void Release()
    {
        if (Refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }

    void* Allocate(size_t Bytes, size_t Align = 16)
    {
        char* at = reinterpret_cast<char*>((reinterpret_cast<quintptr>(Pos) + Align - 1) & ~quintptr(Align - 1));
        if (!Pos || at > End || size_t(End - at) < Bytes) {
            size_t size = std::max(NextBlock, Bytes);
            Blocks.reserve(Blocks.size() + 1);
            BlockSizes.reserve(Blocks.size() + 1);
            char* block = Memory ? static_cast<char*>(Memory->Take(Bytes, size)) : nullptr;
            if (!block)
                block = static_cast<char*>(AllocateBlock(size));
            Blocks.push_back(block);
            BlockSizes.push_back(size);
            Pos = block;
            End = block + size;
            NextBlock = std::min<size_t>(NextBlock * 4, size_t(8) << 20);
            at = Pos;
        }
        Pos = at + Bytes;
        return at;
    }

    // Text kept in the arena: a string over the arena's memory without a reference count, so
    // copying and freeing it cost nothing; it lives as long as the tree. Such strings leave the
    // tree only as copies (see Detached()).
    QString Text(const char16_t* Chars, qsizetype Size)
    {
        if (Size <= 0)
            return kEmptyText;
        auto* p = static_cast<char16_t*>(Allocate(size_t(Size) * 2, alignof(char16_t)));
        std::memcpy(p, Chars, size_t(Size) * 2);
        return QString::fromRawData(reinterpret_cast<const QChar*>(p), Size);
    }
    // The stored form of Value (see StoredForm()) kept in the arena.
    QString StoredText(QStringView Value);
    // The stored form of a text read as bytes (UTF-8, or the ANSI code page when not IsUTF8),
    // kept in the arena. Plain ASCII, by far the most common, is widened in one pass.
    QString StoredBytes(QByteArrayView Bytes, bool IsUTF8);
    // The stored form of little-endian UTF-16 code units, kept in the arena.
    QString StoredUtf16(QByteArrayView Units);
    // The stored text of a number, as WriteInteger and WriteDouble store it.
    QString IntegerText(qint64 Value);
    QString FloatText(double Value);

    // Blocks take plain pages, whatever their tree's memory pool. A tree's blocks are touched
    // first by the tree that draws them from the system, and with a pool that is the load (the
    // saves' trees reuse its blocks); huge pages there make the first touch wait while a busy
    // machine compacts memory and zeroes them, far longer than the small pages they save.
    static void* AllocateBlock(size_t Bytes)
    {
        void* p = std::malloc(Bytes);
        if (!p)
            throw std::bad_alloc();
        return p;
    }

    void* AllocateNode()
    {
        if (FreeNodes) {
            void* p = FreeNodes;
            FreeNodes = *static_cast<void**>(p);
            return p;
        }
        return Allocate(sizeof(TTreeFilerNode), alignof(TTreeFilerNode));
    }
    void FreeNode(void* p)
    {
        if (Dying)
            return;
        *static_cast<void**>(p) = FreeNodes;
        FreeNodes = p;
    }

    static int ClassOf(int Capacity)
    {
        int c = 0;
        while ((4 << c) < Capacity)
            ++c;
        return c;
    }
    // A block of bytes for a child list of Capacity slots (a pooled capacity, or a larger one
    // from the heap).
    void* AllocateList(int Capacity, size_t Bytes)
    {
        if (Capacity > kMaxPooledCapacity) {
            void* p = std::malloc(Bytes);
            if (!p)
                throw std::bad_alloc();
            HoldsOutside = true;
            return p;
        }
        void*& head = FreeLists[ClassOf(Capacity)];
        if (head) {
            void* p = head;
            head = *static_cast<void**>(p);
            return p;
        }
        return Allocate(Bytes);
    }
    void FreeList(void* p, int Capacity)
    {
        if (Capacity > kMaxPooledCapacity) {
            std::free(p);
            return;
        }
        if (Dying)
            return;
        void*& head = FreeLists[ClassOf(Capacity)];
        *static_cast<void**>(p) = head;
        head = p;
    }

    std::atomic<int> Refs{1};
    // Set while the last owner frees the tree: memory then goes back with the blocks.
    bool Dying = false;
    // Some node may hold memory outside the blocks (a text or list of its own, extras, a node
    // from elsewhere). Until then, freeing the tree need not visit its nodes.
    bool HoldsOutside = false;
    std::vector<void*> Blocks;
    std::vector<size_t> BlockSizes;
    // Where the blocks come from and go back to; none: the system's allocator.
    std::shared_ptr<TTreeFilerMemory::TState> Memory;
    char* Pos = nullptr;
    char* End = nullptr;
    size_t NextBlock = 16 * 1024;
    void* FreeNodes = nullptr;
    void* FreeLists[kClasses] = {};

    struct TNameSlot
    {
        size_t Hash = 0;
        QString* Name = nullptr;
    };
    std::vector<TNameSlot> NameSlots;
    size_t NameCount = 0;
    // Texts of numbers written lately, shared in the arena: small integers, and recent
    // fractional numbers (prices and amounts repeat from entry to entry). Made on first use.
    struct TNumberTexts
    {
        static constexpr int kLowest = -16;
        static constexpr int kHighest = 255;
        static constexpr size_t kRecentFloats = 64;
        QString Integers[kHighest - kLowest + 1];
        struct TRecentFloat
        {
            quint64 Bits = 0;
            QString Text;
        } RecentFloats[kRecentFloats];
    };
    std::unique_ptr<TNumberTexts> Numbers;

    // The value text of an empty value (not null: null is no value).
    static const QString kEmptyText;

    // The names Base[0], Base[1], ... by index, for the first few list names of the tree.
    struct TListNames
    {
        const QString* Base;
        std::vector<const QString*> ByIndex;
    };
    static constexpr size_t kMaxListNames = 16;
    static constexpr int kMaxListIndex = 1 << 20;
    std::vector<TListNames> ListNames;

    static constexpr int kQuickBits = 9;
    struct TQuickName
    {
        const QChar* Chars = nullptr;
        qsizetype Size = 0;
        const QString* Name = nullptr;
    };
    TQuickName Quick[size_t(1) << kQuickBits];
    TQuickName Lookups[size_t(1) << kQuickBits];
};

