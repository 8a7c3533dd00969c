// Fuzz target for the backslash escaper and unescaper.
// Depends on kestrelengine/encoding.h; checks that unescaping undoes escaping with the \n replacement.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "kestrelengine/encoding.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    const std::string unescaped = Norvo::unescapeBackslashes(text);
    if (unescaped.size() > text.size()) std::abort();

    if (Norvo::unescapeBackslashes(Norvo::escapeBackslashes(text, "\\n")) != text) std::abort();

    // Any replacement is inserted as given: the escaped text holds one copy per line feed.
    const std::string replacement = text.substr(0, text.size() % 5);
    const std::string escaped = Norvo::escapeBackslashes(text, replacement);
    size_t lineFeeds = 0, others = 0;
    for (char c : text) {
        if (c == '\n')
            ++lineFeeds;
        else
            others += (c == '\r' || c == '"' || c == '\\') ? 2 : 1;
    }
    if (escaped.size() != others + lineFeeds * replacement.size()) std::abort();
    return 0;
}
