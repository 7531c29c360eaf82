/*
 * Exercises two growable pointer lists, mostly through their Items, Count and Capacity. The plain
 * list stores pointers supplied by its caller, here the addresses of three globals. The buffer
 * list hands out blocks it allocates itself and keeps deleted ones for a later Add or Insert. Each
 * test builds its own list, so no test relies on another.
 */
#include "util/quick_lists.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace tandem {
namespace {

int gA, gB, gC;
void* const A = &gA;
void* const B = &gB;
void* const C = &gC;

// Copies just the first Count slots, so spare blocks held beyond them stay out of the comparison.
std::vector<void*> Entries(const TCustomQuickList& list) {
    return std::vector<void*>(list.Items, list.Items + list.Count);
}

TEST(QuickList, GrowsBySixteenUpToSixtyFourThenByAQuarter) {
    TQuickList list;
    std::vector<int> seen;
    for (int i = 0; i < 150; ++i) {
        int before = list.Capacity;
        list.Add(A);
        if (list.Capacity != before) seen.push_back(list.Capacity);
    }
    // Up to 64 each step adds 16, then a quarter of the capacity, rounded down: 80 + 20 = 100, 100
    // + 25 = 125, 125 + 31 = 156, enough for all 150 entries.
    EXPECT_EQ(seen, (std::vector<int>{16, 32, 48, 64, 80, 100, 125, 156}));
    EXPECT_EQ(list.Count, 150);
}

TEST(QuickList, DeleteKeepsOrderOnlyWhenAsked) {
    struct {
        bool keepOrder;
        int index;
        std::vector<void*> expect;
    } cases[] = {
        {true, 0, {B, C}},  {false, 0, {C, B}}, {true, 1, {A, C}},
        {false, 1, {A, C}}, {true, 2, {A, B}},  {false, 2, {A, B}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "keepOrder " << c.keepOrder << " index " << c.index);
        TQuickList list(c.keepOrder);
        list.Add(A);
        list.Add(B);
        list.Add(C);
        // Without keepOrder the last entry fills the gap, so deleting index 0 of A, B, C leaves C,
        // B instead of B, C. For index 1 or 2 both ways agree.
        list.Delete(c.index);
        EXPECT_EQ(Entries(list), c.expect);
    }
}

TEST(QuickList, IndexOfFindsTheFirstOccurrenceAndRemoveIgnoresAbsentEntries) {
    TQuickList list;
    list.Add(A);
    list.Add(B);
    list.Add(A);
    EXPECT_EQ(list.IndexOf(A), 0);
    EXPECT_EQ(list.IndexOf(C), -1);

    list.Remove(C);
    EXPECT_EQ(Entries(list), (std::vector<void*>{A, B, A}));
    list.Remove(A);
    // Only the first A goes. B, A also shows that order is kept by default; filling the gap from
    // the end would give A, B.
    EXPECT_EQ(Entries(list), (std::vector<void*>{B, A}));
}

TEST(QuickList, ShrinkingTheCapacityBelowTheCountLowersTheCount) {
    TQuickList list;
    for (void* p : {A, B, C})
        list.Add(p);
    list.SetCapacity(2);
    EXPECT_EQ(list.Capacity, 2);
    EXPECT_EQ(list.Count, 2);
    // The next add must grow instead of writing at index 3 of a 2-entry array.
    list.Add(C);
    EXPECT_EQ(Entries(list), (std::vector<void*>{A, B, C}));

    list.Clear();
    EXPECT_EQ(list.Count, 0);
    EXPECT_EQ(list.Capacity, 0);
    EXPECT_EQ(list.Items, nullptr);
}

TEST(BufList, DeletedBlocksAreRecycledWithTheirContent) {
    for (bool keepOrder : {true, false}) {
        SCOPED_TRACE(keepOrder);
        TBufList list(8, keepOrder);
        auto* first = static_cast<char*>(list.Add());
        auto* second = static_cast<char*>(list.Add());
        std::strcpy(first, "first");
        std::strcpy(second, "second");

        list.Delete(0);
        EXPECT_EQ(list.Count, 1);
        EXPECT_EQ(list.Get(0), second);
        void* again = list.Add();
        // Delete neither frees nor clears the block, so a caller of Add must not expect zeroed
        // memory.
        EXPECT_EQ(again, first);
        EXPECT_STREQ(static_cast<char*>(again), "first");
    }
}

TEST(BufList, InsertTakesTheSpareBlockAndShiftsTheRest) {
    TBufList list(4, true);
    void* a = list.Add();
    void* b = list.Add();
    void* spare = list.Add();
    list.Delete(2);
    void* inserted = list.Insert(0);
    EXPECT_EQ(inserted, spare);
    EXPECT_EQ(Entries(list), (std::vector<void*>{spare, a, b}));

    // Index 3 equals Count, so this appends, and with the spare used up it needs a new block.
    void* fresh = list.Insert(3);
    EXPECT_NE(fresh, nullptr);
    EXPECT_EQ(list.Count, 4);
    EXPECT_EQ(list.Get(3), fresh);
}

TEST(BufList, SetCountAllocatesMissingBlocksAndShrinkingFreesTheTail) {
    TBufList list(16, false);
    list.SetCount(20);
    EXPECT_EQ(list.Count, 20);
    EXPECT_EQ(list.Capacity, 20);
    for (int i = 0; i < 20; ++i)
        EXPECT_NE(list.Get(i), nullptr) << i;

    list.SetCount(5);
    // The blocks past Count stay as spares until the capacity shrinks.
    EXPECT_NE(list.Items[10], nullptr);
    // A capacity below the count of 5 lowers Count as well, so the next Add finds the list full
    // and has to grow it.
    list.SetCapacity(3);
    EXPECT_EQ(list.Count, 3);
    void* added = list.Add();
    EXPECT_NE(added, nullptr);
    EXPECT_EQ(list.Count, 4);
    // Clear frees every block, spares included (checked by the leak sanitizer).
    list.Clear();
    EXPECT_EQ(list.Capacity, 0);
}

} // namespace
} // namespace tandem
