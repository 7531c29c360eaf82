/*
 * Growable arrays of pointers: one list stores the caller's pointers as given, the other owns
 * fixed-size blocks and hands out their addresses. The shared base does growth, search and
 * clearing through the capacity and count setters of the derived lists. In the block list, slots
 * from Count up to Capacity hold either null or a spare block, so removed blocks are reused
 * instead of freed.
 */
#include "util/quick_lists.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace tandem {

namespace {

// Zero is handled apart because realloc with size 0 has no portable result. When growth fails, the
// throw comes before the caller assigns Items, so the old array stays valid.
void** Reallocate(void** items, std::int32_t n) {
    if (n <= 0) {
        std::free(items);
        return nullptr;
    }
    auto* grown = static_cast<void**>(std::realloc(items, sizeof(void*) * std::size_t(n)));
    if (!grown) throw std::bad_alloc();
    return grown;
}

} // namespace

TCustomQuickList::~TCustomQuickList() {
    std::free(Items);
}

void TCustomQuickList::ReleaseAll() {
    Clear();
}

// Adds 16 slots up to a capacity of 64, then a quarter: 64 becomes 80, then 100, then 125.
void TCustomQuickList::Grow() {
    if (Capacity <= 64)
        SetCapacity(Capacity + 16);
    else
        SetCapacity(Capacity + Capacity / 4);
}

void TCustomQuickList::Delete(std::int32_t index) {
    --Count;
    if (index >= Count) return;
    if (KeepOrder)
        std::memmove(Items + index, Items + index + 1, sizeof(void*) * std::size_t(Count - index));
    else
        Items[index] = Items[Count];
}

std::int32_t TCustomQuickList::IndexOf(const void* p) const {
    for (std::int32_t i = 0; i < Count; ++i)
        if (Items[i] == p) return i;
    return -1;
}

void TCustomQuickList::Remove(const void* p) {
    std::int32_t index = IndexOf(p);
    if (index >= 0) Delete(index);
}

void TCustomQuickList::Clear() {
    SetCount(0);
    SetCapacity(0);
}

// Released here, since the base destructor can no longer reach this class's setters.
TQuickList::~TQuickList() {
    ReleaseAll();
}

void TQuickList::SetCapacity(std::int32_t n) {
    if (n < 0) n = 0;
    if (n == Capacity) return;
    Items = Reallocate(Items, n);
    Capacity = n;
    if (Count > n) Count = n;
}

void TQuickList::SetCount(std::int32_t n) {
    if (n < 0) n = 0;
    if (Capacity < n) SetCapacity(n);
    Count = n;
}

void TQuickList::Add(void* p) {
    if (Count == Capacity) Grow();
    Items[Count++] = p;
}

TBufList::TBufList(std::int32_t itemSize, bool keepOrder)
    : TCustomQuickList(keepOrder), ItemSize(itemSize > 0 ? itemSize : 1) {}

TBufList::~TBufList() {
    ReleaseAll();
}

void* TBufList::NewBlock() const {
    void* block = std::malloc(std::size_t(ItemSize));
    if (!block) throw std::bad_alloc();
    return block;
}

void TBufList::SetCapacity(std::int32_t n) {
    if (n < 0) n = 0;
    if (n == Capacity) return;
    // Blocks beyond the new capacity must be freed before the array shrinks and their pointers are
    // lost.
    for (std::int32_t i = n; i < Capacity; ++i)
        std::free(Items[i]);
    std::int32_t old = Capacity;
    Items = Reallocate(Items, n);
    for (std::int32_t i = old; i < n; ++i)
        Items[i] = nullptr;
    Capacity = n;
    if (Count > n) Count = n;
}

void TBufList::SetCount(std::int32_t n) {
    if (n < 0) n = 0;
    if (Capacity < n) SetCapacity(n);
    for (std::int32_t i = Count; i < n; ++i)
        if (!Items[i]) Items[i] = NewBlock();
    Count = n;
}

// The removed block is parked at the new Count, just past the live items, which keeps it owned.
void TBufList::Delete(std::int32_t index) {
    --Count;
    if (index >= Count) return;
    void* removed = Items[index];
    if (KeepOrder) {
        std::memmove(Items + index, Items + index + 1, sizeof(void*) * std::size_t(Count - index));
        Items[Count] = removed;
    } else {
        Items[index] = Items[Count];
        Items[Count] = removed;
    }
}

// A reused block still holds its old bytes.
void* TBufList::Add() {
    if (Count == Capacity) Grow();
    if (!Items[Count]) Items[Count] = NewBlock();
    return Items[Count++];
}

void* TBufList::Insert(std::int32_t index) {
    if (Count == Capacity) Grow();
    if (index < Count) {
        // With Count 3 and index 1, the spare from slot 3 goes to slot 1 after items 1 and 2 move
        // up.
        void* spare = Items[Count];
        std::memmove(Items + index + 1, Items + index, sizeof(void*) * std::size_t(Count - index));
        Items[index] = spare;
    }
    if (!Items[index]) Items[index] = NewBlock();
    ++Count;
    return Items[index];
}

} // namespace tandem
