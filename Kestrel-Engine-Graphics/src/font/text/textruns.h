// Cutting a paragraph into runs that shape alone, each of one level, one script and one face: the face
// for each character (a font and its fallback fonts, in order) and the runs themselves. Depends on the
// line breaker's notion of characters that belong to the one before them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace Norvo::Text {

// The face of characters that no face has: they are not drawn and take no room.
constexpr int kNoFace = -1;

// Characters [start, end) of a paragraph, of one level, script and face.
struct TextRun {
    size_t start = 0;
    size_t end = 0;
    uint8_t level = 0;
    uint32_t script = 0;
    int face = kNoFace;  // index into the paragraph's faces
};

// faces[i] becomes the face character i is drawn with: the first of faceCount faces (tried in order)
// for which hasCharacter(face, codePoint) is true. A character that belongs to the one before it (a
// combining mark, a joiner, a direction mark) stays with that one's face when that face has it, and
// also when no face has it (the shaper then hides it or draws nothing for it); otherwise it takes the
// first face that has it. Any other character that no face has gets kNoFace.
void chooseFaces(const uint32_t* text, size_t length, size_t faceCount,
                 const std::function<bool(size_t face, uint32_t codePoint)>& hasCharacter,
                 std::vector<int>& faces);

// The longest runs of characters whose level, script and face are all the same, in logical order.
void splitRuns(const uint8_t* levels, const uint32_t* scripts, const int* faces, size_t length,
               std::vector<TextRun>& runs);

}  // namespace Norvo::Text
