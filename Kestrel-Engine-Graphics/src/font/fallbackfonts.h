// Fallback fonts: the lists the registry keeps by name, turned into each font's list of fonts.
// Depends on the font model.
#pragma once

#include "kestrelengine/font.h"

namespace Norvo {

// Makes every registered font's fallbacks those its name's list names, as registered now; called
// whenever a list or a registered font changes.
void applyFallbackFonts(FontRegistry& registry);

}  // namespace Norvo
