#pragma once

#include "controls/paint/AdvancedIcon.h"
#include "platform/core/Exception.h"

#include <QString>

#include <memory>
#include <utility>
#include <vector>

// A damaged 16-bit icon library; the message tells which structure.
class EICLReadError : public Exception
{
public:
    using Exception::Exception;
};

// Icons by name (names compared ignoring case), owning the icons. A sorted list keeps its
// names in order and finds them by binary search.
class TIconList
{
public:
    explicit TIconList(bool sorted = false) : fSorted(sorted) {}

    int Count() const { return int(fItems.size()); }
    const QString& Names(int index) const { return fItems.at(size_t(index)).first; }
    TAdvancedIcon* Icons(int index) const { return fItems.at(size_t(index)).second.get(); }
    bool Sorted() const { return fSorted; }

    // Adds Icon under its name, or under "Icon <count>" when the name is empty; the index.
    int AddIcon(const QString& iconName, std::unique_ptr<TAdvancedIcon> icon);
    int IndexOf(const QString& name) const;
    TAdvancedIcon* Find(const QString& name) const;
    void Sort();
    void Clear() { fItems.clear(); }
    // Moves all of Source's icons to the end of this list, in their order.
    void TakeAll(TIconList& source);

private:
    std::vector<std::pair<QString, std::unique_ptr<TAdvancedIcon>>> fItems;
    bool fSorted;
};

// The reader of one kind of library file.
class TICLReader
{
public:
    // Images a whole library may hold; more marks a damaged file.
    static constexpr int MaxLibraryImages = 65536;

    explicit TICLReader(QString fileName) : FFilename(std::move(fileName)) {}
    virtual ~TICLReader();
    // Fills Icons from the file; False when the file cannot be read.
    virtual bool Execute() = 0;
    TIconList& Icons() { return FIcons; }

protected:
    QString FFilename;
    TIconList FIcons;
};

// A 32-bit (PE) library: its group icon resources in the directory's order, named by their
// resource names or by the decimal text of their numbers. An image a group names that the file
// lacks raises EResNotFound.
class T32BitReader : public TICLReader
{
public:
    using TICLReader::TICLReader;
    bool Execute() override;
};

// A 16-bit (NE) library. Any damage makes Execute answer False; ErrorMessage then tells why.
class T16BitReader : public TICLReader
{
public:
    using TICLReader::TICLReader;
    bool Execute() override;
    const QString& ErrorMessage() const { return fErrorMessage; }

private:
    void Read();

    QString fErrorMessage;
};

// Named multi-image icons read from an icon library file.
class TIconLibrary
{
public:
    TIconLibrary();
    virtual ~TIconLibrary();
    TIconLibrary(const TIconLibrary&) = delete;
    TIconLibrary& operator=(const TIconLibrary&) = delete;

    // Reads a PE or NE library. A file that is not one leaves the library unchanged; True when
    // the icons were replaced by the file's. A read that fails keeps the previous icons.
    bool LoadFromFile(const QString& fileName);

    const QString& Filename() const { return FFilename; }
    const TIconList& Icons() const { return FIcons; }

protected:
    TIconList FIcons;
    QString FFilename;
};
