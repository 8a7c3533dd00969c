// Fallback fonts: the registry's lists of fonts to try, by name, for a character a font lacks, kept in
// step with the fonts registered under those names. Depends on the font model and the registry.
#include "font/fallbackfonts.h"

#include <algorithm>
#include <string>
#include <vector>

namespace Norvo {

void applyFallbackFonts(FontRegistry& registry) {
    for (auto& entry : registry.loadedFonts) entry.second->fallbacks.clear();
    for (const auto& list : registry.fallbackFontNames) {
        const auto owner = registry.loadedFonts.find(list.first);
        if (owner == registry.loadedFonts.end()) continue;
        for (const std::string& name : list.second) {
            const auto fallback = registry.loadedFonts.find(name);
            if (fallback != registry.loadedFonts.end() && fallback->second != owner->second)
                owner->second->fallbacks.push_back(fallback->second);
        }
    }
}

int FontRegistry::setFallbackFonts(const std::string& name, const std::vector<std::string>& fallbackNames) {
    if (!getFont(name)) return -1;
    std::vector<std::string> kept;
    for (const std::string& fallback : fallbackNames) {
        if (fallback == name || std::find(kept.begin(), kept.end(), fallback) != kept.end()) continue;
        if (getFont(fallback)) kept.push_back(fallback);
    }
    if (kept.empty())
        fallbackFontNames.erase(name);
    else
        fallbackFontNames[name] = kept;
    applyFallbackFonts(*this);
    return int(kept.size());
}

}  // namespace Norvo
