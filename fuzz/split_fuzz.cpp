// Fuzz target for splitting, trimming and the affix tests.
// Depends on kestrelengine/stringutils.h; checks that the pieces put back together give the text.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "kestrelengine/stringutils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // First byte: how many of the following bytes form the delimiter set (at most 7).
    const size_t setLength = data[0] % 8 < size - 1 ? data[0] % 8 : size - 1;
    const std::string delimiters(reinterpret_cast<const char*>(data + 1), setLength);
    const std::string text(reinterpret_cast<const char*>(data + 1 + setLength), size - 1 - setLength);

    // The set ends at its first zero byte; the zero byte itself always separates.
    const std::string effectiveSet = delimiters.substr(0, delimiters.find('\0'));
    auto isDelimiter = [&](char c) { return c == '\0' || effectiveSet.find(c) != std::string::npos; };

    std::vector<std::string> pieces{"kept"}, withEmpty;
    Norvo::splitString(text, delimiters, pieces, false);
    Norvo::splitString(text, delimiters, withEmpty, true);
    if (pieces.empty() || pieces[0] != "kept") std::abort();

    std::string joined, withoutDelimiters;
    for (size_t i = 1; i < pieces.size(); ++i) {
        if (pieces[i].empty()) std::abort();
        for (char c : pieces[i])
            if (isDelimiter(c)) std::abort();
        joined += pieces[i];
    }
    for (char c : text)
        if (!isDelimiter(c)) withoutDelimiters += c;
    if (joined != withoutDelimiters) std::abort();

    std::string joinedWithEmpty;
    size_t nonEmpty = 0;
    for (const std::string& p : withEmpty) {
        joinedWithEmpty += p;
        if (!p.empty()) ++nonEmpty;
    }
    if (joinedWithEmpty != withoutDelimiters || nonEmpty != pieces.size() - 1) std::abort();

    // splitOnce: a match puts the text back together around the separator.
    for (bool fromEnd : {false, true}) {
        std::string before, after;
        Norvo::splitOnce(text, delimiters, before, after, fromEnd);
        if (!delimiters.empty() && before.size() != text.size() && before + delimiters + after != text)
            std::abort();
        if (before.size() == text.size() && (before != text || !after.empty())) std::abort();
    }

    const std::string trimmed = Norvo::trimWhitespace(text);
    if (!trimmed.empty() && (Norvo::isWhitespace(trimmed.front()) || Norvo::isWhitespace(trimmed.back())))
        std::abort();
    if (text.find(trimmed) == std::string::npos) std::abort();

    if (!Norvo::stringStartsWith(text.substr(0, text.size() / 2), text)) std::abort();
    if (!Norvo::stringEndsWith(text.substr(text.size() / 2), text)) std::abort();
    Norvo::stringStartsWith(delimiters, text);
    Norvo::stringEndsWith(delimiters, text);
    return 0;
}
