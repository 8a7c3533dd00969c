// A paragraph cut into runs: each character's face from a font and its fallbacks, then the longest runs
// of one level, script and face. Depends on the line breaker's notion of attached characters.
#include "font/text/textruns.h"

#include "font/text/linebreak.h"

namespace Norvo::Text {

void chooseFaces(const uint32_t* text, size_t length, size_t faceCount,
                 const std::function<bool(size_t face, uint32_t codePoint)>& hasCharacter,
                 std::vector<int>& faces) {
    faces.assign(length, kNoFace);
    for (size_t i = 0; i < length; ++i) {
        const uint32_t c = text[i];
        const int before = i > 0 ? faces[i - 1] : kNoFace;
        const bool attached = i > 0 && before != kNoFace && attachesToPrevious(c);
        if (attached && hasCharacter(size_t(before), c)) {
            faces[i] = before;
            continue;
        }
        for (size_t f = 0; f < faceCount; ++f) {
            if (hasCharacter(f, c)) {
                faces[i] = int(f);
                break;
            }
        }
        if (faces[i] == kNoFace && attached) faces[i] = before;
    }
}

void splitRuns(const uint8_t* levels, const uint32_t* scripts, const int* faces, size_t length,
               std::vector<TextRun>& runs) {
    runs.clear();
    size_t start = 0;
    for (size_t i = 1; i <= length; ++i) {
        if (i < length && levels[i] == levels[start] && scripts[i] == scripts[start] &&
            faces[i] == faces[start])
            continue;
        TextRun run;
        run.start = start;
        run.end = i;
        run.level = levels[start];
        run.script = scripts[start];
        run.face = faces[start];
        runs.push_back(run);
        start = i;
    }
}

}  // namespace Norvo::Text
