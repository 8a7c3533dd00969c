// The FreeType memory budget of a TrueType face: FreeType's allocation functions, counting what the
// face's library holds against kTrueTypeMemoryBudget. Depends on FreeType.
#include "font/truetypememory.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace Norvo {

namespace {

// Each block carries its size in front: FreeType frees without telling it.
constexpr size_t kBlockHeader = alignof(std::max_align_t) > sizeof(size_t) ? alignof(std::max_align_t)
                                                                           : sizeof(size_t);

void* budgetAlloc(FT_Memory memory, long size) {
    TrueTypeMemory* budget = static_cast<TrueTypeMemory*>(memory->user);
    // Subtracting from the budget instead of adding to used keeps the test from overflowing; used
    // never passes the budget, so the difference cannot wrap.
    if (size <= 0 || size_t(size) > kTrueTypeMemoryBudget - budget->used) return nullptr;
    unsigned char* block = static_cast<unsigned char*>(std::malloc(kBlockHeader + size_t(size)));
    if (!block) return nullptr;
    std::memcpy(block, &size, sizeof size);
    // Only the requested bytes are counted, not the header, so budgetFree can take off exactly the
    // number stored in front.
    budget->used += size_t(size);
    return block + kBlockHeader;
}

void budgetFree(FT_Memory memory, void* pointer) {
    if (!pointer) return;
    TrueTypeMemory* budget = static_cast<TrueTypeMemory*>(memory->user);
    unsigned char* block = static_cast<unsigned char*>(pointer) - kBlockHeader;
    long size;
    std::memcpy(&size, block, sizeof size);
    budget->used -= size_t(size);
    std::free(block);
}

// The old size passed in is ignored: the block's header is what was counted.
void* budgetRealloc(FT_Memory memory, long, long newSize, void* pointer) {
    if (!pointer) return budgetAlloc(memory, newSize);
    TrueTypeMemory* budget = static_cast<TrueTypeMemory*>(memory->user);
    unsigned char* block = static_cast<unsigned char*>(pointer) - kBlockHeader;
    long oldSize;
    std::memcpy(&oldSize, block, sizeof oldSize);
    // The old block counts as given back: with 60 of 64 MB used, a 10 MB block may grow to 14 MB,
    // since 64 - (60 - 10) = 14. A refusal leaves block and count as they were.
    if (newSize <= 0 || size_t(newSize) > kTrueTypeMemoryBudget - (budget->used - size_t(oldSize)))
        return nullptr;
    unsigned char* grown = static_cast<unsigned char*>(std::realloc(block, kBlockHeader + size_t(newSize)));
    if (!grown) return nullptr;
    // realloc carried the old size over; left there, budgetFree would subtract too little after
    // growth.
    std::memcpy(grown, &newSize, sizeof newSize);
    budget->used = budget->used - size_t(oldSize) + size_t(newSize);
    return grown + kBlockHeader;
}

}  // namespace

void startTrueTypeMemory(TrueTypeMemory& memory) {
    // Call this before any block is allocated: zeroing used under live blocks would make later
    // frees wrap it.
    memory.used = 0;
    memory.memory.user = &memory;
    memory.memory.alloc = budgetAlloc;
    memory.memory.free = budgetFree;
    memory.memory.realloc = budgetRealloc;
}

}  // namespace Norvo
