// Small growable arrays for the GUI library's hot paths.
//
// Callers read and write `Items`, `Count` and `Capacity` directly. Adding is done in place:
//   if (list.Count == list.Capacity) list.Grow();
//   list.Items[list.Count++] = p;
// Index arguments are not checked; callers keep them within 0 .. Count - 1.
#pragma once

#include <cstdint>

namespace tandem {

class TCustomQuickList {
public:
    void** Items = nullptr;
    std::int32_t Count = 0;
    std::int32_t Capacity = 0;
    const bool KeepOrder;

    explicit TCustomQuickList(bool keepOrder) : KeepOrder(keepOrder) {}
    virtual ~TCustomQuickList();
    TCustomQuickList(const TCustomQuickList&) = delete;
    TCustomQuickList& operator=(const TCustomQuickList&) = delete;

    // Shrinking below Count also lowers Count, so no read or add runs past the array.
    virtual void SetCapacity(std::int32_t n) = 0;
    virtual void SetCount(std::int32_t n) = 0;

    // +16 while Capacity <= 64, then by a quarter.
    void Grow();
    virtual void Delete(std::int32_t index);
    std::int32_t IndexOf(const void* p) const;
    // Deletes the first occurrence of p; nothing when p is not in the list.
    void Remove(const void* p);
    void Clear();

protected:
    // Derived destructors call this: the virtual SetCapacity cannot run from ours.
    void ReleaseAll();
};

// An array of untyped references.
class TQuickList : public TCustomQuickList {
public:
    explicit TQuickList(bool keepOrder = true) : TCustomQuickList(keepOrder) {}
    ~TQuickList() override;
    void SetCapacity(std::int32_t n) override;
    void SetCount(std::int32_t n) override;
    void Add(void* p);
};

// An array of owned blocks of ItemSize bytes. Blocks from Count to Capacity - 1 are spares
// that Add and Insert hand out again with their old content; a block is freed only when the
// capacity shrinks below it or the list is cleared.
class TBufList : public TCustomQuickList {
public:
    const std::int32_t ItemSize;

    TBufList(std::int32_t itemSize, bool keepOrder);
    ~TBufList() override;
    void SetCapacity(std::int32_t n) override;
    void SetCount(std::int32_t n) override;
    void Delete(std::int32_t index) override;

    void* Get(std::int32_t index) const { return Items[index]; }
    void* Add();
    void* Insert(std::int32_t index);
    void* NewBlock() const;
};

} // namespace tandem
