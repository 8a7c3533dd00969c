// A paragraph's levels in a build without shaping (NORVO_WITH_SHAPING off): everything reads left to
// right, as text did before the engine had both directions. Depends on nothing.
#include "font/text/bidi.h"

namespace Norvo::Text {

bool resolveParagraph(const uint32_t*, size_t length, ParagraphDirection, BidiParagraph& out) {
    out.paragraphLevel = 0;
    out.levels.assign(length, 0);
    out.kinds.assign(length, 0);
    return false;
}

}  // namespace Norvo::Text
