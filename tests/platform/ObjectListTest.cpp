/*
 * Tests TObjectList, which owns what it holds. Items go in as unique_ptr and leave either
 * destroyed, through Delete, Remove or Clear, or handed back through Extract, and each change is
 * reported to the virtual Notify. Item raises a shared counter when built and lowers it when
 * destroyed, so the counter shows how many items still exist.
 */
#include "platform/core/ObjectList.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

struct Item
{
    explicit Item(int v, int* alive) : value(v), alive(alive) { ++*alive; }
    ~Item() { --*alive; }
    int value;
    int* alive;
};

class RecordingList : public TObjectList<Item>
{
public:
    // Clear runs here while this class's Notify and log still exist; from the base destructor,
    // virtual calls would no longer reach this override.
    ~RecordingList() override { Clear(); }
    QStringList log;

protected:
    void Notify(Item* item, TListNotification action) override
    {
        // Indexed by the notification value, so this order must match the order of
        // TListNotification, as the expected log confirms.
        static const char* names[] = {"added", "extracted", "deleted"};
        log << QString("%1 %2").arg(names[action]).arg(item->value);
    }
};

QList<int> Values(const TObjectList<Item>& list)
{
    QList<int> result;
    for (Item* item : list)
        result << item->value;
    return result;
}

TEST(ObjectList, OwnsAndNotifies)
{
    int alive = 0;
    {
        RecordingList list;
        for (int v : {1, 2, 3, 4})
            list.Add(std::make_unique<Item>(v, &alive));
        list.Insert(0, std::make_unique<Item>(0, &alive));
        EXPECT_EQ(Values(list), (QList<int>{0, 1, 2, 3, 4}));

        // The list is 0 1 2 3 4; deleting index 1 destroys item 1 and leaves four alive.
        list.Delete(1);
        EXPECT_EQ(alive, 4);
        // Item 2 is now at index 1. Extract hands it back alive, and a second Extract of a pointer
        // no longer held returns nullptr.
        std::unique_ptr<Item> out = list.Extract(list[1]);
        EXPECT_EQ(out->value, 2);
        EXPECT_EQ(list.Extract(out.get()), nullptr);
        // In 0 3 4, Remove deletes item 4 and returns its index, 2; for an item not held it
        // returns -1.
        EXPECT_EQ(list.Remove(list.Last()), 2);
        EXPECT_EQ(list.Remove(out.get()), -1);
        EXPECT_EQ(Values(list), (QList<int>{0, 3}));
        EXPECT_EQ(alive, 3);
        EXPECT_EQ(list.log, (QStringList{"added 1", "added 2", "added 3", "added 4", "added 0", "deleted 1",
                                         "extracted 2", "deleted 4"}));
    }
    // On leaving the block, out is destroyed first, then the list deletes 0 and 3.
    EXPECT_EQ(alive, 0);
}

TEST(ObjectList, ReorderAndBounds)
{
    int alive = 0;
    TObjectList<Item> list;
    for (int v : {0, 1, 2, 3, 4})
        list.Add(std::make_unique<Item>(v, &alive));
    // Move takes the item out and puts it at the new index, so item 0 moves from index 0 to index
    // 3.
    list.Move(0, 3);
    EXPECT_EQ(Values(list), (QList<int>{1, 2, 3, 0, 4}));
    list.Move(4, 1);
    EXPECT_EQ(Values(list), (QList<int>{1, 4, 2, 3, 0}));
    list.Exchange(0, 4);
    EXPECT_EQ(Values(list), (QList<int>{0, 4, 2, 3, 1}));
    list.Sort([](const Item* a, const Item* b) { return a->value < b->value; });
    EXPECT_EQ(Values(list), (QList<int>{0, 1, 2, 3, 4}));

    for (int bad : {-1, 5}) {
        try {
            list.Items(bad);
            ADD_FAILURE() << bad;
        } catch (const EListError& e) {
            EXPECT_EQ(e.Message(), QString("List index out of bounds (%1)").arg(bad));
        }
    }
    EXPECT_THROW(list.Delete(5), EListError);
    // The item given to a rejected Insert does not stay alive, as the counter reaching 0 after
    // Clear shows.
    EXPECT_THROW(list.Insert(6, std::make_unique<Item>(9, &alive)), EListError);
    list.Clear();
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(alive, 0);
}

}  // namespace
