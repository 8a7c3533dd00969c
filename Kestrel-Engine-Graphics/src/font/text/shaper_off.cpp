// Shaping in a build without it (NORVO_WITH_SHAPING off): no face can be shaped, and every character is
// of the Common script, so that text is laid out as it was before the engine shaped it. Depends on
// nothing.
#include "font/text/shaper.h"

namespace Norvo::Text {

ShapingFace* ShapingFace::open(FT_FaceRec_*, const std::string&) {
    return nullptr;
}

ShapingFace::~ShapingFace() {}

bool ShapingFace::lookUpCharacter(uint32_t) const { return false; }

Shaper::Shaper() {
    (void)buffer;  // HarfBuzz's buffer: none without it
}

Shaper::~Shaper() {}

void Shaper::setLanguage(const std::string& tag) {
    language = tag;
}

bool Shaper::shape(const ShapingFace&, const uint32_t*, size_t, const RunShaping&,
                   std::vector<ShapedGlyph>&) {
    return false;
}

uint32_t characterScript(uint32_t) {
    return kScriptCommon;
}

void resolveScripts(const uint32_t*, size_t length, std::vector<uint32_t>& scripts) {
    scripts.assign(length, kScriptCommon);
}

}  // namespace Norvo::Text
