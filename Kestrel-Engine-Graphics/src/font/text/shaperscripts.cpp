// Each character's script for cutting a paragraph into runs, by Unicode's Scripts property as HarfBuzz
// knows it, with Common and Inherited characters taking the script of the text around them. Depends on
// HarfBuzz's character properties.
#include <hb.h>

#include <vector>

#include "font/text/shaper.h"

namespace Norvo::Text {

namespace {

// Opening brackets remembered for their closing ones; deeper nesting is left to the rule for Common
// characters, which keeps the cost per character fixed.
constexpr size_t kMaxOpenBrackets = 64;

struct OpenBracket {
    hb_codepoint_t closing;
    size_t index;  // where the opening bracket stands
};

constexpr uint32_t kScriptLatin = scriptTag('L', 'a', 't', 'n');

// The script and general category of a character; ASCII, most of most text, without asking HarfBuzz.
void properties(hb_unicode_funcs_t* unicode, hb_codepoint_t c, uint32_t& script,
                hb_unicode_general_category_t& category) {
    if (c < 0x80) {
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        script = letter ? kScriptLatin : kScriptCommon;
        category = c == '(' || c == '[' || c == '{'   ? HB_UNICODE_GENERAL_CATEGORY_OPEN_PUNCTUATION
                   : c == ')' || c == ']' || c == '}' ? HB_UNICODE_GENERAL_CATEGORY_CLOSE_PUNCTUATION
                                                      : HB_UNICODE_GENERAL_CATEGORY_OTHER_PUNCTUATION;
        return;
    }
    script = uint32_t(hb_unicode_script(unicode, c));
    category = hb_unicode_general_category(unicode, c);
}

}  // namespace

void resolveScripts(const uint32_t* text, size_t length, std::vector<uint32_t>& scripts) {
    hb_unicode_funcs_t* unicode = hb_unicode_funcs_get_default();
    scripts.assign(length, kScriptCommon);
    std::vector<OpenBracket> open;
    uint32_t current = kScriptCommon;  // the script of the text so far; Common until one is seen
    size_t unresolved = 0;             // characters from here on wait for the first real script
    bool resolved = false;
    for (size_t i = 0; i < length; ++i) {
        const hb_codepoint_t c = text[i] > 0x10FFFF ? 0xFFFD : text[i];
        uint32_t script;
        hb_unicode_general_category_t category;
        properties(unicode, c, script, category);
        if (script != kScriptCommon && script != kScriptInherited && script != kScriptUnknown) {
            current = script;
            if (!resolved) {
                for (size_t k = unresolved; k < i; ++k) scripts[k] = script;
                resolved = true;
            }
            scripts[i] = script;
            continue;
        }
        scripts[i] = current;
        if (category == HB_UNICODE_GENERAL_CATEGORY_OPEN_PUNCTUATION) {
            const hb_codepoint_t closing = hb_unicode_mirroring(unicode, c);
            if (closing != c && open.size() < kMaxOpenBrackets) open.push_back({closing, i});
        } else if (category == HB_UNICODE_GENERAL_CATEGORY_CLOSE_PUNCTUATION) {
            for (size_t k = open.size(); k-- > 0;) {
                if (open[k].closing == c) {
                    // The text goes on in the brackets' script; before any script is known, the
                    // bracket waits for it like the opening one.
                    if (resolved) current = scripts[i] = scripts[open[k].index];
                    open.resize(k);
                    break;
                }
            }
        }
    }
}

}  // namespace Norvo::Text
