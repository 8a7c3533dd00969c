// The FreeType memory budget of a TrueType face: every block FreeType allocates for the face goes
// through it, so that no face, however made, takes more than kTrueTypeMemoryBudget. Depends on
// FreeType.
#pragma once

#include <ft2build.h>
#include FT_SYSTEM_H

#include <cstddef>

namespace Norvo {

// Memory FreeType may take for one face besides the file's bytes: a face asking for more fails to load
// or loses the glyph that asked.
constexpr size_t kTrueTypeMemoryBudget = size_t(64) << 20;

// What FreeType's library of one face allocates through; it must stay where it is while the library
// lives.
struct TrueTypeMemory {
    FT_MemoryRec_ memory{};
    size_t used = 0;  // bytes FreeType holds now
};

// Points memory.memory's functions at the budget; FT_New_Library then takes &memory.memory.
void startTrueTypeMemory(TrueTypeMemory& memory);

}  // namespace Norvo
